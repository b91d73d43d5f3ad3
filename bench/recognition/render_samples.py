#!/usr/bin/env python3
"""Renders desktop-like screens with headless Chromium, with their true words and lines.

Each screen is an HTML page of one kind (dashboard cards, calendar month, kanban board, file
browser in icon view, text on coloured and image backgrounds, code editor, terminal, toolbars
with icons, dialogs, settings, lists and tables, small text, capitals), in one of many fonts,
light or dark, built from a fixed seed so that the set is the same on every run. Chromium
draws it at device pixel ratio 1; a script in the page walks its text nodes and asks a Range
over each word for its client rectangles. Written per screen: NAME.png and NAME.json with

  kind   the kind of screen
  lines  the text of each line: the words of one block on one visual line, top to bottom
  words  every word with its box in pixels, [x, y, width, height]
  icons  the boxes of icon-only buttons

Usage: bench/recognition/render_samples.py [--out bench/samples/rendered] [--seed 18]
                                            [--per-kind 4] [--chromium chromium]
Needs Debian's chromium and the fonts of scripts/debian-packages.txt.
"""

import argparse
import json
import pathlib
import random
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from cdp import Chromium  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]

SANS = ["DejaVu Sans", "Liberation Sans", "Noto Sans", "Cantarell", "Roboto", "Open Sans",
        "Lato", "Inter", "Carlito", "Oxygen-Sans", "Go", "FreeSans", "Nimbus Sans"]
SERIF = ["Liberation Serif", "DejaVu Serif", "Noto Serif", "Nimbus Roman", "C059"]
MONO = ["DejaVu Sans Mono", "Liberation Mono", "Fira Code", "JetBrains Mono", "Hack",
        "Noto Sans Mono", "Go Mono", "Nimbus Mono PS"]
SIZES = [(1280, 800), (1024, 768), (960, 640), (1100, 760), (800, 600), (720, 520),
         (1280, 720)]

WORDS = """account action active activity address album alert all analytics answer apply
archive area assign audio author automatic available backup balance battery billing board
bookmark browser budget build button cache calendar camera cancel capacity card change
channel chart check clear client close cloud collection color comment commit community
company complete config connect contact content continue copy country create current
customer daily dashboard data default delete deliver description design desktop details
device disabled display document domain download draft drive edit email enable energy error
event export favorite feature feedback file filter finance folder follow font forecast format
forward friday gallery general group guest header health help history home hours image
import inbox install invoice issue item keyboard label language layout library license light
limit link list local location login manage market media member memory menu message meeting
mobile monday month music network new news note notification number offline online open
option order overview owner package page password payment pending people phone photo plan
player policy preview price print privacy profile project public publish queue quick recent
record refresh release remote report request reset resource review rules save schedule
screen search security select send server service session settings share shipping shortcut
size sort source speed staff start status storage stream subject submit summary support
sync system table task team template terminal theme thursday ticket time today total track
traffic transfer trash tuesday update upload usage user version video view volume wallet
warning weather website wednesday week window wireless workspace year""".split()
NAMES = ["Alice Martin", "Bruno Costa", "Chen Wei", "Dana Fischer", "Elena Petrova",
         "Farid Haddad", "Grace Okafor", "Hugo Lambert", "Ines Moreau", "Jonas Berg",
         "Kira Sato", "Liam O'Brien", "Maya Patel", "Noah Schmidt", "Olga Novak",
         "Pablo Ruiz", "Quinn Taylor", "Rosa Almeida", "Sven Larsen", "Tara Singh"]
CITIES = ["Berlin", "Lisbon", "Toronto", "Nairobi", "Osaka", "Denver", "Oslo", "Madrid",
          "Seoul", "Dublin", "Austin", "Prague", "Lyon", "Cairo", "Sydney"]
MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December"]
DAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
WEATHER = ["Sunny", "Partly cloudy", "Light rain", "Overcast", "Thunderstorms", "Clear sky",
           "Snow showers", "Windy"]
EXTENSIONS = ["pdf", "docx", "png", "txt", "csv", "zip", "mp3", "odt", "xlsx", "jpg", "md"]

LIGHT = [dict(bg="#ffffff", surface="#f4f5f7", fg="#1f2328", muted="#6a737d", border="#d0d7de"),
         dict(bg="#fafafa", surface="#ececec", fg="#202020", muted="#707070", border="#c8c8c8"),
         dict(bg="#fdfcf8", surface="#f1efe7", fg="#2b2a26", muted="#7a776d", border="#ddd9cc")]
DARK = [dict(bg="#1e1e1e", surface="#2a2a2e", fg="#e6e6e6", muted="#9a9aa0", border="#3c3c42"),
        dict(bg="#0d1117", surface="#161b22", fg="#c9d1d9", muted="#8b949e", border="#30363d"),
        dict(bg="#24273a", surface="#1e2030", fg="#cad3f5", muted="#a5adcb", border="#494d64")]
ACCENTS = ["#0a66c2", "#2e7d32", "#c62828", "#6a1b9a", "#ef6c00", "#00838f", "#3949ab",
           "#d81b60", "#5d4037", "#1565c0"]
BADGES = ["#e3f2fd:#0d47a1", "#fce4ec:#880e4f", "#e8f5e9:#1b5e20", "#fff3e0:#e65100",
          "#ede7f6:#4527a0", "#ffebee:#b71c1c", "#2e7d32:#ffffff", "#c62828:#ffffff",
          "#1565c0:#ffffff", "#f9a825:#212121", "#455a64:#ffffff"]

