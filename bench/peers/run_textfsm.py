#!/usr/bin/python3
"""Parses a report with a TextFSM template and writes its records as
tab-separated lines on standard output, the numbers as in streams.awk
(every field but the first).

    run_textfsm.py [--columns N] TEMPLATE REPORT

With --columns, a template record is a table of N columns whose values are
declared column by column (NAME1, ..., NAME2, ...): each is written as N
records, one a column, leaving out the columns without a name (a table of
fewer columns).
"""
import re
import sys

import textfsm

SIGN_EXPONENT = re.compile(r"(?<=[0-9.])(?=[-+][0-9]+$)")


def number(text):
    return SIGN_EXPONENT.sub("E", text.replace(",", ""), count=1)


def columns_of(records, n):
    for record in records:
        width = len(record) // n
        for c in range(n):
            column = record[c * width:(c + 1) * width]
            if column[0]:
                yield column


def main():
    args = sys.argv[1:]
    n = 0
    if args[:1] == ["--columns"]:
        n, args = int(args[1]), args[2:]
    with open(args[0]) as template:
        fsm = textfsm.TextFSM(template)
    with open(args[1], encoding="latin-1") as report:
        records = fsm.ParseText(report.read())
    if n:
        records = columns_of(records, n)
    out = sys.stdout
    for name, *values in records:
        out.write("\t".join([name] + [number(v) for v in values]) + "\n")


if __name__ == "__main__":
    main()
