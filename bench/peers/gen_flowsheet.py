#!/usr/bin/python3
"""Writes a report of about SIZE MB (2^20 bytes) in the layout of
examples/flowsheet.rpt to PATH.

    gen_flowsheet.py SIZE_MB PATH

The report has the example's page header (a form feed, the page number, the
project line and a rule) every 60 lines, its case summary, then stream
blocks (from/to, temperature, pressure, vapour fraction, flows and a
composition list of 4 to 12 components, which runs over a page break where
the page ends), then equipment blocks of pumps, heaters and flash drums,
one for every two streams. The values follow from the block number, so a size
always gives the same report.
"""
import random
import sys

PAGE_LINES = 60
COMPONENTS = ["METHANE", "ETHANE", "PROPANE", "I-BUTANE", "N-BUTANE", "I-PENTANE",
              "N-PENTANE", "N-HEXANE", "N-HEPTANE", "N-OCTANE", "NITROGEN", "CO2"]
DESCRIPTIONS = ["RAW LIQUID FEED", "PUMP DISCHARGE", "HEATED FEED", "FLASH VAPOUR",
                "FLASH LIQUID", "RECYCLE", "PRODUCT TO STORAGE"]


class Pages:
    """Writes lines, starting a new page with its header every PAGE_LINES."""

    def __init__(self, out):
        self.out = out
        self.page = 0
        self.line = PAGE_LINES
        self.written = 0

    def write(self, text):
        self.out.write(text + "\n")
        self.written += len(text) + 1

    def put(self, text):
        if self.line >= PAGE_LINES:
            self.page += 1
            self.line = 3
            self.write(f"\f{'PROCESS SIMULATION REPORT':>50}{'PAGE':>26}{self.page:5d}")
            self.write(" PROJECT: PROPANE RECOVERY UNIT    CASE: BASE-01          RUN: 14-MAR-2024 10:42")
            self.write(" " + "-" * 78)
        self.write(text)
        self.line += 1


def fixed(value, decimals):
    return f"{value:,.{decimals}f}"


def case_summary(pages, streams, units):
    pages.write(" SIMULATION OF FLOWSHEET FILE PRU-BASE.INP                     JOB 4711")
    for text in ["", " FLOWSHEET SUMMARY",
                 f"   COMPONENTS            {len(COMPONENTS)}",
                 f"   STREAMS               {streams}",
                 f"   UNIT OPERATIONS       {units}",
                 "   THERMODYNAMIC METHOD  PENG-ROBINSON",
                 "   CONVERGENCE           ACHIEVED IN 7 ITERATIONS", "",
                 " ***** STREAM REPORT *****", ""]:
        pages.put(text)


def stream_block(pages, n, rng):
    ncomp = rng.randint(4, len(COMPONENTS))
    fractions = [rng.random() for _ in range(ncomp)]
    total = sum(fractions)
    molar = rng.uniform(1.0, 5000.0)
    lines = [f" STREAM: {'S' + str(n):<12} DESCRIPTION: {rng.choice(DESCRIPTIONS)}",
             f"   FROM: {'U-' + str(n // 2):<12} TO: {'U-' + str(n // 2 + 1)}",
             f"   TEMPERATURE         C       {rng.uniform(-40, 400):12.2f}",
             f"   PRESSURE            KPA     {fixed(rng.uniform(100, 9000), 2):>12}",
             f"   VAPOR FRACTION              {rng.random():12.4f}",
             f"   MOLAR FLOW          KMOL/H  {molar:12.3f}",
             f"   MASS FLOW           KG/H    {fixed(molar * rng.uniform(16, 90), 2):>12}",
             "   COMPONENT MOLE FRACTIONS"]
    lines += [f"     {COMPONENTS[i]:<26} {fractions[i] / total:.4f}" for i in range(ncomp)]
    lines += ["   END OF STREAM", ""]
    for text in lines:
        pages.put(text)


def equipment_block(pages, n, streams, rng):
    name = f"U-{n}"
    inlet, outlet = f"S{(2 * n) % streams}", f"S{(2 * n + 1) % streams}"
    kind = n % 3
    if kind == 0:
        lines = [f" EQUIPMENT: {name:<12} TYPE: PUMP",
                 f"   INLET STREAM         {inlet}",
                 f"   OUTLET STREAM        {outlet}",
                 f"   PRESSURE RISE        KPA    {fixed(rng.uniform(50, 3000), 2):>10}",
                 f"   EFFICIENCY                   {rng.uniform(0.5, 0.9):10.4f}",
                 f"   POWER                KW     {rng.uniform(1, 900):10.2f}"]
    elif kind == 1:
        lines = [f" EQUIPMENT: {name:<12} TYPE: HEATER",
                 f"   INLET STREAM         {inlet}",
                 f"   OUTLET STREAM        {outlet}",
                 f"   DUTY                 KW     {fixed(rng.uniform(10, 90000), 2):>10}",
                 f"   OUTLET TEMPERATURE   C      {rng.uniform(20, 400):10.2f}",
                 f"   PRESSURE DROP        KPA    {rng.uniform(5, 200):10.2f}"]
    else:
        lines = [f" EQUIPMENT: {name:<12} TYPE: FLASH",
                 f"   INLET STREAM         {inlet}",
                 f"   VAPOR STREAM         {outlet}",
                 f"   LIQUID STREAM        S{(2 * n + 2) % streams}",
                 f"   TEMPERATURE          C      {rng.uniform(-40, 300):10.2f}",
                 f"   PRESSURE             KPA    {fixed(rng.uniform(100, 9000), 2):>10}",
                 f"   DUTY                 KW     {rng.uniform(0, 500):10.2f}"]
    for text in lines + [""]:
        pages.put(text)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_flowsheet.py SIZE_MB PATH")
    size = int(float(sys.argv[1]) * (1 << 20))
    # About 870 bytes a stream and half an equipment block.
    streams = max(2, size // 870)
    units = streams // 2
    rng = random.Random(15)
    with open(sys.argv[2], "w", encoding="ascii", newline="\n") as out:
        pages = Pages(out)
        case_summary(pages, streams, units)
        for n in range(streams):
            stream_block(pages, n, rng)
        pages.put(" ***** EQUIPMENT REPORT *****")
        pages.put("")
        for n in range(units):
            equipment_block(pages, n, streams, rng)
        pages.put(" ***** END OF REPORT *****")


if __name__ == "__main__":
    main()
