#!/usr/bin/python3
"""Parses a report with a TextFSM template and writes its records as
tab-separated lines on standard output, the numbers as in streams.awk
(every field but the first).

    run_textfsm.py TEMPLATE REPORT
"""
import re
import sys

import textfsm

SIGN_EXPONENT = re.compile(r"(?<=[0-9.])(?=[-+][0-9]+$)")


def number(text):
    return SIGN_EXPONENT.sub("E", text.replace(",", ""), count=1)


def main():
    with open(sys.argv[1]) as template:
        fsm = textfsm.TextFSM(template)
    with open(sys.argv[2], encoding="latin-1") as report:
        records = fsm.ParseText(report.read())
    out = sys.stdout
    for name, *values in records:
        out.write("\t".join([name] + [number(v) for v in values]) + "\n")


if __name__ == "__main__":
    main()
