#!/usr/bin/env python3
"""Writes iris-study.csv and iris-teach.csv from the iris table shipped by
Debian's python3-sklearn package.

    apt-get download python3-sklearn
    dpkg-deb -x python3-sklearn_*.deb /tmp/sklearn
    python3 make_iris.py /tmp/sklearn/usr/lib/python3/dist-packages/sklearn/datasets/data/iris.csv

The source file has a header line (row count, column count, class names)
followed by 150 rows of four measurements in centimetres and a class number
0, 1 or 2. Each measurement column is scaled to 0..1 by min-max over the 150
rows; the class becomes three one-hot teacher outputs.

The source lists the 50 rows of each class in turn. Training is online and in
file order, so a whole pass ending on one class pulls the network towards it;
the rows are therefore interleaved: the first row of each class, then the
second of each, and so on (setosa, versicolor, virginica, setosa, ...). Within
a class the source order is kept.
"""
import csv
import os
import sys


def number(value):
    text = f"{value:.6f}".rstrip("0").rstrip(".")
    return text or "0"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(f"usage: {sys.argv[0]} PATH/TO/iris.csv [OUTPUT_DIR]")
    source = sys.argv[1]
    out_dir = sys.argv[2] if len(sys.argv) == 3 else os.path.dirname(os.path.abspath(__file__))

    with open(source, newline="") as f:
        rows = list(csv.reader(f))
    header, body = rows[0], [r for r in rows[1:] if r]
    count, features = int(header[0]), int(header[1])
    classes = header[2:]
    if len(body) != count or features != 4 or len(classes) != 3:
        sys.exit(f"unexpected iris table: {len(body)} rows, header {header}")

    measurements = [[float(v) for v in r[:features]] for r in body]
    labels = [int(r[features]) for r in body]
    low = [min(m[c] for m in measurements) for c in range(features)]
    high = [max(m[c] for m in measurements) for c in range(features)]

    by_class = [[i for i, label in enumerate(labels) if label == k] for k in range(len(classes))]
    if any(len(members) != len(by_class[0]) for members in by_class):
        sys.exit("classes of unequal size")
    order = [members[n] for n in range(len(by_class[0])) for members in by_class]
    measurements = [measurements[i] for i in order]
    labels = [labels[i] for i in order]

    with open(os.path.join(out_dir, "iris-study.csv"), "w", newline="\n") as f:
        for m in measurements:
            f.write(",".join(number((m[c] - low[c]) / (high[c] - low[c])) for c in range(features)) + "\n")
    with open(os.path.join(out_dir, "iris-teach.csv"), "w", newline="\n") as f:
        for label in labels:
            f.write(",".join("1" if k == label else "0" for k in range(len(classes))) + "\n")

    for c in range(features):
        print(f"column {c}: min {low[c]}, max {high[c]}")


if __name__ == "__main__":
    main()
