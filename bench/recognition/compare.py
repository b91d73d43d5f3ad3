#!/usr/bin/env python3
"""Scores `orlo scan` against the plain `tesseract IMAGE -` command on the sample set.

For every NAME.png under bench/samples with its ground truth NAME.json (the hand-made
widget screenshots, and the rendered desktop screens of render_samples.py under
bench/samples/rendered), three commands run as one-shot processes, taking turns, --repeat
times: `orlo scan`, plain `tesseract IMAGE -` as a user types it (OpenMP on every core), and
`OMP_THREAD_LIMIT=1 tesseract IMAGE -`. The median wall and CPU time of each are kept.
Prints per image, then per kind of screen and overall: word recall, precision and F1 (bags
of words), character error rate, the share of ground-truth lines that come out whole in one
line in the right order, and the medians of Orlo's per-image time ratios against the other
two; for Orlo with "Detect Objects" on, the "OBJECT" items and how many icon-only buttons
they cover. Standard library only.

Usage: bench/recognition/compare.py [--orlo build/default/src/orlo] [--samples bench/samples]
                                    [--repeat 3] [--tesseract tesseract] [--kind KIND]...
                                    [--orlo-only] [--dump FOLDER]
"""

import argparse
import collections
import json
import os
import pathlib
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]


def run_timed(command, env):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if done.returncode != 0:
        sys.exit(f"{' '.join(map(str, command))} failed: {done.stderr.strip()}")
    return done.stdout, wall, cpu


def words(lines):
    return [word for line in lines for word in line.split()]


def word_scores(truth, found):
    expected = collections.Counter(words(truth))
    got = collections.Counter(words(found))
    hits = sum((expected & got).values())
    return hits, sum(expected.values()), sum(got.values())


def edit_distance(a, b):
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1,
                               previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def normalised_text(lines):
    return "\n".join(" ".join(line.split()) for line in lines if line.strip())


def whole_lines(truth, found):
    """Ground-truth lines whose words appear, in order and next to each other, in one line."""
    found_words = [line.split() for line in found]
    count = 0
    for line in truth:
        wanted = line.split()
        n = len(wanted)
        if any(candidate[i:i + n] == wanted
               for candidate in found_words for i in range(len(candidate) - n + 1)):
            count += 1
    return count


def covered_icons(icons, objects, width, height):
    """Icon-only buttons that an OBJECT box overlaps by at least half of their union."""
    def iou(a, b):
        ax, ay, aw, ah = a
        bx, by, bw, bh = b
        w = min(ax + aw, bx + bw) - max(ax, bx)
        h = min(ay + ah, by + bh) - max(ay, by)
        if w <= 0 or h <= 0:
            return 0.0
        inter = w * h
        return inter / (aw * ah + bw * bh - inter)
    boxes = [(o["x"] * width, (1 - o["y"] - o["height"]) * height, o["width"] * width,
              o["height"] * height) for o in objects]
    return sum(1 for icon in icons if any(iou(icon, box) >= 0.5 for box in boxes))


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def scores(truth_lines, lines):
    hits, expected, got = word_scores(truth_lines, lines)
    reference = normalised_text(truth_lines)
    return {"hits": hits, "expected": expected, "got": got,
            "distance": edit_distance(reference, normalised_text(lines)),
            "chars": len(reference), "whole": whole_lines(truth_lines, lines),
            "lines": len(truth_lines)}


def summary(rows):
    """Recall, precision, F1, CER and whole-line share over the sums of several images."""
    total = collections.Counter()
    for row in rows:
        total.update(row)
    recall = total["hits"] / total["expected"] if total["expected"] else 1.0
    precision = total["hits"] / total["got"] if total["got"] else 1.0
    f1 = 2 * recall * precision / (recall + precision) if recall + precision else 0.0
    return (recall, precision, f1, total["distance"] / max(1, total["chars"]),
            total["whole"] / max(1, total["lines"]))


