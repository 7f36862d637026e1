#!/usr/bin/python3
"""Checks that the peers extract the same records as the kivra load.

    check_records.py EXPORT.json PARENT FIELDS NAME=RECORDS.tsv...

EXPORT.json is the JSON export of the load's output object file; its
records are the members of PARENT in order, each giving its object name and
the slots FIELDS (comma-separated). Each RECORDS.tsv holds a peer's records,
one tab-separated line of a name and the fields. Numbers are compared as
numbers, other texts as texts. Exit status 1 on the first difference.
"""
import json
import sys


def value(field):
    if isinstance(field, dict):  # a slot stored as a number
        return float(field["number"])
    try:
        return float(field)
    except ValueError:
        return field


def kivra_records(path, parent, fields):
    with open(path) as f:
        objects = json.load(f)
    return [[name] + [value(objects[name].get(slot, "")) for slot in fields]
            for name in objects[parent]]


def peer_records(path):
    with open(path) as f:
        return [[line.rstrip("\n").split("\t")[0]] + [value(v) for v in line.rstrip("\n").split("\t")[1:]]
                for line in f]


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    fields = sys.argv[3].split(",")
    expected = kivra_records(sys.argv[1], sys.argv[2], fields)
    ok = True
    for arg in sys.argv[4:]:
        name, path = arg.split("=", 1)
        got = peer_records(path)
        diff = next((i for i, (a, b) in enumerate(zip(expected, got)) if a != b), None)
        if diff is None and len(got) != len(expected):
            diff = min(len(got), len(expected))
        if diff is None:
            print(f"{name}: {len(got)} records, the same as kivra's")
            continue
        ok = False
        print(f"{name}: record {diff + 1} differs: kivra "
              f"{expected[diff] if diff < len(expected) else 'none'}, "
              f"{name} {got[diff] if diff < len(got) else 'none'}")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
