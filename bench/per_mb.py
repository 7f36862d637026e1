#!/usr/bin/python3
"""The time per MB of kivra loads of several sizes, side by side.

    per_mb.py [--rounds N] [--sizes "1 10 50 200"] WORK LABEL=KIVRA...

WORK holds streams-MB.rpt and flowsheet-MB.rpt for each size, the imported
specifications streams-spec.kvo and flowsheet-spec.kvo and, for the loads
into an existing output, existing-MB.kvo (made by a first load when missing).
Outputs are written there; nothing is written into the repository.

Each round runs every load once at every size with every kivra given, one
load after another: the sizes ascending in odd rounds and descending in even
ones, the kivras and the loads in turn in the order given and reversed, so
that the machine's drift and the slower first command of a
round fall on every size and every build alike. One untimed round warms
the page cache first. Printed per load and kivra: the median over the rounds
of the ms per MB at each size, and of the largest over the smallest within a
round (of the sizes from --spread-from MB on); per size, the median over the
rounds of each kivra's time over the first one's.
"""
import argparse
import os
import statistics
import subprocess
import time

LOADS = [  # name, specification, report, output (None: a new one each run)
    ("streams, new", "streams-spec", "streams-{}.rpt", None),
    ("streams, existing", "streams-spec", "streams-{}.rpt", "existing-{}"),
    ("flowsheet, new", "flowsheet-spec", "flowsheet-{}.rpt", None),
]


def run(kivra, spec, report, output):
    """Seconds of one load; a new output is removed first, untimed."""
    if output is None:
        output = "new"
        if os.path.exists("new.kvo"):
            os.remove("new.kvo")
    start = time.perf_counter()
    done = subprocess.run([kivra, "load", spec, "--report", report, "--output", output],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit(f"{kivra} load {spec} --report {report} failed: {done.returncode}")
    return seconds


def one_round(kivras, sizes, reverse):
    """(load, label, size) -> seconds of one run of each, one load after
    another, so that a load's sizes run within a few seconds of each other."""
    times = {}
    order = list(reversed(sizes)) if reverse else sizes
    builds = list(reversed(kivras)) if reverse else kivras
    loads = list(reversed(LOADS)) if reverse else LOADS
    for name, spec, report, output in loads:
        for mb in order:
            for label, kivra in builds:
                out = output.format(mb) if output else None
                times[name, label, mb] = run(kivra, spec, report.format(mb), out)
    return times


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--rounds", type=int, default=7)
    p.add_argument("--sizes", default="10 50 200")
    p.add_argument("--spread-from", type=int, default=10,
                   help="the smallest size the largest over the smallest is taken from")
    p.add_argument("work")
    p.add_argument("kivras", nargs="+", help="LABEL=PATH")
    a = p.parse_args()
    kivras = [(k.split("=", 1)[0], os.path.realpath(k.split("=", 1)[1])) for k in a.kivras]
    sizes = [int(s) for s in a.sizes.split()]
    os.chdir(a.work)
    mbs = {mb: os.path.getsize(f"streams-{mb}.rpt") / 2**20 for mb in sizes}
    mbs_flowsheet = {mb: os.path.getsize(f"flowsheet-{mb}.rpt") / 2**20 for mb in sizes}
    one_round(kivras, sizes, False)  # warm-up; makes the existing outputs
    rounds = [one_round(kivras, sizes, r % 2 == 1) for r in range(a.rounds)]
    print(f"{a.rounds} rounds, sizes {sizes}, cores {sorted(os.sched_getaffinity(0))}")
    for name, _, report, _ in LOADS:
        size_of = mbs_flowsheet if report.startswith("flowsheet") else mbs
        for label, _ in kivras:
            per = [[r[name, label, mb] / size_of[mb] * 1000 for mb in sizes] for r in rounds]
            cells = "  ".join(f"{mb} MB {statistics.median(p[i] for p in per):6.2f} ms"
                              for i, mb in enumerate(sizes))
            level = [[x for x, mb in zip(p, sizes) if mb >= a.spread_from] for p in per]
            spread = statistics.median(max(p) / min(p) for p in level)
            print(f"{name:18} {label:8} {cells}  largest/smallest {spread:.2f}")
        base = kivras[0][0]
        for label, _ in kivras[1:]:
            cells = "  ".join(
                f"{mb} MB {statistics.median(r[name, label, mb] / r[name, base, mb] for r in rounds):.3f}"
                for mb in sizes)
            print(f"{name:18} {label}/{base}  {cells}")


if __name__ == "__main__":
    main()
