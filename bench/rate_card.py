#!/usr/bin/env python3
# The job of --rate in a few lines of Python, for the benchmark to measure beside it: a card read
# with the csv module, each race's entrants ranked by a stand-in rating (the sum of the row's
# whole numbers), the races written in the order they first appear.
import csv
import sys

races = {}
with open(sys.argv[1], newline="", encoding="utf-8-sig") as card:
    for row in csv.DictReader(card):
        races.setdefault(row.get("race", "1"), []).append(row)
for race, rows in races.items():
    rated = sorted(((sum(int(v) for v in row.values() if v.isdigit()), row) for row in rows),
                   key=lambda r: -r[0])
    print(f"Race {race}")
    for rank, (rating, row) in enumerate(rated, 1):
        name = next(v for k, v in row.items() if k.endswith("_name"))
        print(f"{rank:4} {name:<20} {rating:6}")
