#!/usr/bin/python3
"""Writes a stream report of about SIZE MB (2^20 bytes) to PATH.

    gen_streams.py SIZE_MB PATH

Pages start with a form feed and a two-line page header; each page holds a
few stream blocks: a name line, then temperature, pressure, flow and
enthalpy lines of three columns (vapour, liquid, total). Flows carry
thousands commas, enthalpies the exponent given by its sign alone
(-2.345+05). The values follow from the block number, so a size always gives
the same report.
"""
import random
import sys

BLOCKS_PER_PAGE = 7


def fixed(value, decimals):
    """A value with thousands commas, as the simulator prints flows."""
    return f"{value:,.{decimals}f}"


def sign_exponent(value):
    """-234512.0 -> '-2.3451+05': the exponent letter left out."""
    mantissa, exponent = f"{value:.4E}".split("E")
    return f"{mantissa}{exponent[0]}{int(exponent[1:]):02d}"


def stream_name(n, rng):
    kind = rng.random()
    if kind < 0.7:
        return f"S{n}"
    if kind < 0.85:
        return f"FEED-{n}"
    return f"{rng.choice(['VAP', 'LIQ', 'RECY', 'PURGE'])}{n}"


def block(n, rng):
    name = stream_name(n, rng)
    t = [rng.uniform(-40.0, 450.0) for _ in range(3)]
    p = rng.uniform(80.0, 12000.0)
    f = [rng.uniform(0.5, 2.5e6) for _ in range(2)]
    h = [rng.uniform(-9.0e7, 4.0e6) for _ in range(2)]
    lines = [
        f" STREAM {name:<12} FROM B{n % 97:<6} TO B{n % 89 + 1:<6}"
        f"      VAPOR        LIQUID         TOTAL",
        f"   TEMPERATURE    C       {t[0]:14.2f}{t[1]:14.2f}{t[2]:14.2f}",
        f"   PRESSURE       KPA     {fixed(p, 2):>14}{fixed(p, 2):>14}{fixed(p, 2):>14}",
        f"   FLOW           KG/H    {fixed(f[0], 1):>14}{fixed(f[1], 1):>14}"
        f"{fixed(f[0] + f[1], 1):>14}",
        f"   ENTHALPY       KJ/H    {sign_exponent(h[0]):>14}{sign_exponent(h[1]):>14}"
        f"{sign_exponent(h[0] + h[1]):>14}",
        "",
    ]
    return "\n".join(lines) + "\n"


def page_header(page):
    return (f"\f SIMULATION OF FLOWSHEET PLANT-7                                PAGE {page:5d}\n"
            f"  STREAM SUMMARY (SI UNITS)          RUN 24-DEC-2026 18:00\n"
            "  " + "-" * 76 + "\n\n")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_streams.py SIZE_MB PATH")
    size = int(float(sys.argv[1]) * (1 << 20))
    rng = random.Random(15)
    written = 0
    n = 0
    with open(sys.argv[2], "w", encoding="ascii", newline="\n") as out:
        while written < size:
            text = page_header(n // BLOCKS_PER_PAGE + 1) if n % BLOCKS_PER_PAGE == 0 else ""
            text += block(n, rng)
            out.write(text)
            written += len(text)
            n += 1


if __name__ == "__main__":
    main()
