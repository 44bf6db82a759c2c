#!/usr/bin/python3
"""Plots the cost of a gaze-window update against the window size, from the
benchmark's JSON output: the incremental redraw, the whole-window repaint and
the full-screen repaint, for one move.

    build/bench/marvido_bench --benchmark_filter=Redraw --benchmark_format=json > redraw.json
    tools/plot_redraw.py redraw.json docs/redraw.png [MOVE]

MOVE is the move in pixels (default 2); "jump" plots the jumps by the window's
size. Needs Debian's python3-matplotlib.
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt

VARIANTS = [
    ("Incremental", "incremental redraw"),
    ("Window", "whole-window repaint"),
    ("Screen", "full-screen repaint"),
]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    source, target = sys.argv[1], sys.argv[2]
    move = sys.argv[3] if len(sys.argv) > 3 else "2"
    with open(source) as f:
        runs = json.load(f)["benchmarks"]
    # Medians of the repetitions: name "Redraw/VARIANT/SIZE/MOVE_median".
    times = {}
    for run in runs:
        name = run.get("run_name", run["name"])
        parts = name.split("/")
        if len(parts) != 4 or parts[0] != "Redraw" or run.get("aggregate_name", "median") != "median":
            continue
        variant, size, step = parts[1], int(parts[2]), parts[3]
        if (move == "jump" and int(step) != size) or (move != "jump" and step != move):
            continue
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[run["time_unit"]]
        times.setdefault(variant, {})[size] = run["cpu_time"] * scale
    if not times:
        sys.exit("no Redraw medians for move %s in %s" % (move, source))
    figure, axes = plt.subplots(figsize=(7, 4.5), dpi=110)
    for variant, label in VARIANTS:
        points = sorted(times.get(variant, {}).items())
        if points:
            axes.plot([p[0] for p in points], [p[1] for p in points], marker="o", label=label)
    axes.set_xscale("log")
    axes.set_yscale("log")
    sizes = sorted({s for v in times.values() for s in v})
    # Sizes close together (172 and 174) would print over each other.
    sizes = [s for i, s in enumerate(sizes) if i + 1 == len(sizes) or sizes[i + 1] > s * 1.03]
    axes.set_xticks(sizes)
    axes.set_xticklabels([str(s) for s in sizes], rotation=45)
    axes.minorticks_off()
    axes.set_xlabel("window size (pixels)")
    axes.set_ylabel("time per update (microseconds, CPU)")
    what = "a jump by the window's size" if move == "jump" else "a move of %s pixels" % move
    axes.set_title("Gaze-window update on 1920 x 1080, %s" % what)
    axes.grid(True, which="major", alpha=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig(target)


if __name__ == "__main__":
    main()
