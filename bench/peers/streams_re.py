#!/usr/bin/python3
"""Per stream block of a stream report, the stream name and the first column
of temperature, pressure, flow and enthalpy, one tab-separated record a
block on standard output. Numbers as in streams.awk.

    streams_re.py REPORT
"""
import re
import sys

START = re.compile(r"\s*STREAM\s+(\S+)\s+FROM")
VALUE = re.compile(r"\s*(TEMPERATURE|PRESSURE|FLOW|ENTHALPY)\s+\S+\s+(\S+)")
SIGN_EXPONENT = re.compile(r"(?<=[0-9.])(?=[-+][0-9]+$)")


def number(text):
    return SIGN_EXPONENT.sub("E", text.replace(",", ""), count=1)


def main():
    out = sys.stdout
    record = {}
    name = None
    with open(sys.argv[1], encoding="latin-1") as report:
        for line in report:
            m = START.match(line)
            if m:
                name = m.group(1)
                continue
            m = VALUE.match(line)
            if not m:
                continue
            record[m.group(1)] = number(m.group(2))
            if m.group(1) == "ENTHALPY":
                out.write(f"{name}\t{record['TEMPERATURE']}\t{record['PRESSURE']}\t"
                          f"{record['FLOW']}\t{record['ENTHALPY']}\n")


if __name__ == "__main__":
    main()
