#!/usr/bin/env python3
"""Writes the ID_Start and ID_Continue ranges of DerivedCoreProperties.txt as C++ tables."""

import sys


def read_ranges(path, wanted):
    ranges = []
    with open(path, encoding="utf-8") as source:
        for line in source:
            fields = line.split("#", 1)[0].split(";")
            if len(fields) != 2 or fields[1].strip() != wanted:
                continue
            first, _, last = fields[0].strip().partition("..")
            ranges.append((int(first, 16), int(last or first, 16)))
    ranges.sort()
    merged = []
    for first, last in ranges:
        if merged and first <= merged[-1][1] + 1:
            merged[-1] = (merged[-1][0], max(merged[-1][1], last))
        else:
            merged.append((first, last))
    return merged


def table(name, ranges):
    rows = ",\n".join(f"    {{0x{a:X}, 0x{b:X}}}" for a, b in ranges)
    return f"const CodePointRange {name}[] = {{\n{rows},\n}};\n"


def main():
    properties, output = sys.argv[1], sys.argv[2]
    with open(output, "w", encoding="utf-8") as out:
        out.write("// Generated from DerivedCoreProperties.txt; do not edit.\n")
        out.write('#include "unicode_identifier_tables.h"\n\nnamespace common {\n\n')
        out.write(table("kIdStartRanges", read_ranges(properties, "ID_Start")))
        out.write("\n")
        out.write(table("kIdContinueRanges", read_ranges(properties, "ID_Continue")))
        out.write("\nconst std::size_t kIdStartRangeCount = std::size(kIdStartRanges);\n")
        out.write("const std::size_t kIdContinueRangeCount = std::size(kIdContinueRanges);\n")
        out.write("\n}  // namespace common\n")


if __name__ == "__main__":
    main()