ICONS = {
    "search": '<circle cx="10" cy="10" r="6" fill="none" stroke="currentColor" stroke-width="2"/>'
              '<line x1="14.5" y1="14.5" x2="20" y2="20" stroke="currentColor" stroke-width="2.5"/>',
    "menu": '<rect x="3" y="5" width="18" height="2.2"/><rect x="3" y="11" width="18" height="2.2"/>'
            '<rect x="3" y="17" width="18" height="2.2"/>',
    "close": '<path d="M5 5L19 19M19 5L5 19" stroke="currentColor" stroke-width="2.2"/>',
    "plus": '<path d="M12 4V20M4 12H20" stroke="currentColor" stroke-width="2.4"/>',
    "check": '<path d="M4 12L10 18L20 6" fill="none" stroke="currentColor" stroke-width="2.4"/>',
    "folder": '<path d="M2 6h8l2 2h10v12H2z"/>',
    "file": '<path d="M5 2h9l5 5v15H5z" fill="none" stroke="currentColor" stroke-width="1.8"/>'
            '<path d="M14 2v5h5" fill="none" stroke="currentColor" stroke-width="1.8"/>',
    "gear": '<circle cx="12" cy="12" r="7" fill="none" stroke="currentColor" stroke-width="3.5"'
            ' stroke-dasharray="3.2 2.3"/><circle cx="12" cy="12" r="3"/>',
    "bell": '<path d="M6 17V11a6 6 0 0 1 12 0v6l2 2H4z"/><circle cx="12" cy="21" r="2"/>',
    "star": '<path d="M12 2l3 7 7 .6-5.3 4.7 1.7 7.2L12 17.8 5.6 21.5l1.7-7.2L2 9.6 9 9z"/>',
    "home": '<path d="M3 11L12 3l9 8v10h-6v-6h-6v6H3z"/>',
    "trash": '<path d="M4 6h16M9 6V3h6v3M6 6l1 15h10l1-15" fill="none" stroke="currentColor"'
             ' stroke-width="2"/>',
    "chevron": '<path d="M9 5l7 7-7 7" fill="none" stroke="currentColor" stroke-width="2.4"/>',
    "down": '<path d="M5 9l7 7 7-7" fill="none" stroke="currentColor" stroke-width="2.4"/>',
    "user": '<circle cx="12" cy="8" r="4.5"/><path d="M3 22a9 8 0 0 1 18 0z"/>',
    "mail": '<rect x="2" y="5" width="20" height="14" fill="none" stroke="currentColor"'
            ' stroke-width="2"/><path d="M2 6l10 7 10-7" fill="none" stroke="currentColor"'
            ' stroke-width="2"/>',
    "play": '<path d="M6 4l14 8-14 8z"/>',
    "pause": '<rect x="5" y="4" width="5" height="16"/><rect x="14" y="4" width="5" height="16"/>',
    "bold": '<path d="M7 4h6a4 4 0 0 1 0 8H7zM7 12h7a4 4 0 0 1 0 8H7z" fill="none"'
            ' stroke="currentColor" stroke-width="2.5"/>',
    "list": '<circle cx="4" cy="6" r="1.8"/><circle cx="4" cy="12" r="1.8"/><circle cx="4"'
            ' cy="18" r="1.8"/><rect x="8" y="5" width="13" height="2"/><rect x="8" y="11"'
            ' width="13" height="2"/><rect x="8" y="17" width="13" height="2"/>',
    "refresh": '<path d="M20 12a8 8 0 1 1-3-6.2" fill="none" stroke="currentColor"'
               ' stroke-width="2.4"/><path d="M21 3v6h-6z"/>',
    "image": '<rect x="2" y="4" width="20" height="16" fill="none" stroke="currentColor"'
             ' stroke-width="2"/><circle cx="8" cy="10" r="2"/><path d="M4 18l6-6 4 4 3-3 4 5z"/>',
    "calendar": '<rect x="3" y="5" width="18" height="16" fill="none" stroke="currentColor"'
                ' stroke-width="2"/><rect x="3" y="5" width="18" height="5"/>'
                '<rect x="7" y="2" width="2" height="5"/><rect x="15" y="2" width="2" height="5"/>',
    "more": '<circle cx="5" cy="12" r="2.2"/><circle cx="12" cy="12" r="2.2"/>'
            '<circle cx="19" cy="12" r="2.2"/>',
    "sun": '<circle cx="12" cy="12" r="5"/><path d="M12 1v4M12 19v4M1 12h4M19 12h4M4 4l3 3M17'
           ' 17l3 3M4 20l3-3M17 7l3-3" stroke="currentColor" stroke-width="2"/>',
    "cloud": '<path d="M6 19a5 5 0 0 1 0-10 6 6 0 0 1 11 1 4.5 4.5 0 0 1 1 9z"/>',
}


def icon(name, size=18, color="currentColor", extra=""):
    return (f'<svg class="icon" width="{size}" height="{size}" viewBox="0 0 24 24" '
            f'fill="{color}" style="color:{color};flex:none" {extra}>{ICONS[name]}</svg>')


class Screen:
    """Random choices for one screen: palette, fonts, size."""

    def __init__(self, rng, kind, index):
        self.rng = rng
        self.kind = kind
        self.dark = index % 2 == 1
        self.palette = dict(rng.choice(DARK if self.dark else LIGHT))
        self.accent = rng.choice(ACCENTS)
        self.sans = rng.choice(SANS)
        self.serif = rng.choice(SERIF)
        self.mono = rng.choice(MONO)
        self.width, self.height = rng.choice(SIZES)
        self.base = rng.choice([12, 13, 13, 14, 15, 16])

    def words(self, low, high):
        text = " ".join(self.rng.choice(WORDS) for _ in range(self.rng.randint(low, high)))
        return text[0].upper() + text[1:]

    def title(self, low=1, high=3):
        return " ".join(w.capitalize() for w in self.words(low, high).split())

    def sentence(self, low=5, high=12):
        return self.words(low, high) + self.rng.choice([".", ".", ".", "?", "!", ""])

    def number(self):
        r = self.rng
        return r.choice([f"{r.randint(1, 999):,}", f"{r.randint(1000, 99999):,}",
                         f"{r.randint(1, 99)}.{r.randint(0, 9)}%", f"${r.randint(10, 9999):,}",
                         f"{r.randint(1, 59)}:{r.randint(0, 59):02d}", f"{r.randint(1, 999)} GB"])

    def date(self):
        r = self.rng
        return r.choice([f"{r.randint(1, 28)} {r.choice(MONTHS)[:3]}",
                         f"{r.choice(MONTHS)} {r.randint(1, 28)}, {r.randint(2019, 2025)}",
                         f"{r.randint(2019, 2025)}-{r.randint(1, 12):02d}-{r.randint(1, 28):02d}",
                         f"{r.randint(1, 12)}:{r.randint(0, 59):02d} {r.choice(['AM', 'PM'])}",
                         "Yesterday", "Today", f"{r.randint(2, 11)} min ago"])

    def filename(self):
        r = self.rng
        stem = r.choice([r.choice(WORDS), f"{r.choice(WORDS)}-{r.choice(WORDS)}",
                         f"{r.choice(WORDS)}_{r.randint(1, 99)}", r.choice(WORDS).capitalize()])
        return f"{stem}.{r.choice(EXTENSIONS)}"

    def badge(self, text, small=True):
        bg, fg = self.rng.choice(BADGES).split(":")
        size = "0.78em" if small else "0.9em"
        return (f'<span style="display:inline-block;background:{bg};color:{fg};'
                f'border-radius:{self.rng.choice([3, 10])}px;padding:2px 7px;font-size:{size};'
                f'font-weight:600">{text}</span>')

    def page(self, body, extra_css=""):
        p = self.palette
        return f"""<!doctype html><html><head><meta charset="utf-8"><style>
html,body{{margin:0;padding:0;width:{self.width}px;height:{self.height}px;overflow:hidden}}
body{{background:{p['bg']};color:{p['fg']};font-family:'{self.sans}';font-size:{self.base}px;
  --bg:{p['bg']};--surface:{p['surface']};--fg:{p['fg']};--muted:{p['muted']};
  --border:{p['border']};--accent:{self.accent}}}
*{{box-sizing:border-box}}
.muted{{color:var(--muted)}}
.row{{display:flex;align-items:center;gap:8px}}
.btn{{display:inline-flex;align-items:center;gap:6px;padding:6px 14px;border-radius:5px;
  border:1px solid var(--border);background:var(--surface);color:var(--fg)}}
.primary{{background:var(--accent);color:#fff;border-color:var(--accent)}}
.titlebar{{height:34px;display:flex;align-items:center;justify-content:center;position:relative;
  background:var(--surface);border-bottom:1px solid var(--border);font-weight:600}}
.titlebar .controls{{position:absolute;right:10px;top:8px;display:flex;gap:10px;
  color:var(--muted)}}
{extra_css}
</style></head><body>{body}</body></html>"""

    def titlebar(self, text):
        controls = "".join(icon(n, 16) for n in ("down", "close"))
        return f'<div class="titlebar">{text}<div class="controls">{controls}</div></div>'

    def icon_button(self, name, size=18):
        return (f'<span class="btn iconbtn" data-icon-button="1" style="padding:6px">'
                f'{icon(name, size)}</span>')


