#!/usr/bin/env bash
# Prints the enclosure of a release feed item for a package: its length and its Ed25519
# signature, made with the release key (a PEM private key whose public half is
# kReleasePublicKey in src/core/updates/release_key.hpp).
# Usage: scripts/sign-release.sh RELEASE_KEY.pem orlo_VERSION_amd64.deb URL
set -euo pipefail
key=$1 package=$2 url=$3
length=$(stat -c %s "$package")
signature=$(openssl pkeyutl -sign -inkey "$key" -rawin -in "$package" | base64 -w0)
printf '<enclosure url="%s" length="%s" type="application/vnd.debian.binary-package" sparkle:edSignature="%s"/>\n' \
  "$url" "$length" "$signature"
