#!/usr/bin/env python3
"""Writes the Qt translation sources (.ts) of the program's one translation
context from its key table (translations/TAVROSTUDIO.tsv describes the
format): one file TAVROSTUDIO_<code>.ts per language, for lrelease."""

import argparse
import os
import sys
from xml.sax.saxutils import escape

CONTEXT = "TAVROSTUDIO"
# The program's language codes and the locale each file is written for
# (lrelease takes plural rules from it); from po_PO on the codes are the
# program's own, not locale names.
LANGUAGES = [
    ("en_US", "en_US"), ("zh_CN", "zh_CN"), ("zh_TW", "zh_TW"), ("ja_JP", "ja_JP"),
    ("de_DE", "de_DE"), ("fr_FR", "fr_FR"), ("es_ES", "es_ES"), ("it_IT", "it_IT"),
    ("po_PO", "pt_PT"), ("ta_TA", "th_TH"), ("va_VA", "vi_VN"), ("in_IN", "id_ID"),
    ("ml_ML", "ms_MY"), ("fi_FI", "fil_PH"),
]
CODES = {code for code, _ in LANGUAGES}
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}


class TableError(Exception):
    pass


def unescape(text, where):
    out = []
    it = iter(text)
    for ch in it:
        if ch != "\\":
            out.append(ch)
            continue
        nxt = next(it, None)
        if nxt not in ESCAPES:
            raise TableError(f"{where}: unknown escape \\{nxt or ''}")
        out.append(ESCAPES[nxt])
    return "".join(out)


def parse_text(field, where):
    if len(field) >= 2 and field.startswith('"') and field.endswith('"'):
        field = field[1:-1]
    elif field != field.strip() or not field:
        raise TableError(f"{where}: quote a text that is empty or has blanks at its ends")
    return unescape(field, where)


def read_table(path):
    rows = []
    seen = {}
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            where = f"{path}:{number}"
            fields = line.split("\t")
            if len(fields) not in (2, 3):
                raise TableError(f"{where}: expected key, text and optional left-out codes, separated by tabs")
            key = fields[0]
            if not key or key != key.strip() or any(c.isspace() for c in key):
                raise TableError(f"{where}: bad key {key!r}")
            if key in seen:
                raise TableError(f"{where}: key {key!r} already on line {seen[key]}")
            seen[key] = number
            text = parse_text(fields[1], where)
            left_out = set(fields[2].split()) if len(fields) == 3 else set()
            unknown = left_out - CODES
            if unknown:
                raise TableError(f"{where}: unknown language codes {' '.join(sorted(unknown))}")
            rows.append((key, text, left_out))
    return rows


def ts_document(rows, code, locale):
    lines = [
        '<?xml version="1.0" encoding="utf-8"?>',
        "<!DOCTYPE TS>",
        f'<TS version="2.1" language="{locale}">',
        "<context>",
        f"    <name>{CONTEXT}</name>",
    ]
    for key, text, left_out in rows:
        if code in left_out:
            continue
        lines += [
            "    <message>",
            f"        <source>{escape(key)}</source>",
            f"        <translation>{escape(text)}</translation>",
            "    </message>",
        ]
    lines += ["</context>", "</TS>", ""]
    return "\n".join(lines)


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as old:
            if old.read() == content:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as out:
        out.write(content)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("table")
    parser.add_argument("output_dir")
    args = parser.parse_args()
    try:
        rows = read_table(args.table)
    except TableError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    os.makedirs(args.output_dir, exist_ok=True)
    for code, locale in LANGUAGES:
        write_if_changed(os.path.join(args.output_dir, f"{CONTEXT}_{code}.ts"), ts_document(rows, code, locale))
    return 0


if __name__ == "__main__":
    sys.exit(main())