# ---------------------------------------------------------------- kinds of screen


def dashboard(s):
    r = s.rng
    cards = []
    for _ in range(r.randint(6, 9)):
        style = r.randint(0, 3)
        big = r.choice([34, 40, 48, 56, 64])
        if style == 0:  # weather widget
            bg = r.choice(["linear-gradient(135deg,#4a90d9,#1c4f8c)",
                           "linear-gradient(160deg,#f7b733,#fc4a1a)", "var(--surface)",
                           "linear-gradient(135deg,#43cea2,#185a9d)"])
            color = "#fff" if "gradient" in bg else "var(--fg)"
            cards.append(
                f'<div class="card" style="background:{bg};color:{color}">'
                f'<div class="row" style="justify-content:space-between"><b>{r.choice(CITIES)}'
                f'</b>{icon(r.choice(["sun", "cloud"]), 28)}</div>'
                f'<div style="font-size:{big}px;font-weight:300;line-height:1.1">'
                f'{r.randint(-5, 35)}°</div><div>{r.choice(WEATHER)}</div>'
                f'<div style="font-size:0.85em;opacity:.85">H: {r.randint(10, 38)}°  '
                f'L: {r.randint(-9, 15)}°</div></div>')
        elif style == 1:  # metric with a delta
            up = r.random() < 0.6
            delta = f"{'+' if up else '-'}{r.randint(1, 40)}.{r.randint(0, 9)}%"
            cards.append(
                f'<div class="card"><div class="muted" style="font-size:0.85em">'
                f'{s.title(1, 2)}</div><div style="font-size:{big}px;font-weight:'
                f'{r.choice([600, 700, 400])}">{s.number()}</div><div class="row" '
                f'style="font-size:0.8em"><span style="color:{"#2e7d32" if up else "#c62828"}">'
                f'{delta}</span><span class="muted">vs last {r.choice(["week", "month"])}'
                f'</span></div></div>')
        elif style == 2:  # icon tile
            cards.append(
                f'<div class="card row" style="gap:14px"><span style="background:var(--accent);'
                f'color:#fff;border-radius:10px;padding:10px;display:flex">'
                f'{icon(r.choice(list(ICONS)), 26)}</span><div><div style="font-size:'
                f'{big * 0.6:.0f}px;font-weight:700">{s.number()}</div><div class="muted" '
                f'style="font-size:0.8em">{s.title(1, 3)}</div></div></div>')
        else:  # progress
            pct = r.randint(5, 98)
            cards.append(
                f'<div class="card"><div class="row" style="justify-content:space-between">'
                f'<span>{s.title(1, 2)}</span><span class="muted">{pct}%</span></div>'
                f'<div style="height:8px;background:var(--border);border-radius:4px;'
                f'margin:12px 0"><div style="width:{pct}%;height:8px;border-radius:4px;'
                f'background:var(--accent)"></div></div><div style="font-size:{big * 0.5:.0f}px;'
                f'font-weight:600">{s.number()}</div><div class="muted" style="font-size:0.8em">'
                f'{s.sentence(3, 6)}</div></div>')
    columns = 4 if s.width >= 1000 else 3
    body = (s.titlebar(s.title(1, 2)) +
            f'<div style="padding:18px"><div class="row" style="justify-content:space-between;'
            f'margin-bottom:14px"><h2 style="margin:0">{s.title(1, 2)}</h2>'
            f'<span class="btn">{icon("calendar", 16)}Last 30 days</span></div>'
            f'<div style="display:grid;grid-template-columns:repeat({columns},1fr);gap:14px">'
            + "".join(cards) + "</div></div>")
    return s.page(body, ".card{background:var(--surface);border:1px solid var(--border);"
                        "border-radius:12px;padding:14px}")


def calendar(s):
    r = s.rng
    month = r.randrange(12)
    first = r.randrange(7)
    length = r.choice([28, 30, 31])
    today = r.randint(1, length)
    heads = [d[:3] if r.random() < 0.8 else d[:2] for d in DAYS]
    if r.random() < 0.3:
        heads = [h.upper() for h in heads]
    cells = [f'<div class="head">{h}</div>' for h in heads]
    rows = 6 if first + length > 35 else 5
    for i in range(7 * rows):
        day = i - first + 1
        muted = day < 1 or day > length
        shown = day if not muted else (day + 30 if day < 1 else day - length)
        number = (f'<span class="today">{shown}</span>' if day == today
                  else f'<span>{shown}</span>')
        events = ""
        if not muted and r.random() < 0.3:
            for _ in range(r.randint(1, 2)):
                bg, fg = r.choice(BADGES).split(":")
                events += (f'<div class="event" style="background:{bg};color:{fg}">'
                           f'{r.randint(8, 18)}:{r.choice(["00", "30"])} {s.title(1, 1)}</div>')
        cells.append(f'<div class="cell{" out" if muted else ""}">{number}{events}</div>')
    cell_height = (s.height - 130) // rows
    body = (s.titlebar("Calendar") +
            f'<div style="padding:12px 16px"><div class="row" style="margin-bottom:10px">'
            f'{s.icon_button("chevron")}<h2 style="margin:0 10px">{MONTHS[month]} '
            f'{r.randint(2020, 2026)}</h2><span class="btn">Today</span><span style="flex:1">'
            f'</span><span class="btn">Month</span><span class="btn">Week</span></div>'
            f'<div class="grid">{"".join(cells)}</div></div>')
    return s.page(body, f""".grid{{display:grid;grid-template-columns:repeat(7,1fr);
  border-left:1px solid var(--border);border-top:1px solid var(--border)}}
.head{{padding:4px 6px;font-size:0.8em;color:var(--muted);border-right:1px solid var(--border);
  border-bottom:1px solid var(--border);text-align:{r.choice(['left', 'center'])}}}
.cell{{height:{cell_height}px;padding:4px;border-right:1px solid var(--border);
  border-bottom:1px solid var(--border);font-size:0.9em;overflow:hidden}}
.out{{color:var(--muted);background:var(--surface)}}
.today{{background:var(--accent);color:#fff;border-radius:12px;padding:1px 6px}}
.event{{font-size:0.78em;border-radius:3px;padding:1px 4px;margin-top:3px;white-space:nowrap;
  overflow:hidden}}""")


