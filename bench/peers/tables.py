#!/usr/bin/python3
"""Turns the measurements of run.sh into tables and puts them into the
section "Against other tools" of bench/README.md (replacing the text
between its two marker lines, or appending the section).

    tables.py WORK_DIR README SIZE_MB...

The sizes of the stream summary table reports are those of the environment's
PEERS_TABLE_SIZES (default: the SIZE_MB given that were measured).
"""
import datetime
import json
import os
import statistics
import sys

BEGIN = "<!-- peers: written by bench/peers/run.sh -->"
END = "<!-- peers: end -->"
KIVRA_NEW = "kivra, new output"
KIVRA_EXISTING = "kivra, existing output"


def rounds(work, kind, mb):
    """Per round, command name -> list of run times."""
    out = []
    n = 1
    stem = kind if mb == "x" else f"{kind}-{mb}"
    while os.path.exists(path := os.path.join(work, f"{stem}-round{n}.json")):
        with open(path) as f:
            out.append({r["command"]: r["times"] for r in json.load(f)["results"]})
        n += 1
    return out


def ratio(rs, name, base):
    """The median over rounds of the round medians' ratio."""
    return statistics.median(statistics.median(r[name]) / statistics.median(r[base]) for r in rs)


def memory(work, kind, mb):
    with open(os.path.join(work, f"{kind}-{mb}-memory.txt")) as f:
        return dict(line.rstrip("\n").split("|") for line in f if line.strip())


def table(work, kind, mb, report_name):
    rs = rounds(work, kind, mb)
    mem = memory(work, kind, mb)
    size = os.path.getsize(os.path.join(work, report_name))
    with open(os.path.join(work, f"{kind}-{mb}-output-size.txt")) as f:
        out_size = int(f.read())
    existing = KIVRA_EXISTING in rs[0]
    head = "| command | time (median) | MB/s | peak memory | / kivra, new |"
    head += " / kivra, existing |" if existing else ""
    lines = [f"{mb} MB report ({size / 2**20:.1f} MB, output object file "
             f"{out_size / 2**20:.1f} MB), {len(rs)} rounds of {len(rs[0][KIVRA_NEW])} runs:", "",
             head, "|---" * (head.count("|") - 1) + "|"]
    for name in rs[0]:
        t = statistics.median(x for r in rs for x in r[name])
        row = (f"| {name} | {t:.3f} s | {size / 2**20 / t:.0f} | "
               f"{int(mem[name]) / 1024:.0f} MB | {ratio(rs, name, KIVRA_NEW):.2f} |")
        if existing:
            row += f" {ratio(rs, name, KIVRA_EXISTING):.2f} |"
        lines.append(row)
    kivra_memory = max(int(v) for k, v in mem.items() if k.startswith("kivra,")) * 1024
    lines += ["", f"Peak memory of kivra over the size of the output object file: "
                  f"{kivra_memory / out_size:.2f}."]
    return lines


def linearity(work, sizes, table_sizes):
    """Per load, the ms per MB at each size and the largest over the
    smallest, from the rounds that ran every size side by side."""
    rs = rounds(work, "linearity", "x")
    columns = sizes + [mb for mb in table_sizes if mb not in sizes]
    lines = ["| load | " + " | ".join(f"{mb} MB" for mb in columns) + " | largest / smallest |",
             "|---" * (len(columns) + 2) + "|"]
    for load, report, load_sizes in [("streams", "streams-{}.rpt", sizes),
                                     ("flowsheet", "flowsheet-{}.rpt", sizes),
                                     ("table", "table-{}.rpt", table_sizes)]:
        for output in ["new output", "existing output"]:
            names = [f"{load} {mb} MB, {output}" for mb in load_sizes]
            if not names or names[0] not in rs[0]:
                continue
            mbs = [os.path.getsize(os.path.join(work, report.format(mb))) / 2**20
                   for mb in load_sizes]
            per = [[statistics.median(r[n]) / m * 1000 for n, m in zip(names, mbs)] for r in rs]
            med = {mb: statistics.median(p[i] for p in per) for i, mb in enumerate(load_sizes)}
            spread = statistics.median(max(p) / min(p) for p in per)
            cells = [f"{med[mb]:.2f} ms" if mb in med else "-" for mb in columns]
            lines.append(f"| {load}, {output} | " + " | ".join(cells) + f" | {spread:.2f} |")
    return lines


