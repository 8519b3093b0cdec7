#!/usr/bin/env python3
# The core of --report in a short pandas and scipy script, for the benchmark to measure beside
# it: a history read with pandas, a stand-in rating (the sum of each row's whole numbers, as
# bench/rate_card.py rates), the logit's scale fitted by Newton's method (scipy), ten folds
# fitted out of sample, the morning line's chances proportionally and by Shin's method, the
# comparisons on the same races with their paired errors, returns by rank, calibration in
# twenty groups of equal counts with Wilson's intervals. No checks of the rows.
import sys

import numpy as np
import pandas as pd
from scipy import optimize

RESULTS = {"race", "scratched", "morning_line", "finish", "win_odds"}

card = pd.read_csv(sys.argv[1], dtype=str, keep_default_na=False)
card = card[card["scratched"] != "Y"]
rating = np.zeros(len(card))
for column in card.columns:
    if column not in RESULTS:
        values = card[column]
        whole = values.str.isdigit()
        rating += np.where(whole, pd.to_numeric(values.where(whole, "0")), 0)
race = card["race"].to_numpy()
won = (card["finish"] == "1").to_numpy()


def decimal_odds(text):
    fraction = text.str.extract(r"^(\d+)[-/](\d+)$").astype(float)
    odds = 1 + fraction[0] / fraction[1]
    odds = odds.where(text.str.upper() != "EVEN", 2.0)
    return odds.where(~text.str.contains(r"\."), pd.to_numeric(text, errors="coerce")).to_numpy()


line = decimal_odds(card["morning_line"])
paid = pd.to_numeric(card["win_odds"], errors="coerce").to_numpy()

# Races in the order they first appear, each one's starters side by side.
codes, first = pd.factorize(race)
order = np.argsort(codes, kind="stable")
rating, won, line, paid, codes = rating[order], won[order], line[order], paid[order], codes[order]
starts = np.flatnonzero(np.r_[True, codes[1:] != codes[:-1]])
sizes = np.diff(np.r_[starts, len(codes)])
winners = np.add.reduceat(won.astype(int), starts)
keep = np.repeat((winners == 1) & (sizes >= 2), sizes)
rating, won, line, paid = rating[keep], won[keep], line[keep], paid[keep]
codes = codes[keep]
starts = np.flatnonzero(np.r_[True, codes[1:] != codes[:-1]])
sizes = np.diff(np.r_[starts, len(codes)])
races = len(starts)
race_of = np.repeat(np.arange(races), sizes)
fold = race_of % 10


def race_sums(scale, mask=None):
    u = scale * rating
    top = np.maximum.reduceat(u, starts)
    e = np.exp(u - top[race_of])
    total = np.add.reduceat(e, starts)
    mean = np.add.reduceat(e * rating, starts) / total
    square = np.add.reduceat(e * rating * rating, starts) / total
    loss = top + np.log(total) - np.add.reduceat(np.where(won, u, 0), starts)
    return loss, np.add.reduceat(np.where(won, rating, 0), starts) - mean, square - mean**2


def fit(mask):
    score = lambda s: race_sums(s)[1][mask].sum()
    slope = lambda s: -race_sums(s)[2][mask].sum()
    return optimize.newton(score, 0.0, fprime=slope, tol=1e-12)


everyone = np.ones(races, bool)
scale = fit(everyone)
held_out = np.empty(races)
for f in range(10):
    own = np.arange(races) % 10 == f
    held_out[own] = race_sums(fit(~own))[0][own]
default = race_sums(0.035)[0]

every_line = np.add.reduceat(np.isnan(line).astype(int), starts) == 0
pi = 1 / np.where(np.isnan(line), 2.0, line)
book = np.add.reduceat(pi, starts)
proportional = -np.log(np.add.reduceat(np.where(won, pi, 0), starts) / book)
z = np.zeros(races)
for _ in range(50):  # Shin's z for every race at once, by Newton's method
    zr, a = z[race_of], pi * pi / book[race_of]
    root = np.sqrt(zr * zr + 4 * (1 - zr) * a)
    value = np.add.reduceat((root - zr) / (2 * (1 - zr)), starts) - 1
    d_root = (zr - 2 * a) / root
    slope = np.add.reduceat(((d_root - 1) * (1 - zr) + root - zr) / (2 * (1 - zr) ** 2), starts)
    z = np.clip(z - value / slope, 0, 0.99)
zr = z[race_of]
shin = (np.sqrt(zr * zr + 4 * (1 - zr) * pi * pi / book[race_of]) - zr) / (2 * (1 - zr))
shin = -np.log(np.add.reduceat(np.where(won, shin, 0), starts))


def compare(a, b, mask):
    d = a[mask] - b[mask]
    return d.mean(), d.std(ddof=1) / np.sqrt(len(d))


print(f"scale {scale:.6g} races {races}")
for name, (a, b, mask) in {
    "held out - default": (held_out, default, everyone),
    "held out - line": (held_out, proportional, every_line),
    "Shin - line": (shin, proportional, every_line),
}.items():
    print(name, "%+.5f +- %.5f" % compare(a, b, mask))

frame = pd.DataFrame({"race": race_of, "rating": rating, "won": won, "paid": paid})
frame["rank"] = frame.groupby("race")["rating"].rank(method="min", ascending=False)
frame["back"] = np.where(frame["won"], frame.groupby("race")["paid"].transform("max"), 0)
bets = frame[frame.groupby("race")["paid"].transform("max").notna()]
print(bets.groupby("rank")["back"].agg(["count", "mean", "sem"]).assign(roi=lambda t: t["mean"] - 1))

u = scale * rating
e = np.exp(u - np.maximum.reduceat(u, starts)[race_of])
chance = e / np.add.reduceat(e, starts)[race_of]
groups = pd.qcut(chance, 20, duplicates="drop")
table = pd.DataFrame({"chance": chance, "won": won}).groupby(groups, observed=True)
n, k = table["won"].count(), table["won"].sum()
centre = (k + 1.92) / (n + 3.84)
half = 1.96 / (n + 3.84) * np.sqrt(k * (n - k) / n + 0.96)
print(pd.DataFrame({"predicted": table["chance"].mean(), "low": centre - half, "high": centre + half}))