def kanban(s):
    r = s.rng
    columns = []
    count = 4 if s.width >= 1000 else 3
    for name in r.sample(["To do", "In progress", "Review", "Done", "Backlog", "Blocked"], count):
        cards = []
        for _ in range(r.randint(2, 4)):
            tags = " ".join(s.badge(r.choice(["Bug", "Design", "Docs", "Backend", "UI", "Urgent",
                                              "API", "Test"])) for _ in range(r.randint(0, 2)))
            initials = "".join(p[0] for p in r.choice(NAMES).split())
            cards.append(
                f'<div class="kcard"><div style="margin-bottom:6px">{s.sentence(3, 7)}</div>'
                f'<div class="row" style="flex-wrap:wrap;gap:4px">{tags}</div>'
                f'<div class="row" style="justify-content:space-between;margin-top:8px">'
                f'<span class="row muted" style="font-size:0.8em;gap:4px">'
                f'{icon("calendar", 13)}{s.date()}</span><span class="avatar">{initials}</span>'
                f'</div></div>')
        columns.append(
            f'<div class="kcol"><div class="row" style="justify-content:space-between;'
            f'margin-bottom:8px"><b>{name}</b><span class="row">'
            f'<span class="count">{len(cards)}</span>{icon("more", 16)}</span></div>'
            + "".join(cards) + f'<div class="row muted" style="font-size:0.9em">'
            f'{icon("plus", 14)}Add card</div></div>')
    body = (s.titlebar(s.title(1, 3)) +
            f'<div class="row" style="padding:10px 16px;border-bottom:1px solid var(--border)">'
            f'<b>{s.title(2, 3)}</b><span class="muted">{icon("star", 14)}</span>'
            f'<span style="flex:1"></span>{icon("search", 16)}<span class="btn primary">'
            f'{icon("plus", 14, "#fff")}New task</span></div>'
            f'<div style="display:flex;gap:12px;padding:12px">{"".join(columns)}</div>')
    return s.page(body, """.kcol{flex:1;background:var(--surface);border-radius:8px;padding:10px}
.kcard{background:var(--bg);border:1px solid var(--border);border-radius:6px;padding:8px;
  margin-bottom:8px;font-size:0.92em}
.avatar{display:inline-flex;width:24px;height:24px;border-radius:12px;background:var(--accent);
  color:#fff;font-size:10px;align-items:center;justify-content:center;font-weight:700}
.count{background:var(--border);border-radius:9px;padding:0 7px;font-size:0.8em}""")


FILE_COLOURS = {"pdf": "#d32f2f", "docx": "#1565c0", "png": "#7b1fa2", "txt": "#616161",
                "csv": "#2e7d32", "zip": "#f9a825", "mp3": "#00838f", "odt": "#1976d2",
                "xlsx": "#2e7d32", "jpg": "#8e24aa", "md": "#455a64"}


def file_browser(s):
    r = s.rng
    places = "".join(f'<div class="row place">{icon(n, 16)}{t}</div>' for n, t in (
        ("home", "Home"), ("file", "Documents"), ("down", "Downloads"), ("image", "Pictures"),
        ("play", "Music"), ("trash", "Trash")))
    items = []
    for _ in range(r.randint(14, 24)):
        if r.random() < 0.3:
            name, glyph, colour = s.title(1, 2), "folder", r.choice(["#e0a526", "#5c9ded"])
        else:
            name = s.filename()
            glyph, colour = r.choice(["file", "image", "file"]), FILE_COLOURS[name.split(".")[-1]]
        items.append(f'<div class="item">{icon(glyph, r.choice([40, 48, 56]), colour)}'
                     f'<div class="name">{name}</div></div>')
    path = " ".join(f'<span class="crumb">{p}</span>{icon("chevron", 12)}'
                    for p in ["Home", s.title(1, 1), s.title(1, 1)])
    width = r.choice([96, 110, 120])
    body = (s.titlebar(s.title(1, 1)) +
            f'<div class="row" style="padding:6px 10px;border-bottom:1px solid var(--border)">'
            f'{s.icon_button("chevron")}{s.icon_button("refresh")}{path}<span style="flex:1">'
            f'</span>{s.icon_button("search")}{s.icon_button("list")}{s.icon_button("menu")}</div>'
            f'<div style="display:flex;height:{s.height - 110}px"><div class="side">{places}'
            f'</div><div class="icons" style="grid-template-columns:repeat(auto-fill,{width}px)">'
            + "".join(items) + f'</div></div><div class="status muted">{len(items)} items, '
            f'{r.randint(1, 900)} MB free</div>')
    return s.page(body, """.side{width:170px;background:var(--surface);padding:8px;flex:none}
.place{padding:5px 8px;font-size:0.95em}
.icons{flex:1;display:grid;gap:10px;padding:12px;align-content:start;overflow:hidden}
.item{display:flex;flex-direction:column;align-items:center;text-align:center}
.name{font-size:0.85em;margin-top:4px;overflow-wrap:anywhere;max-width:100%}
.crumb{padding:2px 4px}
.status{position:absolute;bottom:0;left:0;right:0;padding:4px 10px;font-size:0.8em;
  border-top:1px solid var(--border);background:var(--surface)}""")


def background_art(s, seed):
    """A script that paints a photograph-like picture: soft blobs of colour with grain."""
    return f"""<script>
(function() {{
  let x = {seed};
  const rnd = () => (x = (x * 1103515245 + 12345) % 2147483648) / 2147483648;
  for (const c of document.querySelectorAll('canvas.art')) {{
    const g = c.getContext('2d');
    const w = c.width, h = c.height;
    g.fillStyle = `hsl(${{rnd()*360}},${{30+rnd()*50}}%,${{20+rnd()*50}}%)`;
    g.fillRect(0, 0, w, h);
    for (let i = 0; i < 14; ++i) {{
      const cx = rnd()*w, cy = rnd()*h, rad = 30 + rnd()*w/2;
      const grad = g.createRadialGradient(cx, cy, 0, cx, cy, rad);
      grad.addColorStop(0, `hsla(${{rnd()*360}},${{40+rnd()*50}}%,${{15+rnd()*70}}%,0.8)`);
      grad.addColorStop(1, 'hsla(0,0%,50%,0)');
      g.fillStyle = grad; g.fillRect(0, 0, w, h);
    }}
    const img = g.getImageData(0, 0, w, h);
    for (let i = 0; i < img.data.length; i += 4) {{
      const n = (rnd() - 0.5) * 26;
      img.data[i] += n; img.data[i+1] += n; img.data[i+2] += n;
    }}
    g.putImageData(img, 0, 0);
  }}
}})();
</script>"""


def coloured(s):
    r = s.rng
    hero_h = s.height // 2 - 20
    hero = (f'<div style="position:relative;height:{hero_h}px">'
            f'<canvas class="art" width="{s.width}" height="{hero_h}" '
            f'style="position:absolute;left:0;top:0"></canvas>'
            f'<div style="position:absolute;left:40px;top:{hero_h // 4}px;color:#fff;'
            f'text-shadow:{r.choice(["none", "0 1px 3px rgba(0,0,0,.6)"])};max-width:70%">'
            f'<div style="font-size:{r.choice([13, 14, 15])}px;opacity:.9;letter-spacing:1px">'
            f'{s.words(2, 3).upper()}</div><div style="font-size:{r.choice([30, 36, 42])}px;'
            f'font-weight:700;line-height:1.15">{s.title(3, 5)}</div><div style="margin:8px 0">'
            f'{s.sentence(6, 11)}</div><span class="btn primary">{s.title(1, 2)}</span> '
            f'<span class="btn" style="background:rgba(255,255,255,.85);color:#222">'
            f'{s.title(1, 2)}</span></div></div>')
    tiles = []
    for _ in range(r.randint(4, 6)):
        if r.random() < 0.5:
            tiles.append(
                f'<div class="tile" style="position:relative;overflow:hidden">'
                f'<canvas class="art" width="260" height="150" style="position:absolute;left:0;'
                f'top:0"></canvas><div style="position:absolute;left:10px;bottom:10px;color:#fff;'
                f'text-shadow:0 1px 2px rgba(0,0,0,.7)"><b>{s.title(1, 3)}</b><br>'
                f'<span style="font-size:0.85em">{s.words(2, 4)}</span></div></div>')
        else:
            bg, fg = r.choice(BADGES).split(":")
            if fg != "#ffffff" and r.random() < 0.5:
                bg, fg = r.choice(ACCENTS), "#ffffff"
            tiles.append(
                f'<div class="tile" style="background:{bg};color:{fg};padding:12px">'
                f'<div style="font-size:0.8em;opacity:.85">{s.title(1, 2)}</div>'
                f'<div style="font-size:26px;font-weight:700">{s.number()}</div>'
                f'<div style="font-size:0.9em">{s.sentence(3, 6)}</div></div>')
    toast_bg = r.choice(["#323232", "#2e7d32", "#c62828", "#1565c0", "#ef6c00"])
    body = (hero + f'<div style="display:flex;flex-wrap:wrap;gap:12px;padding:14px">'
            + "".join(tiles) + '</div>'
            f'<div class="row" style="position:absolute;right:20px;bottom:20px;'
            f'background:{toast_bg};color:#fff;padding:10px 16px;border-radius:6px">'
            f'{icon("check", 16, "#fff")}{s.sentence(3, 6)}<b style="margin-left:12px">UNDO</b>'
            f'</div>' + background_art(s, r.randint(1, 10 ** 6)))
    return s.page(body, ".tile{width:260px;height:150px;border-radius:10px}")


