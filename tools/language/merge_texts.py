#!/usr/bin/env python3
"""Fills the empty texts of the language table from the hand-written family files.

The family files under tools/language/texts/ hold one key a line:

    Key || English || Chinese [|| Q | QZ]

"=" as the Chinese text means the same text as English, "<empty>" the empty
text. Q marks an English text that a caller quotes verbatim, QZ one whose
Chinese text is quoted too; both go into the test fixture of fixed texts.

Usage:
    merge_texts.py check   validate the family files against the table
    merge_texts.py merge   also write the texts into LanguageTable.json and
                           tools/language/texts.json

A text already present in the table is never replaced, unless an earlier run
merged it from the family files (tools/language/texts.json remembers those): a
different text in a family file is reported and the run fails.
"""

import json
import re
import sys
from collections import OrderedDict
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TEXTS_DIR = ROOT / "tools" / "language" / "texts"
STAGING = ROOT / "tools" / "language" / "texts.json"
TABLE = ROOT / "src" / "Norv.Vorerev.App" / "Foundation" / "LanguageTable.json"

PLACEHOLDER = re.compile(r"\{(?:\d+(?::[^{}]*)?|appName)\}")
HAN = r"\u3400-\u4dbf\u4e00-\u9fff"
# Half-width marks that have a full-width form in a Chinese sentence.
HALF_WIDTH_AFTER_HAN = re.compile(f"[{HAN}][,.:;!?()]")


def placeholders(text):
    return sorted(PLACEHOLDER.findall(text))


def read_family_files():
    texts = OrderedDict()
    problems = []
    for path in sorted(TEXTS_DIR.glob("*.txt")):
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split(" || ")
            where = f"{path.name}:{number}"
            if len(parts) not in (3, 4):
                problems.append(f"{where}: expected 'Key || en || zh [|| Q|QZ]'")
                continue
            key, en, zh = parts[0].strip(), parts[1], parts[2]
            mark = parts[3].strip() if len(parts) == 4 else ""
            if mark not in ("", "Q", "QZ"):
                problems.append(f"{where}: unknown mark '{mark}'")
            en = "" if en == "<empty>" else en
            zh = "" if zh == "<empty>" else (en if zh == "=" else zh)
            if key in texts:
                problems.append(f"{where}: {key} repeats")
            texts[key] = {"en": en, "zh": zh, "mark": mark, "where": where}
    return texts, problems


def check_text_pair(key, en, zh, problems, where):
    if placeholders(en) != placeholders(zh):
        problems.append(f"{where}: {key} placeholders differ: {placeholders(en)} / {placeholders(zh)}")
    if HALF_WIDTH_AFTER_HAN.search(zh):
        problems.append(f"{where}: {key} has half-width punctuation after a Han character")
    for text in (en, zh):
        if text != text.strip():
            problems.append(f"{where}: {key} has a leading or trailing blank")


def format_table(entries):
    # One entry a line, as the table is kept in the repository.
    lines = []
    for e in entries:
        inner = json.dumps(e, ensure_ascii=False, separators=(", ", ": "))[1:-1]
        lines.append("    { " + inner + " }")
    return '{\n  "entries": [\n' + ",\n".join(lines) + "\n  ]\n}\n"


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else "check"
    texts, problems = read_family_files()
    table = json.loads(TABLE.read_text(encoding="utf-8"))
    entries = table["entries"]
    by_key = {e["key"]: e for e in entries}

    # Texts merged by an earlier run may be rewritten; any other text in the table is fixed.
    merged_before = json.loads(STAGING.read_text(encoding="utf-8")) if STAGING.exists() else {}

    for key, t in texts.items():
        entry = by_key.get(key)
        if entry is None:
            problems.append(f"{t['where']}: {key} is not a key of the table")
            continue
        for lang in ("en", "zh"):
            given = entry.get(lang, "")
            ours = merged_before.get(key, {}).get(lang)
            if given and given != t[lang] and given != ours:
                problems.append(f"{t['where']}: {key} {lang} differs from the table's text {given!r}")
        check_text_pair(key, t["en"], t["zh"], problems, t["where"])

    missing = [e["key"] for e in entries
               if e["key"] not in texts and (not e.get("en") or not e.get("zh"))
               and e["key"] != "DetailsAuthRequired"]
    for key in missing:
        problems.append(f"table: {key} has no text in a family file")

    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1

    if mode == "merge":
        for e in entries:
            t = texts.get(e["key"])
            if t is None:
                continue
            e["en"] = t["en"]
            e["zh"] = t["zh"]
        TABLE.write_text(format_table(entries), encoding="utf-8")
        staging = OrderedDict((k, {"en": t["en"], "zh": t["zh"]}) for k, t in texts.items())
        STAGING.write_text(json.dumps(staging, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")
    print(f"{len(texts)} texts from the family files; {len(entries)} keys in the table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
