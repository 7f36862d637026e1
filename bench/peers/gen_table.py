#!/usr/bin/python3
"""Writes a stream summary report of about SIZE MB (2^20 bytes) to PATH.

    gen_table.py SIZE_MB PATH [SPEC SPEC_OUT]

Pages start with a form feed and a two-line page header; each page holds one
stream summary table: a "STREAM ID" header line whose column labels are the
names of five streams (fewer on the last page), then a row per property
(source and destination, phase, temperature, pressure, vapour fraction,
flows with thousands commas, enthalpy and entropy in the exponent form given
by the sign alone, -2.345+05, molecular weight, density) and the mole
fractions of ten components, left justified under the labels. A blank line
ends the table. The values follow from the stream number, so a size always
gives the same report.

With SPEC and SPEC_OUT, also writes SPEC_OUT: the specification SPEC (JSON)
with a "stream_list" of every stream of the report, in report order.
"""
import json
import random
import sys

from gen_streams import fixed, sign_exponent, stream_name

STREAMS_PER_PAGE = 5
LABEL_WIDTH = 21
COLUMN_WIDTH = 13
COMPONENTS = ["HYDROGEN", "METHANE", "ETHANE", "PROPANE", "N-BUTANE", "I-BUTANE",
              "N-PENTANE", "N-HEXANE", "WATER", "CO2"]


def stream_values(n, rng):
    """The cells of one stream's column, one per row of ROWS."""
    mole = rng.uniform(0.01, 2.0e4)
    weight = rng.uniform(2.0, 120.0)
    fractions = [rng.random() for _ in COMPONENTS]
    total = sum(fractions)
    return [f"B{n % 97}", f"B{n % 89 + 1}", rng.choice(["VAPOR", "LIQUID", "MIXED"]),
            f"{rng.uniform(-40.0, 450.0):.2f}", fixed(rng.uniform(80.0, 12000.0), 2),
            f"{rng.random():.4f}", fixed(mole, 3), fixed(mole * weight, 1),
            sign_exponent(rng.uniform(-9.0e7, 4.0e6)), sign_exponent(rng.uniform(-4.0e5, 9.0e4)),
            f"{weight:.3f}", f"{rng.uniform(0.5, 990.0):.2f}"] + \
        [f"{f / total:.5f}" for f in fractions]


ROWS = ["FROM", "TO", "PHASE", "TEMPERATURE C", "PRESSURE KPA", "VAPOR FRACTION",
        "MOLE FLOW KMOL/H", "MASS FLOW KG/H", "ENTHALPY KJ/H", "ENTROPY KJ/K-H",
        "MOLECULAR WEIGHT", "DENSITY KG/M3"] + COMPONENTS


def line(label, cells):
    return (" " + f"{label:<{LABEL_WIDTH - 1}}" +
            "".join(f"{c:<{COLUMN_WIDTH}}" for c in cells)).rstrip() + "\n"


def page(number, names, columns):
    text = (f"\f SIMULATION OF FLOWSHEET PLANT-7                                PAGE {number:5d}\n"
            f"  STREAM SUMMARY (SI UNITS)          RUN 24-DEC-2026 18:00\n"
            "  " + "-" * 76 + "\n\n")
    text += line("STREAM ID", names)
    for r, label in enumerate(ROWS):
        if label == COMPONENTS[0]:
            text += line("MOLE FRACTIONS", [])
        text += line(label, [c[r] for c in columns])
    return text + "\n"


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit("usage: gen_table.py SIZE_MB PATH [SPEC SPEC_OUT]")
    size = int(float(sys.argv[1]) * (1 << 20))
    rng = random.Random(15)
    written = 0
    n = 0
    streams = []
    with open(sys.argv[2], "w", encoding="ascii", newline="\n") as out:
        while written < size:
            names, columns = [], []
            for _ in range(STREAMS_PER_PAGE):
                names.append(stream_name(n, rng))
                columns.append(stream_values(n, rng))
                n += 1
            text = page(n // STREAMS_PER_PAGE, names, columns)
            out.write(text)
            written += len(text)
            streams += names
    if len(sys.argv) == 5:
        with open(sys.argv[3]) as f:
            spec = json.load(f)
        spec["stream_list"] = {name: "" for name in streams}
        with open(sys.argv[4], "w") as f:
            json.dump(spec, f, indent=1)


if __name__ == "__main__":
    main()