KEYWORDS = ["def", "return", "if", "else", "for", "in", "import", "from", "class", "const",
            "let", "function", "while", "await", "async", "try", "except", "new"]


def code_line(s, indent):
    r = s.rng
    ident = lambda: r.choice(WORDS) + r.choice(["", "_" + r.choice(WORDS), "Id", "s", "2"])
    kw = lambda t: f'<span class="kw">{t}</span>'
    st = lambda t: f'<span class="st">{t}</span>'
    forms = [
        lambda: f'{kw("def")} {ident()}({ident()}, {ident()}):',
        lambda: f'{ident()} = {ident()}.{ident()}({st(repr(r.choice(WORDS)))})',
        lambda: f'{kw("return")} {ident()} + {r.randint(1, 99)}',
        lambda: f'{kw("if")} {ident()} &gt; {r.randint(0, 9)}:',
        lambda: f'{kw("for")} {ident()} {kw("in")} {ident()}:',
        lambda: f'<span class="cm"># {s.words(3, 7).lower()}</span>',
        lambda: f'{kw("const")} {ident()} = {kw("await")} {ident()}({r.randint(0, 500)});',
        lambda: f'{ident()}.{ident()}({st(chr(34) + s.words(1, 3) + chr(34))});',
        lambda: f'{kw("import")} {ident()}',
    ]
    return "&nbsp;" * (4 * indent) + r.choice(forms)()


def code_editor(s):
    r = s.rng
    dark = s.dark
    lines, indent = [], 0
    count = (s.height - 100) // (s.base + 7)
    for i in range(count):
        if r.random() < 0.12:
            lines.append("")
            continue
        text = code_line(s, indent)
        lines.append(text)
        indent = max(0, min(3, indent + (1 if text.endswith(":") else -(r.random() < 0.3))))
    gutter = "".join(f"<div>{i + 1}</div>" for i in range(count))
    code = "".join(f"<div>{line or '&nbsp;'}</div>" for line in lines)
    tree = "".join(f'<div class="row" style="padding:2px 8px;font-size:0.9em">'
                   f'{icon(r.choice(["file", "folder"]), 14)}{s.filename()}</div>'
                   for _ in range(r.randint(8, 14)))
    tabs = "".join(f'<span class="tab">{s.filename()} {icon("close", 10)}</span>'
                   for _ in range(r.randint(2, 4)))
    colours = ("kw{color:#c586c0}.st{color:#ce9178}.cm{color:#6a9955}" if dark else
               "kw{color:#0000c0}.st{color:#a31515}.cm{color:#008000}")
    body = (s.titlebar(f"{s.filename()} - {s.title(1, 1)}") +
            f'<div style="display:flex;height:{s.height - 34 - 24}px"><div class="tree">'
            f'<div class="muted" style="padding:6px 8px;font-size:0.75em">EXPLORER</div>{tree}'
            f'</div><div style="flex:1;overflow:hidden"><div class="tabs">{tabs}</div>'
            f'<div style="display:flex" class="code"><div class="gutter">{gutter}</div>'
            f'<div>{code}</div></div></div></div><div class="status row">'
            f'<span>Ln {r.randint(1, 200)}, Col {r.randint(1, 80)}</span><span>Spaces: 4</span>'
            f'<span>UTF-8</span><span>{r.choice(["Python", "JavaScript", "TypeScript"])}</span>'
            f'</div>')
    return s.page(body, f""".{colours}
.tree{{width:200px;background:var(--surface);flex:none;overflow:hidden}}
.tabs{{display:flex;background:var(--surface)}}
.tab{{padding:6px 12px;font-size:0.88em;border-right:1px solid var(--border);display:flex;
  gap:6px;align-items:center}}
.code{{font-family:'{s.mono}';font-size:{r.choice([12, 13, 14])}px;line-height:1.5;
  white-space:pre;padding-top:4px}}
.gutter{{color:var(--muted);text-align:right;padding:0 12px 0 8px;user-select:none}}
.status{{height:24px;background:var(--accent);color:#fff;font-size:0.8em;padding:0 10px;
  gap:18px}}""")


def terminal(s):
    r = s.rng
    user, host = r.choice(["alex", "sam", "dev", "root", "maria"]), r.choice(
        ["laptop", "build-01", "pi", "devbox", "server"])
    out = []
    rows = (s.height - 60) // int(s.base * 1.45)
    while len(out) < rows:
        where = r.choice(["~", "~/src", "~/projects/" + r.choice(WORDS), "/var/log"])
        command = r.choice([f"ls -la {r.choice(WORDS)}", f"git status", f"make -j{r.randint(2, 8)}",
                            f"ping -c 3 {r.choice(WORDS)}.local", f"cat {s.filename()}",
                            f"df -h", f"grep -rn {r.choice(WORDS)} ."])
        out.append(f'<span class="p">{user}@{host}</span>:<span class="d">{where}</span>$ '
                   f'{command}')
        for _ in range(r.randint(1, 5)):
            form = r.randint(0, 4)
            if form == 0:
                out.append(f'drwxr-xr-x  {r.randint(2, 9)} {user} {user}  {r.randint(1, 9999):>5} '
                           f'{r.choice(MONTHS)[:3]} {r.randint(1, 28):>2} '
                           f'<span class="d">{r.choice(WORDS)}</span>')
            elif form == 1:
                out.append(f'<span class="g">modified:</span>   src/{s.filename()}')
            elif form == 2:
                out.append(f'64 bytes from 10.0.{r.randint(0, 9)}.{r.randint(1, 254)}: '
                           f'icmp_seq={r.randint(1, 9)} ttl=64 time={r.randint(1, 90)}.{r.randint(0, 9)} ms')
            elif form == 3:
                out.append(f'<span class="w">warning:</span> {s.words(3, 7).lower()}')
            else:
                out.append(f'/dev/sda{r.randint(1, 4)}  {r.randint(20, 900)}G  {r.randint(1, 400)}G  '
                           f'{r.randint(1, 99)}%  /{r.choice(WORDS)}')
    out = out[:rows]
    out.append(f'<span class="p">{user}@{host}</span>:<span class="d">~</span>$ '
               f'<span class="cursor">&nbsp;</span>')
    bg, fg = (r.choice(["#1e1e1e", "#000000", "#2b0a24", "#002b36"]), "#e0e0e0") if s.dark else (
        r.choice(["#ffffff", "#fdf6e3", "#f0f0f0"]), "#222222")
    s.palette.update(bg=bg, fg=fg)
    body = (s.titlebar(f"{user}@{host}: ~") + '<div class="term">' +
            "".join(f"<div>{line}</div>" for line in out) + "</div>")
    return s.page(body, f""".term{{font-family:'{s.mono}';font-size:{s.base}px;white-space:pre;
  padding:6px 8px;line-height:1.45}}
.p{{color:{'#8ae234' if s.dark else '#2e7d32'};font-weight:bold}}
.d{{color:{'#729fcf' if s.dark else '#1565c0'};font-weight:bold}}
.g{{color:{'#8ae234' if s.dark else '#2e7d32'}}}.w{{color:{'#fce94f' if s.dark else '#b26a00'}}}
.cursor{{background:{fg}}}""")