def orlo_lines_of(output):
    result = json.loads(output)
    lines, objects = [], []
    for line in result["lines"]:
        values = []
        for item in line:
            if item["value"] == "OBJECT":
                objects.append(item["boundingBox"])
            else:
                values.append(item["value"])
        if values:
            lines.append(" ".join(values))
    return lines, objects


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orlo", default=str(ROOT / "build/default/src/orlo"))
    parser.add_argument("--samples", default=str(ROOT / "bench/samples"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--tesseract", default="tesseract")
    parser.add_argument("--kind", action="append", help="only screens of this kind")
    parser.add_argument("--orlo-only", action="store_true",
                        help="run only orlo scan, once per image: a quick accuracy check")
    parser.add_argument("--dump", help="write each image's orlo lines to this folder")
    args = parser.parse_args()

    samples = sorted(pathlib.Path(args.samples).rglob("*.png"))
    samples = [s for s in samples if s.with_suffix(".json").exists()]
    truths = {s: json.loads(s.with_suffix(".json").read_text()) for s in samples}
    # The hand-made widget screenshots carry no kind.
    kind_of = {s: truths[s].get("kind", "widgets") for s in samples}
    if args.kind:
        samples = [s for s in samples if kind_of[s] in args.kind]
    if not samples:
        sys.exit(f"no samples with ground truth in {args.samples}")
    repeat = 1 if args.orlo_only else args.repeat

    config = tempfile.mkdtemp(prefix="orlo-compare-")
    (pathlib.Path(config) / "orlo").mkdir()
    (pathlib.Path(config) / "orlo" / "preferences.json").write_text('{"detectObject": true}')
    env = dict(os.environ, XDG_CONFIG_HOME=config)
    env.pop("OMP_THREAD_LIMIT", None)
    single_thread = dict(env, OMP_THREAD_LIMIT="1")
    commands = {"orlo": lambda s: ([args.orlo, "scan", str(s), "--json"], env),
                "tess": lambda s: ([args.tesseract, str(s), "-"], env),
                "tess1": lambda s: ([args.tesseract, str(s), "-"], single_thread)}
    if args.orlo_only:
        commands = {"orlo": commands["orlo"]}

    results = []
    header = (f"{'image':<20} {'size':>9} | {'orlo F1':>7} {'CER':>5} {'lines':>7} {'wall':>5} "
              f"{'cpu':>5} | {'tess F1':>7} {'CER':>5} {'lines':>7} {'wall':>5} {'1-thr':>5} "
              f"{'cpu1':>5} | {'obj':>3} {'icons':>5}")
    print(header)
    print("-" * len(header))
    for sample in samples:
        truth = truths[sample]
        truth_lines = truth["lines"]
        width, height = png_size(sample)
        runs = {key: [] for key in commands}
        # Paired runs: the commands take turns, so a busy moment hits them alike.
        for _ in range(repeat):
            for key, command in commands.items():
                runs[key].append(run_timed(*command(sample)))
        row = {"name": sample.stem, "kind": kind_of[sample], "size": f"{width}x{height}"}
        for key in commands:
            row[key + "wall"] = statistics.median(r[1] for r in runs[key])
            row[key + "cpu"] = statistics.median(r[2] for r in runs[key])
        orlo_lines, objects = orlo_lines_of(runs["orlo"][0][0])
        if args.dump:
            pathlib.Path(args.dump).mkdir(parents=True, exist_ok=True)
            (pathlib.Path(args.dump) / f"{sample.stem}.txt").write_text("\n".join(orlo_lines))
        row["orlo"] = scores(truth_lines, orlo_lines)
        if "tess" in runs:
            tess_lines = [line for line in runs["tess"][0][0].splitlines() if line.strip()]
            row["tess"] = scores(truth_lines, tess_lines)
        row["icons"] = covered_icons(truth.get("icons", []), objects, width, height)
        row["icon_total"] = len(truth.get("icons", []))
        row["objects"] = len(objects)
        results.append(row)

        def cells(key):
            r, p, f1, cer, whole = summary([row[key]])
            return f"{f1:7.3f} {cer:5.3f} {row[key]['whole']:>3}/{row[key]['lines']:<3}"
        line = (f"{row['name']:<20} {row['size']:>9} | {cells('orlo')} {row['orlowall']:5.2f} "
                f"{row['orlocpu']:5.2f} | ")
        if "tess" in row:
            line += (f"{cells('tess')} {row['tesswall']:5.2f} {row['tess1wall']:5.2f} "
                     f"{row['tess1cpu']:5.2f} | ")
        else:
            line += " " * 46 + "| "
        print(line + f"{row['objects']:>3} {row['icons']:>2}/{row['icon_total']:<2}", flush=True)

    print()
    kinds = sorted(set(r["kind"] for r in results))
    timed = "tess" in results[0]
    header = (f"{'kind':<10} {'n':>2} | {'orlo R':>6} {'P':>5} {'F1':>5} {'CER':>5} {'lines':>5} | "
              + (f"{'tess R':>6} {'P':>5} {'F1':>5} {'CER':>5} {'lines':>5} | "
                 f"{'wall/1thr':>9} {'cpu/1thr':>8} {'wall/tess':>9}" if timed else ""))
    print(header)
    print("-" * len(header))

    def kind_line(name, rows):
        text = f"{name:<10} {len(rows):>2} | " + " ".join(
            f"{v:{w}.3f}" for v, w in zip(summary([r["orlo"] for r in rows]), (6, 5, 5, 5, 5)))
        if timed:
            text += " | " + " ".join(
                f"{v:{w}.3f}" for v, w in zip(summary([r["tess"] for r in rows]),
                                              (6, 5, 5, 5, 5)))
            text += (f" | {statistics.median(r['orlowall'] / r['tess1wall'] for r in rows):9.2f}"
                     f" {statistics.median(r['orlocpu'] / r['tess1cpu'] for r in rows):8.2f}"
                     f" {statistics.median(r['orlowall'] / r['tesswall'] for r in rows):9.2f}")
        print(text)
    for kind in kinds:
        kind_line(kind, [r for r in results if r["kind"] == kind])
    print("-" * len(header))
    kind_line("all", results)
    rendered = [r for r in results if r["kind"] != "widgets"]
    if rendered and len(rendered) != len(results):
        kind_line("rendered", rendered)
    worst = min(kinds, key=lambda k: summary([r["orlo"] for r in results if r["kind"] == k])[2])
    print(f"weakest kind for orlo: {worst}")
    print()
    for key, name in (("orlo", "orlo scan"), ("tess", "tesseract IMAGE -"),
                      ("tess1", "OMP_THREAD_LIMIT=1 tesseract")):
        if key + "wall" not in results[0]:
            continue
        print(f"{name:<29} median wall {statistics.median(r[key + 'wall'] for r in results):.2f} s"
              f"  median CPU {statistics.median(r[key + 'cpu'] for r in results):.2f} s"
              f"  CPU total {sum(r[key + 'cpu'] for r in results):.1f} s")
    if timed:
        print("orlo against single-threaded tesseract, medians of per-image ratios: wall "
              f"{statistics.median(r['orlowall'] / r['tess1wall'] for r in results):.2f}, CPU "
              f"{statistics.median(r['orlocpu'] / r['tess1cpu'] for r in results):.2f}; against "
              f"plain tesseract: wall "
              f"{statistics.median(r['orlowall'] / r['tesswall'] for r in results):.2f}, CPU "
              f"{statistics.median(r['orlocpu'] / r['tesscpu'] for r in results):.2f}")
    for row in results:
        if row["size"] == "1280x800" and timed:
            print(f"1280x800 {row['name']}: orlo {row['orlowall']:.2f} s, tesseract "
                  f"{row['tesswall']:.2f} s, 1 thread {row['tess1wall']:.2f} s")
    print(f"OBJECT items: {sum(r['objects'] for r in results)} on {len(results)} images; "
          f"icon-only buttons covered: {sum(r['icons'] for r in results)}/"
          f"{sum(r['icon_total'] for r in results)}")


if __name__ == "__main__":
    main()
