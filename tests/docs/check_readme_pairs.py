#!/usr/bin/env python3
"""Each README and its Japanese version are kept in step. This compares what
the two must share, whatever the language: that each links to the other on
its first line, the outline (the number of sections at each level, and of
table rows and list items in each section), the pictures, the files linked
and the commands and data shown (code blocks, comments after a # left out).

usage: check_readme_pairs.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

PAIRS = [("README.md", "README.ja.md"), ("examples/README.md", "examples/README.ja.md")]


def outline(text):
    """What a page must share with its translation."""
    sections = []  # (level, table rows, list items) per heading
    pictures, links, blocks = [], set(), []
    in_code, block = False, []
    level, rows, items = 0, 0, 0
    for line in text.splitlines():
        if line.startswith("```"):
            if in_code:
                blocks.append("\n".join(block))
                block = []
            in_code = not in_code
            continue
        if in_code:
            block.append(re.sub(r"\s+#.*$", "", line).rstrip())
            continue
        heading = re.match(r"^(#+) ", line)
        if heading:
            sections.append((level, rows, items))
            level, rows, items = len(heading.group(1)), 0, 0
            continue
        if line.startswith("|"):
            rows += 1
        elif re.match(r"^([-*]|\d+\.) ", line):
            items += 1
        pictures += re.findall(r"!\[[^\]]*\]\(([^)]+)\)", line)
        # Links within the page name its headings, which are in its own language.
        links |= {target for target in re.findall(r"(?<!!)\[[^\]]*\]\(([^)]+)\)", line) if not target.startswith("#")}
    sections.append((level, rows, items))
    return {"sections (level, table rows, list items)": sections, "pictures": pictures,
            "linked files": links, "code blocks": blocks}


def main():
    root = Path(sys.argv[1])
    failures = 0
    for english_name, japanese_name in PAIRS:
        english = (root / english_name).read_text(encoding="utf-8")
        japanese = (root / japanese_name).read_text(encoding="utf-8")
        for text, other, name in ((english, japanese_name, english_name), (japanese, english_name, japanese_name)):
            target = Path(other).name
            if f"]({target})" not in text.splitlines()[0]:
                print(f"{name}: the first line does not link to {target}")
                failures += 1
        english_outline, japanese_outline = outline(english), outline(japanese)
        # Each page links to the other; everything else they link is the same,
        # a Japanese page linking the Japanese version of another.
        english_outline["linked files"].discard(Path(japanese_name).name)
        japanese_outline["linked files"].discard(Path(english_name).name)
        japanese_outline["linked files"] = {link.replace(".ja.md", ".md") for link in japanese_outline["linked files"]}
        for what, value in english_outline.items():
            if japanese_outline[what] != value:
                print(f"{english_name} and {japanese_name} differ in their {what}:")
                print(f"  {english_name}: {value}")
                print(f"  {japanese_name}: {japanese_outline[what]}")
                failures += 1
        print(f"{english_name} and {japanese_name}: {len(english_outline['sections (level, table rows, list items)']) - 1} sections compared")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