def toolbar(s):
    r = s.rng
    groups = []
    for _ in range(r.randint(2, 4)):
        buttons = []
        for _ in range(r.randint(2, 4)):
            name = r.choice(list(ICONS))
            if r.random() < 0.45:
                buttons.append(s.icon_button(name))
            else:
                buttons.append(f'<span class="tbtn">{icon(name, 18)}{s.title(1, 1)}</span>')
        groups.append('<span class="row" style="gap:2px">' + "".join(buttons) + "</span>")
    bar = '<span class="sep"></span>'.join(groups)
    ribbon = "".join(
        f'<div class="rb">{icon(r.choice(list(ICONS)), 28, s.accent)}<span>{s.title(1, 1)}'
        f'</span></div>' for _ in range(r.randint(5, 9)))
    fmt = (f'<span class="btn">{r.choice(["Normal text", "Heading 1", "Paragraph"])}'
           f'{icon("down", 12)}</span><span class="btn">{s.sans}{icon("down", 12)}</span>'
           f'<span class="btn">{r.choice([11, 12, 14])}{icon("down", 12)}</span>'
           + "".join(s.icon_button(n, 16) for n in ("bold", "list", "image", "more")))
    doc = "".join(f"<p>{s.sentence(8, 18)} {s.sentence(6, 14)}</p>" for _ in range(r.randint(2, 4)))
    body = (s.titlebar(f"{s.title(1, 3)} - {s.title(1, 1)}") +
            f'<div class="row" style="padding:4px 8px;background:var(--surface)">'
            + "".join(f'<span style="padding:2px 8px">{m}</span>' for m in
                      ["File", "Edit", "View", "Insert", "Format", "Tools", "Help"]) + "</div>"
            f'<div class="row" style="padding:6px 8px;border-bottom:1px solid var(--border)">'
            f'{bar}</div><div class="row" style="padding:6px 8px;gap:4px;'
            f'border-bottom:1px solid var(--border)">{ribbon}</div>'
            f'<div class="row" style="padding:6px 8px;border-bottom:1px solid var(--border)">{fmt}'
            f'</div><div style="padding:10px 60px;font-family:\'{s.serif}\'">{doc}</div>')
    return s.page(body, """.tbtn{display:inline-flex;align-items:center;gap:5px;padding:5px 8px;
  border-radius:4px}.iconbtn{border:none;background:none}
.sep{width:1px;height:24px;background:var(--border);margin:0 8px}
.rb{display:flex;flex-direction:column;align-items:center;font-size:0.8em;padding:4px 8px;gap:2px}""")


def dialog(s):
    r = s.rng
    kind = r.randint(0, 2)
    glyph = r.choice([("bell", "#ef6c00"), ("close", "#c62828"), ("check", "#2e7d32"),
                      ("star", s.accent)])
    if kind == 0:
        content = (f'<div class="row" style="align-items:flex-start;gap:16px">'
                   f'{icon(glyph[0], 40, glyph[1])}<div><h3 style="margin:0 0 8px">'
                   f'{s.sentence(3, 6)}</h3><p>{s.sentence(10, 20)}</p><p class="muted">'
                   f'{s.sentence(6, 12)}</p><label class="row"><span class="box"></span>'
                   f"Don't ask again</label></div></div>")
    elif kind == 1:
        rows = "".join(f'<div class="row frow">{icon("folder", 16, "#e0a526")}{s.title(1, 2)}'
                       f'<span style="flex:1"></span><span class="muted">{s.date()}</span></div>'
                       for _ in range(r.randint(4, 7)))
        content = (f'<div class="row"><span style="width:80px">Name:</span><span class="field">'
                   f'{s.filename()}</span></div><div class="row" style="margin:8px 0">'
                   f'<span style="width:80px">Save in:</span><span class="btn">{s.title(1, 1)}'
                   f'{icon("down", 12)}</span></div><div class="list">{rows}</div>')
    else:
        fields = "".join(f'<div class="row" style="margin:6px 0"><span style="width:130px">'
                         f'{s.title(1, 2)}:</span><span class="field">{r.choice([s.title(1, 2), s.number(), ""])}'
                         f'</span></div>' for _ in range(r.randint(3, 5)))
        content = f'<p>{s.sentence(8, 14)}</p>{fields}'
    buttons = (f'<span class="btn">{r.choice(["Cancel", "Close", "No"])}</span>'
               f'<span class="btn primary">{r.choice(["Save", "OK", "Continue", "Yes", "Apply"])}'
               f'</span>')
    if r.random() < 0.4:
        buttons = f'<span class="btn">Help</span><span style="flex:1"></span>' + buttons
    body = (s.titlebar(s.title(1, 3)) + f'<div style="padding:20px 24px">{content}</div>'
            f'<div class="row" style="position:absolute;bottom:16px;right:20px;left:20px;'
            f'justify-content:flex-end;gap:10px">{buttons}</div>')
    s.width, s.height = r.choice([(520, 300), (600, 380), (680, 420), (560, 340)])
    return s.page(body, """.box{width:14px;height:14px;border:1px solid var(--muted);border-radius:3px}
.field{flex:1;border:1px solid var(--border);border-radius:4px;padding:5px 8px;min-height:28px;
  background:var(--bg)}
.list{border:1px solid var(--border);height:150px;overflow:hidden}.frow{padding:4px 8px}
p{margin:0 0 10px}""")


