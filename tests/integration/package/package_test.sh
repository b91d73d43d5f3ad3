#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get, runs what it installed from a folder
# outside the source and build trees (the version, the help, the manual, a scan of the
# installed sample, the tray program until "Orlo Ready!"), then purges it and checks that none
# of its files is left. Whatever happens, a package this test installed is purged again.
# Usage: package_test.sh BINARY_DIR VERSION
set -euo pipefail
binary_dir=$1 version=$2
if [ "$(id -u)" != 0 ]; then echo "installing a package needs root"; exit 77; fi
if [ -z "${DISPLAY:-}" ]; then echo "no X display"; exit 77; fi
if dpkg-query -W -f='${Status}' orlo 2>/dev/null | grep -q ' installed$' || [ -e /usr/bin/orlo ]; then
  echo "an Orlo is already installed on this machine; it is not this test's to remove"
  exit 77
fi

work=$(mktemp -d /tmp/orlo-package.XXXXXX)
chmod 755 "$work"  # apt reads the package as its own unprivileged user
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME"
installed=no
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ "$installed" = yes ]; then apt_get purge orlo >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -q -y "$@"
}
fail() {
  echo "FAILED: $*"
  for log in "$work"/*.log; do [ -e "$log" ] && { echo "---- $log"; cat "$log"; }; done
  exit 1
}
wait_for() {
  local file=$1 text=$2
  for _ in $(seq 600); do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "no '$text' in $(basename "$file")"
}

cd "$work"
cpack --config "$binary_dir/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  fail "cpack"
deb="$work/package/orlo_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/package")"

# The package as built: the fields, and the desktop files valid before they are installed.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libtesseract5 libcurl4 speech-dispatcher tesseract-ocr-eng \
  at-spi2-core sound-theme-freedesktop python3-pyatspi; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
mkdir "$work/contents"
dpkg-deb -x "$deb" "$work/contents"
desktop-file-validate "$work/contents/usr/share/applications/orlo.desktop" ||
  fail "desktop entry not valid"
appstreamcli validate --no-net "$work/contents/usr/share/metainfo/org.orlo.Orlo.metainfo.xml" \
  >"$work/appstream.log" 2>&1 || fail "metainfo not valid"

installed=yes  # from here on even a half-done installation is purged
apt_get install --no-install-recommends "$deb" >"$work/install.log" 2>&1 || fail "apt-get install"
dpkg-query -L orlo >"$work/files.txt"

# The installed programs, from a folder that holds no resources.
[ "$(command -v orlo)" = /usr/bin/orlo ] || fail "orlo is not /usr/bin/orlo"
for program in /usr/lib/orlo/orlo-tray /usr/lib/orlo/orlo-scan /usr/share/orlo/VOCursor; do
  [ -x "$program" ] || fail "$program is not installed as a program"
done
[ -f /usr/share/icons/hicolor/scalable/apps/orlo.svg ] || fail "no icon in the hicolor theme"
[ "$(orlo --version)" = "Orlo $version" ] || fail "orlo --version: $(orlo --version)"
orlo --help | grep -q '^Usage:' || fail "orlo --help prints no usage"
orlo --help | grep -qF 'orlo scan IMAGE' || fail "orlo --help lacks the scan command"
[ "$(man -w orlo)" = /usr/share/man/man1/orlo.1.gz ] || fail "man -w orlo: $(man -w orlo)"
MANWIDTH=100 man orlo 2>/dev/null >"$work/manual.log"
for section in COMMANDS "DEFAULT SHORTCUTS" FILES ENVIRONMENT; do
  grep -q "^$section" "$work/manual.log" || fail "the manual has no $section"
done
orlo scan /usr/share/orlo/sample-screenshot.png >"$work/scan.log" 2>&1 || fail "orlo scan"
grep -qF "Compiler meeting moved to Thursday" "$work/scan.log" || fail "the scan of the sample lacks its title"

# The tray program finds its resources: the default shortcuts (else it would say they could
# not be read) and the autostart template, whose entry a first start writes pointing at the
# installed command.
orlo >"$work/tray.log" 2>&1 &
tray=$!
pids+=("$tray")
wait_for "$work/tray.log" "Orlo Ready!"
grep -qF "Shortcuts could not be read" "$work/tray.log" && fail "the installed defaults were not found"
entry="$XDG_CONFIG_HOME/autostart/orlo.desktop"
[ -f "$entry" ] || fail "no autostart entry"
grep -qxE 'Exec="?/usr/bin/orlo"?' "$entry" || fail "autostart entry: $(grep ^Exec "$entry")"
kill "$tray"
wait "$tray" 2>/dev/null || true

apt_get purge orlo >"$work/purge.log" 2>&1 || fail "apt-get purge"
installed=no
dpkg-query -W -f='${Status}' orlo 2>/dev/null | grep -q ' installed$' && fail "still installed"
left=()
while read -r path; do
  # Shared folders such as /usr/share/man stay; anything of Orlo's own must be gone.
  if [ -d "$path" ]; then
    case "$path" in */orlo | */orlo/*) left+=("$path") ;; esac
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+=("$path")
  fi
done <"$work/files.txt"
[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"
echo "package $(basename "$deb") installed, ran and purged"
