#!/usr/bin/env python3
"""Checks the generated icon files: the .ico directory, each PNG, and that the 32-pixel image
holds exactly the compiled-in window icon block. Usage: check_icon.py <icon output folder>."""

import pathlib
import struct
import sys
import unittest
import zlib

SIZES = (16, 24, 32, 48, 64, 256)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
ICON_DIR = None


def png_chunks(data):
    assert data.startswith(PNG_SIGNATURE), "no PNG signature"
    at = len(PNG_SIGNATURE)
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(kind + body) == crc, f"bad CRC in {kind}"
        yield kind, body
        at += 12 + length


def decode_png(data):
    """(width, height, rgba) of an unfiltered or filter-0 8-bit RGBA PNG, as the generator
    writes them."""
    chunks = list(png_chunks(data))
    assert chunks[0][0] == b"IHDR" and chunks[-1][0] == b"IEND"
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    assert (depth, colour, interlace) == (8, 6, 0), "not 8-bit RGBA, non-interlaced"
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    stride = width * 4
    rows = []
    for row in range(height):
        line = raw[row * (stride + 1):(row + 1) * (stride + 1)]
        assert line[0] == 0, "unexpected PNG filter"
        rows.append(line[1:])
    return width, height, b"".join(rows)


class IconFiles(unittest.TestCase):
    def test_ico_directory_lists_six_32_bit_pngs(self):
        data = (ICON_DIR / "icon.ico").read_bytes()
        reserved, kind, count = struct.unpack("<HHH", data[:6])
        self.assertEqual((reserved, kind, count), (0, 1, len(SIZES)))
        for index, size in enumerate(SIZES):
            entry = data[6 + 16 * index:6 + 16 * (index + 1)]
            width, height, colours, zero, planes, bits, length, offset = struct.unpack(
                "<BBBBHHII", entry)
            side = 0 if size == 256 else size
            self.assertEqual((width, height, colours, zero, planes, bits),
                             (side, side, 0, 0, 1, 32), f"entry {index}")
            image = data[offset:offset + length]
            self.assertEqual(len(image), length)
            self.assertEqual(image, (ICON_DIR / f"icon_{size}.png").read_bytes())
            decoded_width, decoded_height, _ = decode_png(image)
            self.assertEqual((decoded_width, decoded_height), (size, size))

    def test_every_image_is_opaque_with_black_corners(self):
        for size in SIZES:
            _, _, rgba = decode_png((ICON_DIR / f"icon_{size}.png").read_bytes())
            self.assertTrue(all(alpha == 255 for alpha in rgba[3::4]), f"size {size}")
            for x, y in ((0, 0), (size - 1, 0), (0, size - 1), (size - 1, size - 1)):
                at = (y * size + x) * 4
                self.assertEqual(rgba[at:at + 3], b"\0\0\0", f"size {size} corner {x},{y}")

    def test_32_pixel_image_is_the_window_icon_block(self):
        _, _, rgba = decode_png((ICON_DIR / "icon_32.png").read_bytes())
        self.assertEqual(rgba, (ICON_DIR / "icon_32.rgba").read_bytes())

    def test_resource_script_names_the_icon_group_32512(self):
        self.assertEqual((ICON_DIR / "icon.rc").read_text().split(), ["32512", "ICON", '"icon.ico"'])


if __name__ == "__main__":
    ICON_DIR = pathlib.Path(sys.argv.pop(1))
    unittest.main()