def settings(s):
    r = s.rng
    cats = "".join(f'<div class="row cat{" sel" if i == 1 else ""}">{icon(r.choice(list(ICONS)), 16)}'
                   f'{s.title(1, 2)}</div>' for i in range(r.randint(6, 10)))
    rows = []
    for _ in range(r.randint(5, 8)):
        control = r.choice([
            f'<span class="switch{" on" if r.random() < 0.5 else ""}"><i></i></span>',
            f'<span class="btn">{s.title(1, 2)}{icon("down", 12)}</span>',
            f'<span class="slider"><i style="width:{r.randint(10, 90)}%"></i></span>',
            f'<span class="btn">{s.title(1, 1)}</span>'])
        rows.append(f'<div class="srow"><div><div>{s.title(2, 4)}</div><div class="muted" '
                    f'style="font-size:0.82em">{s.sentence(5, 10)}</div></div>{control}</div>')
    body = (s.titlebar("Settings") + f'<div style="display:flex;height:{s.height - 34}px">'
            f'<div class="side"><div class="row field" style="margin-bottom:8px">'
            f'{icon("search", 14)}<span class="muted">Search</span></div>{cats}</div>'
            f'<div style="flex:1;padding:16px 24px;overflow:hidden"><h2 style="margin-top:0">'
            f'{s.title(1, 2)}</h2>' + "".join(rows[:len(rows) // 2]) +
            f'<h3>{s.title(1, 3)}</h3>' + "".join(rows[len(rows) // 2:]) + '</div></div>')
    return s.page(body, """.side{width:210px;background:var(--surface);padding:10px;flex:none}
.cat{padding:6px 8px;border-radius:5px}.sel{background:var(--accent);color:#fff}
.field{border:1px solid var(--border);border-radius:5px;padding:4px 8px;background:var(--bg)}
.srow{display:flex;justify-content:space-between;align-items:center;padding:10px 0;
  border-bottom:1px solid var(--border);gap:20px}
.switch{width:38px;height:20px;border-radius:10px;background:var(--border);position:relative;
  flex:none}.switch i{position:absolute;width:16px;height:16px;border-radius:8px;background:#fff;
  top:2px;left:2px}.switch.on{background:var(--accent)}.switch.on i{left:20px}
.slider{width:120px;height:4px;background:var(--border);flex:none}
.slider i{display:block;height:4px;background:var(--accent)}""")


def lists(s):
    r = s.rng
    if r.random() < 0.5:
        rows = []
        for _ in range(r.randint(8, 12)):
            unread = r.random() < 0.35
            rows.append(
                f'<div class="mrow{" unread" if unread else ""}"><span class="avatar">'
                f'{"".join(p[0] for p in r.choice(NAMES).split())}</span><div style="flex:1;'
                f'min-width:0"><div class="row" style="justify-content:space-between">'
                f'<span class="from">{r.choice(NAMES)}</span><span class="muted" '
                f'style="font-size:0.85em">{s.date()}</span></div><div>{s.sentence(3, 7)}</div>'
                f'<div class="muted" style="font-size:0.88em;white-space:nowrap">'
                f'{s.sentence(4, 8)}</div></div></div>')
        content = "".join(rows)
        css = """.mrow{display:flex;gap:10px;padding:8px 14px;border-bottom:1px solid var(--border)}
.unread .from{font-weight:700}
.avatar{display:inline-flex;width:34px;height:34px;border-radius:17px;background:var(--accent);
  color:#fff;align-items:center;justify-content:center;font-size:12px;flex:none}"""
    else:
        heads = ["Name", "Status", "Owner", "Updated", "Size"]
        cells = [f"<th>{h}</th>" for h in heads]
        body_rows = []
        for _ in range(r.randint(10, 16)):
            body_rows.append(
                f"<tr><td>{s.filename()}</td><td>{s.badge(r.choice(['Active', 'Paused', 'Done', 'Failed']))}"
                f"</td><td>{r.choice(NAMES)}</td><td>{s.date()}</td><td>{r.randint(1, 999)} KB</td></tr>")
        content = f'<table><tr>{"".join(cells)}</tr>{"".join(body_rows)}</table>'
        css = """table{border-collapse:collapse;width:100%}
th{text-align:left;color:var(--muted);font-weight:600;font-size:0.85em;padding:6px 12px;
  border-bottom:2px solid var(--border)}
td{padding:6px 12px;border-bottom:1px solid var(--border)}
tr:nth-child(odd) td{background:var(--surface)}"""
    body = (s.titlebar(s.title(1, 2)) +
            f'<div class="row" style="padding:8px 14px;border-bottom:1px solid var(--border)">'
            f'{s.icon_button("menu")}<b style="font-size:1.1em">{s.title(1, 1)}</b>'
            f'<span style="flex:1"></span>{s.icon_button("search")}{s.icon_button("more")}</div>'
            + content)
    return s.page(body, css)


def small_text(s):
    r = s.rng
    s.base = r.choice([9, 10, 10, 11])
    rows = "".join(f"<tr><td>{r.randint(1000, 9999)}</td><td>{s.title(1, 2)}</td>"
                   f"<td>{s.date()}</td><td>{s.number()}</td><td>{s.words(2, 5)}</td></tr>"
                   for _ in range((s.height - 170) // (s.base + 8)))
    body = (s.titlebar(s.title(1, 2)) +
            f'<div style="display:flex"><div style="flex:1;padding:8px">'
            f'<table><tr><th>ID</th><th>Item</th><th>Date</th><th>Value</th><th>Notes</th></tr>'
            f'{rows}</table></div><div style="width:30%;padding:8px;font-size:{s.base - 1}px">'
            + "".join(f"<p>{s.sentence(8, 16)}</p>" for _ in range(r.randint(4, 7))) +
            f'<div class="muted">{s.sentence(4, 8)}</div></div></div>'
            f'<div class="status row muted">{s.sentence(2, 4)}<span style="flex:1"></span>'
            f'{r.randint(1, 99)} of {r.randint(100, 999)}<span>{s.date()}</span></div>')
    return s.page(body, f"""table{{border-collapse:collapse;width:100%}}
th{{text-align:left;color:var(--muted);padding:2px 6px;border-bottom:1px solid var(--border)}}
td{{padding:2px 6px;border-bottom:1px solid var(--border)}}p{{margin:0 0 6px}}
.status{{position:absolute;bottom:0;left:0;right:0;padding:3px 8px;font-size:{s.base - 1}px;
  border-top:1px solid var(--border);background:var(--surface)}}""")


def capitals(s):
    r = s.rng
    up = lambda t: t.upper()
    tabs = "".join(f'<span class="ctab{" csel" if i == 0 else ""}">{up(s.title(1, 2))}</span>'
                   for i in range(r.randint(3, 5)))
    sections = []
    for _ in range(r.randint(2, 3)):
        items = "".join(
            f'<div class="row" style="justify-content:space-between;padding:6px 0;'
            f'border-bottom:1px solid var(--border)"><span>{s.title(1, 3)}</span>'
            f'<span class="muted">{up(s.words(1, 2))}</span></div>' for _ in range(r.randint(2, 4)))
        sections.append(f'<div class="sec"><div class="cap">{up(s.words(1, 3))}</div>{items}</div>')
    buttons = "".join(f'<span class="btn {c}" style="letter-spacing:{r.choice([0, 0.5, 1])}px">'
                      f'{up(s.words(1, 2))}</span>'
                      for c in ("primary", "", "primary"))
    body = (s.titlebar(up(s.title(1, 2))) +
            f'<div class="row" style="border-bottom:1px solid var(--border);padding:0 12px">'
            f'{tabs}</div><div style="padding:14px 20px"><h1 style="margin:0 0 4px;'
            f'letter-spacing:{r.choice([0, 1, 2])}px">{up(s.title(2, 4))}</h1><div class="muted" '
            f'style="margin-bottom:12px">{up(s.sentence(4, 8))}</div>'
            f'<div style="display:grid;grid-template-columns:1fr 1fr;gap:18px">'
            + "".join(sections) + f'</div><div class="row" style="margin-top:16px;gap:10px">'
            f'{buttons}</div></div>')
    return s.page(body, f""".ctab{{padding:10px 14px;font-size:0.85em;font-weight:600;
  letter-spacing:{r.choice([0, 0.5, 1])}px;color:var(--muted)}}
.csel{{color:var(--accent);border-bottom:2px solid var(--accent)}}
.cap{{font-size:0.75em;font-weight:700;letter-spacing:1px;color:var(--muted);margin:8px 0}}""")


KINDS = {"dashboard": dashboard, "calendar": calendar, "kanban": kanban,
         "files": file_browser, "coloured": coloured, "code": code_editor,
         "terminal": terminal, "toolbar": toolbar, "dialog": dialog, "settings": settings,
         "list": lists, "small": small_text, "caps": capitals}

# Walks the page's text nodes; each word's box is the union of a Range's client rectangles.
# A word counts when it is visible: not hidden, not transparent, inside the viewport and every
# clipping ancestor, and the topmost thing at its middle.
WALK = r"""(() => {
  const blocks = new Map();
  const blockOf = el => {
    for (let e = el; e && e !== document.body; e = e.parentElement) {
      const d = getComputedStyle(e).display;
      if (d !== 'inline' && d !== 'contents') return e;
    }
    return document.body;
  };
  const visible = (el, rect) => {
    for (let e = el; e; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.visibility === 'hidden' || s.display === 'none' || parseFloat(s.opacity) === 0)
        return false;
      if (s.overflow !== 'visible' && e !== document.documentElement && e !== document.body) {
        const c = e.getBoundingClientRect();
        if (rect.left < c.left - 1 || rect.right > c.right + 1 || rect.top < c.top - 1 ||
            rect.bottom > c.bottom + 1) return false;
      }
    }
    if (rect.left < 0 || rect.top < 0 || rect.right > innerWidth || rect.bottom > innerHeight)
      return false;
    const top = document.elementFromPoint((rect.left + rect.right) / 2,
                                          (rect.top + rect.bottom) / 2);
    return top && (top === el || el.contains(top) || top.contains(el));
  };
  const words = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) {
    const node = walker.currentNode, el = node.parentElement;
    if (!el || el.closest('script,style')) continue;
    const style = getComputedStyle(el);
    const upper = style.textTransform === 'uppercase';
    const re = /\S+/g;
    let m;
    while ((m = re.exec(node.textContent))) {
      // A word broken over two lines (a long file name) is two words on the screen.
      const pieces = [];
      for (let i = 0; i < m[0].length; ++i) {
        const range = document.createRange();
        range.setStart(node, m.index + i);
        range.setEnd(node, m.index + i + 1);
        const rects = [...range.getClientRects()].filter(q => q.width > 0 && q.height > 0);
        if (!rects.length) continue;
        const q = rects[0];
        const last = pieces[pieces.length - 1];
        if (last && Math.abs(q.top - last.top) < q.height / 2) {
          last.text += m[0][i];
          last.left = Math.min(last.left, q.left); last.right = Math.max(last.right, q.right);
          last.top = Math.min(last.top, q.top); last.bottom = Math.max(last.bottom, q.bottom);
        } else {
          pieces.push({text: m[0][i], left: q.left, right: q.right, top: q.top,
                       bottom: q.bottom});
        }
      }
      for (const rect of pieces) {
        if (!visible(el, rect)) continue;
        const block = blockOf(el);
        if (!blocks.has(block)) blocks.set(block, blocks.size);
        const text = rect.text.replace(/\u00a0/g, '');
        words.push({text: upper ? text.toUpperCase() : text,
                    x: rect.left, y: rect.top, w: rect.right - rect.left,
                    h: rect.bottom - rect.top, block: blocks.get(block),
                    size: parseFloat(style.fontSize)});
      }
    }
  }
  const icons = [...document.querySelectorAll('[data-icon-button]')].map(e => {
    const r = e.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  });
  return {words: words.filter(w => w.text.length > 0), icons};
})()"""


def lines_of(words):
    """The words of each block cut into visual lines, the lines in reading order."""
    by_block = {}
    for word in words:
        by_block.setdefault(word["block"], []).append(word)
    lines = []
    for block in by_block.values():
        current = []
        for word in block:  # document order: left to right along a line, then the next line
            if current:
                last = current[-1]
                middle = word["y"] + word["h"] / 2
                same_row = last["y"] <= middle <= last["y"] + last["h"]
                if not same_row or word["x"] < last["x"]:
                    lines.append(current)
                    current = []
            current.append(word)
        if current:
            lines.append(current)
    # Text nodes end where a coloured token or a link begins; pieces that touch are one word.
    for line in lines:
        joined = [line[0]]
        for word in line[1:]:
            last = joined[-1]
            if word["x"] - (last["x"] + last["w"]) < 1.0 and word["x"] >= last["x"]:
                right = max(last["x"] + last["w"], word["x"] + word["w"])
                bottom = max(last["y"] + last["h"], word["y"] + word["h"])
                last["text"] += word["text"]
                last["y"] = min(last["y"], word["y"])
                last["w"], last["h"] = right - last["x"], bottom - last["y"]
            else:
                joined.append(word)
        line[:] = joined
    lines.sort(key=lambda ws: (round(min(w["y"] + w["h"] / 2 for w in ws)), ws[0]["x"]))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=str(ROOT / "bench/samples/rendered"))
    parser.add_argument("--seed", type=int, default=18)
    parser.add_argument("--per-kind", type=int, default=4)
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--only", help="render only this kind")
    args = parser.parse_args()

    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    browser = Chromium(args.chromium)
    scratch = tempfile.TemporaryDirectory(prefix="orlo-pages-")
    try:
        for kind, build in KINDS.items():
            # One stream of choices per kind, so that adding a kind changes no other screen.
            rng = random.Random(f"{args.seed}-{kind}")
            for index in range(args.per_kind):
                screen = Screen(rng, kind, index)
                html = build(screen)
                name = f"{kind}-{index + 1}"
                if args.only and args.only != kind:
                    continue
                page = pathlib.Path(scratch.name) / f"{name}.html"
                page.write_text(html)
                browser.render(page, screen.width, screen.height)
                found = browser.evaluate(WALK)
                png = browser.screenshot()
                lines = lines_of(found["words"])
                truth = {
                    "kind": kind,
                    "size": [screen.width, screen.height],
                    "fonts": [screen.sans, screen.mono if kind in ("code", "terminal") else
                              screen.serif],
                    "theme": "dark" if screen.dark else "light",
                    "lines": [" ".join(w["text"] for w in line) for line in lines],
                    "words": [[w["text"], round(w["x"]), round(w["y"]), round(w["w"]),
                               round(w["h"])] for line in lines for w in line],
                    "icons": [[round(v) for v in box] for box in found["icons"]],
                }
                (out / f"{name}.png").write_bytes(png)
                (out / f"{name}.json").write_text(json.dumps(truth, indent=1) + "\n")
                print(f"{name}: {screen.width}x{screen.height} {screen.sans}, "
                      f"{len(truth['words'])} words, {len(lines)} lines")
    finally:
        browser.close()
        scratch.cleanup()


if __name__ == "__main__":
    main()
