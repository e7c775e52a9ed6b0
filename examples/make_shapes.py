#!/usr/bin/env python3
"""Writes the two-input example pairs: points of the plane in two classes,
drawn from fixed random seeds, so that running it again writes the same files.

    python3 make_shapes.py [OUTPUT_DIR]

OUTPUT_DIR defaults to the folder of this script. Only Python's standard
library is used. For each shape NAME it writes NAME-study.csv (the two
coordinates of each point) and NAME-teach.csv (its class, 0 or 1).

The classes take turns, row by row (0, 1, 0, 1, ...): training is online and
in file order, and a pass that ended on a run of one class would pull the
network towards it.

Numbers are written by Python's own formatting with six decimals, trailing
zeros left off, whatever the locale.
"""
import math
import os
import random
import sys

ROWS = 200  # points per shape, half of them in each class


def number(value):
    text = f"{value:.6f}".rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def on_ring(rng, inner, outer):
    """A point spread evenly over the area of the ring between the radii
    around the origin."""
    angle = rng.uniform(0.0, 2.0 * math.pi)
    radius = math.sqrt(rng.uniform(inner * inner, outer * outer))
    return (radius * math.cos(angle), radius * math.sin(angle))


def circle(centre):
    """Class 1 inside radius 0.2 of the centre, class 0 on the ring from 0.3
    to 0.5 around it; the gap between them leaves no point in doubt. Each
    point comes with its mirror image through the centre, two rows later."""
    def make(rng):
        outer = on_ring(rng, 0.3, 0.5)
        inner = on_ring(rng, 0.0, 0.2)
        return [((centre[0] + x * sign, centre[1] + y * sign), label)
                for sign in (1.0, -1.0) for (x, y), label in ((outer, 0), (inner, 1))]
    return make


def clusters(rng):
    """Two round Gaussian clusters with standard deviation 0.1: class 0
    around (0.25, 0.25), class 1 around (0.75, 0.75)."""
    return [((rng.gauss(0.25, 0.1), rng.gauss(0.25, 0.1)), 0),
            ((rng.gauss(0.75, 0.1), rng.gauss(0.75, 0.1)), 1)]


def xor_noisy(rng):
    """Points spread evenly over the four quarters of the unit square,
    keeping 0.05 from the lines x = 0.5 and y = 0.5; the class is 1 in the
    quarters where exactly one coordinate is above 0.5. Each point is then
    moved by Gaussian noise (standard deviation 0.05, each coordinate), so
    that a few of them end up across a line with the class of where they
    started."""
    def quarter(high_x, high_y):
        x = rng.uniform(0.55, 1.0) if high_x else rng.uniform(0.0, 0.45)
        y = rng.uniform(0.55, 1.0) if high_y else rng.uniform(0.0, 0.45)
        return (x + rng.gauss(0.0, 0.05), y + rng.gauss(0.0, 0.05))
    same = rng.random() < 0.5
    different = rng.random() < 0.5
    return [(quarter(same, same), 0), (quarter(different, not different), 1)]


def spiral(rng):
    """Two arms winding out around the origin in one turn, from radius 0.05
    to 0.45, each point moved by Gaussian noise (standard deviation 0.01).
    The class 1 arm is the class 0 arm turned half round the origin: each
    class 1 point is the class 0 point before it with both coordinates
    negated."""
    t = rng.uniform(0.0, 1.0)
    radius, angle = 0.05 + 0.4 * t, 2.0 * math.pi * t
    x = radius * math.cos(angle) + rng.gauss(0.0, 0.01)
    y = radius * math.sin(angle) + rng.gauss(0.0, 0.01)
    return [((x, y), 0), ((-x, -y), 1)]


# name, seed, maker: each call of the maker gives points of class 0 and 1 in
# turn. The two circles share their seed: circle-origin holds the points of
# circle moved by (-0.5, -0.5), its centre on the origin.
SHAPES = [
    ("circle", 11, circle((0.5, 0.5))),
    ("circle-origin", 11, circle((0.0, 0.0))),
    ("clusters", 13, clusters),
    ("xor-noisy", 14, xor_noisy),
    ("spiral", 15, spiral),
]


def main():
    if len(sys.argv) > 2:
        sys.exit(f"usage: {sys.argv[0]} [OUTPUT_DIR]")
    out_dir = sys.argv[1] if len(sys.argv) == 2 else os.path.dirname(os.path.abspath(__file__))
    for name, seed, make in SHAPES:
        rng = random.Random(seed)
        rows = []
        while len(rows) < ROWS:
            rows += make(rng)
        with open(os.path.join(out_dir, f"{name}-study.csv"), "w", newline="\n") as f:
            for (x, y), _ in rows:
                f.write(f"{number(x)},{number(y)}\n")
        with open(os.path.join(out_dir, f"{name}-teach.csv"), "w", newline="\n") as f:
            for _, label in rows:
                f.write(f"{label}\n")
        low = min(min(p) for p, _ in rows)
        high = max(max(p) for p, _ in rows)
        print(f"{name}: {len(rows)} rows, coordinates {low:.3f} to {high:.3f}")


if __name__ == "__main__":
    main()