def section(work, sizes, table_sizes):
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    text = [BEGIN, "## Against other tools", "",
            f"Written by `make bench-peers` ({now}, {os.cpu_count()} cores, load average "
            f"{os.getloadavg()[0]:.1f} at the end). Each round is one `hyperfine` run of all the "
            "commands of a table (one warm-up each); time is the median of all runs, the ratios "
            "the median over the rounds of the ratio of the round medians. Peak memory is the "
            "maximum resident set of one run (`/usr/bin/time`). MB is 2^20 bytes.", "",
            "### Stream report", "",
            "Stream blocks (a name line, temperature, pressure, flow and enthalpy lines of three "
            "columns), a page header every seven blocks (`bench/peers/gen_streams.py`); per "
            "block the name and the first column of the four values, into one output object "
            "each (`streams-spec.json`) or one tab-separated line (`streams.awk` under gawk "
            "and mawk, `streams_re.py`, `streams.textfsm`). \"Existing output\" loads into the "
            "output file of the same load run before. `grep -c STREAM` and `wc -l` are the "
            "floor of any line reader.", ""]
    for mb in sizes:
        text += table(work, "stream", mb, f"streams-{mb}.rpt") + [""]
    text += ["### Stream summary table", "",
             "A page per table (`bench/peers/gen_table.py`): a \"STREAM ID\" line whose column "
             "labels are five stream names, then twelve rows of properties (from, to, phase, "
             "temperature, pressure, vapour fraction, flows with thousands commas, enthalpy "
             "and entropy with the exponent given by its sign, molecular weight, density) "
             "and, under a \"MOLE FRACTIONS\" line, those of ten components, left justified under "
             "the labels, a blank line ending the table. Per stream the name and eight of the rows' cells "
             "(`table.awk` under gawk and mawk, `table.textfsm`), into one output object "
             "each through a stream table search (`table-spec.json`: \"special type\" "
             "\"stream\", eight \"simple\" table search objects aimed at the stream's "
             "column by the label `_STREAM`). A stream table search reads the columns of "
             "the streams of \"stream_list\", which a generic report does not give, so the "
             "generator writes the specification with the report's streams "
             "(`table-spec-SIZE.json`); each turn of the search finds the table of the first "
             "stream left and reads all five of its columns. The TextFSM template holds five "
             "values per row (one a column) and its records are split into one a column "
             "(`run_textfsm.py --columns 5`). A baseline build is timed only when its export "
             "of these loads is byte-identical to kivra's.", ""]
    for mb in table_sizes:
        text += table(work, "table", mb, f"table-{mb}.rpt") + [""]
    text += ["### Multi-search load", "",
             "A report in the layout of `examples/flowsheet.rpt` (`bench/peers/gen_flowsheet.py`: "
             "case summary, stream blocks with composition lists over page breaks, equipment "
             "blocks), loaded with `examples/flowsheet-spec.json` (five searches).", ""]
    for mb in sizes:
        text += table(work, "flowsheet", mb, f"flowsheet-{mb}.rpt") + [""]
    text += ["### Time per MB", "",
             "The kivra loads of all sizes side by side in each round, one run of each after a "
             "warm-up, the sizes ascending in odd rounds and descending in even ones (the "
             "tables above were taken minutes apart, and the machine's speed drifts between "
             "them): the median "
             "over the rounds of each size's time per MB, and of the ratio of the largest to "
             "the smallest within a round.", ""]
    text += linearity(work, sizes, table_sizes)
    return text + [END]


def main():
    work, readme, sizes = sys.argv[1], sys.argv[2], sys.argv[3:]
    measured = [mb for mb in sizes if os.path.exists(os.path.join(work, f"table-{mb}-memory.txt"))]
    table_sizes = os.environ.get("PEERS_TABLE_SIZES", " ".join(measured)).split()
    with open(readme) as f:
        old = f.read()
    new = "\n".join(section(work, sizes, table_sizes)) + "\n"
    if BEGIN in old and END in old:
        head, rest = old.split(BEGIN, 1)
        tail = rest.split(END, 1)[1].lstrip("\n")
        text = head + new + ("\n" + tail if tail else "")
    else:
        text = old.rstrip("\n") + "\n\n" + new
    with open(readme, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
