"""Words of the text on standard input that a list of misspellings names.

Usage: misspelt_words.py CORRECTIONS < TEXT
CORRECTIONS holds lines "misspelt||right", as lintian's own list does. The
words are split as lintian splits them: at white space, without square
brackets and parentheses, a run of end punctuation dropped; words of one to
five capitals are left alone. Prints "word (right)" for each word found,
once, on one line.
"""
import re
import sys


def main() -> int:
    corrections = {}
    with open(sys.argv[1], encoding="utf-8") as listing:
        for line in listing:
            if "||" in line and not line.startswith("#"):
                wrong, right = line.rstrip("\n").split("||", 1)
                corrections[wrong] = right
    text = sys.stdin.read()
    text = re.sub(r"[][()]", "", text)
    found = []
    for word in text.split():
        word = re.sub(r"[.,;:?!]+$", "", word)
        if re.fullmatch(r"[A-Z]{1,5}", word):
            continue
        right = corrections.get(word.lower())
        if right and word[0].isupper():
            right = right[0].upper() + right[1:]
        if right and f"{word} ({right})" not in found:
            found.append(f"{word} ({right})")
    print(" ".join(found))
    return 0


if __name__ == "__main__":
    sys.exit(main())
