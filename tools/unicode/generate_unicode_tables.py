#!/usr/bin/env python3
"""Writes the character property tables that common/src/unicode_properties.cpp includes.

Reads the Unicode character database files (UnicodeData.txt, SpecialCasing.txt,
DerivedCoreProperties.txt, PropList.txt) and writes a two-stage table: a block index by the
high bits of a code point, blocks of record numbers by the low bits, and the distinct records
(lower-case delta and flags: cased, case-ignorable, white space, letter or digit).
Multi-character lower-case mappings go into a short list of their own.
"""

import argparse
import pathlib
import re
import sys

MAX_CODE_POINT = 0x10FFFF

# Must match the CharacterFlag values in common/src/unicode_properties.h.
CASED = 1
CASE_IGNORABLE = 2
WHITE_SPACE = 4
LOWER_EXPANDS = 8
ALPHANUMERIC = 16

# Letters and digits: the Alphabetic property, and the numeric general categories.
NUMERIC_CATEGORIES = {"Nd", "Nl", "No"}

RANGE_LINE = re.compile(r"^([0-9A-F]+)(?:\.\.([0-9A-F]+))?\s*;\s*(\w+)")


def data_lines(path):
    """The lines of a database file without comments, split into their fields."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def unicode_version(path):
    with open(path, encoding="utf-8") as f:
        match = re.search(r"-(\d+\.\d+\.\d+)\.txt", f.readline())
    if not match:
        sys.exit(f"{path}: no version in the first line")
    return match.group(1)


def property_ranges(path, wanted):
    """Yields (first, last, property) for the properties named in `wanted`."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            match = RANGE_LINE.match(line)
            if match and match.group(3) in wanted:
                first = int(match.group(1), 16)
                last = int(match.group(2) or match.group(1), 16)
                yield first, last, match.group(3)


def lower_mappings(data_dir):
    """Maps each code point that lower-cases to something else to its full lower-case form."""
    lower = {}
    for fields in data_lines(data_dir / "UnicodeData.txt"):
        if fields[13]:
            lower[int(fields[0], 16)] = [int(fields[13], 16)]
    # Only unconditional entries apply: a fifth field names a language or context condition.
    for fields in data_lines(data_dir / "SpecialCasing.txt"):
        if len(fields) > 4 and fields[4]:
            continue
        code_point = int(fields[0], 16)
        mapping = [int(unit, 16) for unit in fields[1].split()]
        if mapping == [code_point]:
            lower.pop(code_point, None)
        else:
            lower[code_point] = mapping
    return lower


def numeric_code_points(data_dir):
    """The code points of the numeric general categories; ranges are First/Last pairs."""
    first = None
    for fields in data_lines(data_dir / "UnicodeData.txt"):
        code_point = int(fields[0], 16)
        if fields[1].endswith(", First>"):
            first = code_point
            continue
        if fields[2] in NUMERIC_CATEGORIES:
            start = first if fields[1].endswith(", Last>") else code_point
            yield from range(start, code_point + 1)
        first = None


def character_records(data_dir):
    """Returns the (lower-case delta, flags) record of every code point, and the expansions."""
    deltas = [0] * (MAX_CODE_POINT + 1)
    flags = [0] * (MAX_CODE_POINT + 1)
    expansions = {}
    for code_point, mapping in lower_mappings(data_dir).items():
        if len(mapping) == 1:
            deltas[code_point] = mapping[0] - code_point
        else:
            flags[code_point] |= LOWER_EXPANDS
            expansions[code_point] = mapping

    by_name = {
        "Cased": CASED,
        "Case_Ignorable": CASE_IGNORABLE,
        "White_Space": WHITE_SPACE,
        "Alphabetic": ALPHANUMERIC,
    }
    sources = [
        (data_dir / "DerivedCoreProperties.txt", {"Cased", "Case_Ignorable", "Alphabetic"}),
        (data_dir / "PropList.txt", {"White_Space"}),
    ]
    for path, wanted in sources:
        for first, last, name in property_ranges(path, wanted):
            for code_point in range(first, last + 1):
                flags[code_point] |= by_name[name]
    for code_point in numeric_code_points(data_dir):
        flags[code_point] |= ALPHANUMERIC
    return list(zip(deltas, flags)), expansions


def two_stage_table(values, shift):
    """Splits `values` into deduplicated blocks of 2**shift entries and an index of them."""
    size = 1 << shift
    blocks, index, block_numbers = [], [], {}
    for start in range(0, len(values), size):
        block = tuple(values[start : start + size])
        if block not in block_numbers:
            block_numbers[block] = len(blocks)
            blocks.append(block)
        index.append(block_numbers[block])
    return index, blocks


def table_bytes(index, blocks):
    return 2 * len(index) + len(blocks) * len(blocks[0])


def c_array(values, per_line=16):
    lines = []
    for start in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[start : start + per_line]) + ",")
    return "\n".join(lines)


def render(version, records, expansions):
    distinct = sorted(set(records), key=lambda r: (r != (0, 0), r))
    if len(distinct) > 256:
        sys.exit("more than 256 distinct character records: widen the record numbers")
    numbers = {record: n for n, record in enumerate(distinct)}
    record_numbers = [numbers[r] for r in records]

    shift, index, blocks = min(
        ((s, *two_stage_table(record_numbers, s)) for s in range(5, 10)),
        key=lambda t: table_bytes(t[1], t[2]),
    )
    if len(blocks) > 0xFFFF:
        sys.exit("too many blocks for 16-bit block numbers")

    out = [
        f"// Generated by tools/unicode/generate_unicode_tables.py from the Unicode {version}",
        "// character database. Do not edit.",
        "",
        f"inline constexpr unsigned kBlockShift = {shift};",
        "",
        f"inline constexpr std::uint16_t kBlockIndex[{len(index)}] = {{",
        c_array(index),
        "};",
        "",
        f"inline constexpr std::uint8_t kBlocks[{len(blocks)}][{1 << shift}] = {{",
    ]
    for block in blocks:
        out += ["  {", c_array(block), "  },"]
    out += [
        "};",
        "",
        f"inline constexpr CharacterProperties kRecords[{len(distinct)}] = {{",
    ]
    out += [f"    {{{delta}, {flags}}}," for delta, flags in distinct]
    out += [
        "};",
        "",
        f"inline constexpr LowerExpansion kLowerExpansions[{len(expansions)}] = {{",
    ]
    for code_point, mapping in sorted(expansions.items()):
        if len(mapping) > 3:
            sys.exit(f"U+{code_point:04X}: lower-case mapping longer than three characters")
        units = ", ".join(f"0x{unit:04X}" for unit in mapping)
        out.append(f"    {{0x{code_point:04X}, {len(mapping)}, {{{units}}}}},")
    out += ["};", ""]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data-dir", type=pathlib.Path, default=pathlib.Path("/usr/share/unicode"))
    parser.add_argument("--output", type=pathlib.Path, required=True)
    args = parser.parse_args()

    version = unicode_version(args.data_dir / "DerivedCoreProperties.txt")
    records, expansions = character_records(args.data_dir)
    text = render(version, records, expansions)
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
