#!/usr/bin/env python3
"""Scores `orlo scan` against the plain `tesseract IMAGE -` command on the sample set.

For every bench/samples/NAME.png with its ground truth NAME.json, both commands run as
one-shot processes, alternating, --repeat times, in the caller's environment without
OMP_THREAD_LIMIT: the plain command as a user types it (Orlo keeps Tesseract's OpenMP loops
on its own reading threads). Plain tesseract also runs with OMP_THREAD_LIMIT=1 for
reference. The median wall time and CPU time of each are kept. Prints per image and overall: word recall,
precision and F1 (bags of words), character error rate, ground-truth lines that come out
whole as one line in the right order, the times and their ratio, and, for Orlo with
"Detect Objects" on, the "OBJECT" items and how many icon-only buttons they cover.
Standard library only.

Usage: bench/recognition/compare.py [--orlo build/default/src/orlo] [--samples bench/samples]
                                    [--repeat 3] [--tesseract tesseract]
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orlo", default=str(ROOT / "build/default/src/orlo"))
    parser.add_argument("--samples", default=str(ROOT / "bench/samples"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--tesseract", default="tesseract")
    args = parser.parse_args()

    samples = sorted(pathlib.Path(args.samples).glob("*.png"))
    samples = [s for s in samples if s.with_suffix(".json").exists()]
    if not samples:
        sys.exit(f"no samples with ground truth in {args.samples}")

    config = tempfile.mkdtemp(prefix="orlo-compare-")
    (pathlib.Path(config) / "orlo").mkdir()
    (pathlib.Path(config) / "orlo" / "preferences.json").write_text('{"detectObject": true}')
    env = dict(os.environ, XDG_CONFIG_HOME=config)
    env.pop("OMP_THREAD_LIMIT", None)
    single_thread = dict(env, OMP_THREAD_LIMIT="1")

    rows = []
    totals = collections.defaultdict(float)
    orlo_walls, tess_walls, single_walls = [], [], []
    header = (f"{'image':<22} {'size':>9} | {'orlo R':>6} {'P':>5} {'F1':>5} {'CER':>5} "
              f"{'lines':>5} {'s':>5} {'cpu':>5} | {'tess R':>6} {'P':>5} {'F1':>5} {'CER':>5} "
              f"{'lines':>5} {'s':>5} {'cpu':>5} | {'ratio':>5} | {'obj':>3} {'icons':>5}")
    print(header)
    print("-" * len(header))
    for sample in samples:
        truth = json.loads(sample.with_suffix(".json").read_text())
        truth_lines = truth["lines"]
        width, height = png_size(sample)
        orlo_runs, tess_runs, single_runs = [], [], []
        for _ in range(args.repeat):
            orlo_runs.append(run_timed([args.orlo, "scan", str(sample), "--json"], env))
            tess_runs.append(run_timed([args.tesseract, str(sample), "-"], env))
            single_runs.append(run_timed([args.tesseract, str(sample), "-"], single_thread))
        single_walls.append(statistics.median(r[1] for r in single_runs))
        totals["singlecpu"] += statistics.median(r[2] for r in single_runs)
        result = json.loads(orlo_runs[0][0])
        orlo_lines, objects = [], []
        for line in result["lines"]:
            values = []
            for item in line:
                if item["value"] == "OBJECT":
                    objects.append(item["boundingBox"])
                else:
                    values.append(item["value"])
            if values:
                orlo_lines.append(" ".join(values))
        tess_lines = [line for line in tess_runs[0][0].splitlines() if line.strip()]

        row = {"name": sample.stem, "size": f"{width}x{height}"}
        for key, lines, runs in (("orlo", orlo_lines, orlo_runs), ("tess", tess_lines, tess_runs)):
            hits, expected, got = word_scores(truth_lines, lines)
            recall = hits / expected if expected else 1.0
            precision = hits / got if got else 1.0
            f1 = 2 * recall * precision / (recall + precision) if recall + precision else 0.0
            reference = normalised_text(truth_lines)
            distance = edit_distance(reference, normalised_text(lines))
            whole = whole_lines(truth_lines, lines)
            wall = statistics.median(r[1] for r in runs)
            cpu = statistics.median(r[2] for r in runs)
            row[key] = (recall, precision, f1, distance / max(1, len(reference)), whole, wall, cpu)
            totals[key + "hits"] += hits
            totals[key + "expected"] += expected
            totals[key + "got"] += got
            totals[key + "distance"] += distance
            totals[key + "chars"] += len(reference)
            totals[key + "whole"] += whole
            totals[key + "cpu"] += cpu
        totals["lines"] += len(truth_lines)
        totals["objects"] += len(objects)
        icons = covered_icons(truth.get("icons", []), objects, width, height)
        totals["icons"] += len(truth.get("icons", []))
        totals["covered"] += icons
        orlo_walls.append(row["orlo"][5])
        tess_walls.append(row["tess"][5])

        def cells(v):
            return (f"{v[0]:6.3f} {v[1]:5.3f} {v[2]:5.3f} {v[3]:5.3f} "
                    f"{v[4]:>2}/{len(truth_lines):<2} {v[5]:5.2f} {v[6]:5.2f}")
        print(f"{row['name']:<22} {row['size']:>9} | {cells(row['orlo'])} | {cells(row['tess'])} | "
              f"{row['orlo'][5] / row['tess'][5]:5.2f} | {len(objects):>3} "
              f"{icons:>2}/{len(truth.get('icons', [])):<2}")

    print("-" * len(header))
    for key, name in (("orlo", "orlo scan"), ("tess", "tesseract IMAGE -")):
        recall = totals[key + "hits"] / totals[key + "expected"]
        precision = totals[key + "hits"] / totals[key + "got"] if totals[key + "got"] else 1.0
        f1 = 2 * recall * precision / (recall + precision) if recall + precision else 0.0
        walls = orlo_walls if key == "orlo" else tess_walls
        print(f"{name:<18} word recall {recall:.3f}  precision {precision:.3f}  F1 {f1:.3f}  "
              f"CER {totals[key + 'distance'] / totals[key + 'chars']:.3f}  "
              f"whole lines {int(totals[key + 'whole'])}/{int(totals['lines'])}  "
              f"median time {statistics.median(walls):.2f} s  "
              f"CPU total {totals[key + 'cpu']:.1f} s")
    print(f"{'tesseract, 1 thread':<18} median time {statistics.median(single_walls):.2f} s  "
          f"CPU total {totals['singlecpu']:.1f} s  (OMP_THREAD_LIMIT=1, same output)")
    print(f"median time ratio orlo/tesseract: "
          f"{statistics.median(orlo_walls) / statistics.median(tess_walls):.2f}  "
          f"(median of per-image ratios "
          f"{statistics.median(o / t for o, t in zip(orlo_walls, tess_walls)):.2f}); "
          f"against tesseract with 1 thread: "
          f"{statistics.median(orlo_walls) / statistics.median(single_walls):.2f}")
    for name, walls in (("orlo scan", orlo_walls), ("tesseract", tess_walls)):
        big = [w for w, s in zip(walls, samples) if png_size(s) == (1280, 800)]
        if big:
            print(f"{name} on 1280x800 windows: " + ", ".join(f"{w:.2f} s" for w in big))
    print(f"OBJECT items: {int(totals['objects'])} on {len(samples)} images; icon-only buttons "
          f"covered: {int(totals['covered'])}/{int(totals['icons'])}")


if __name__ == "__main__":
    main()
