#!/usr/bin/env python3
"""Writes the seed corpus of frames_load_fuzzer: small PNG, BMP and JPEG files
of the kinds the readers take (JPEGs through libjpeg-turbo's cjpeg)."""
import os
import struct
import subprocess
import sys
import zlib

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "frames_load_fuzzer")
os.makedirs(out, exist_ok=True)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, color, rows, extra=b"", after=b"", interlace=0):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, interlace)
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw))
            + after + chunk(b"IEND", b""))


def bmp(bits, width, height, rows, palette=b""):
    off = 54 + len(palette)
    data = b"".join(rows)
    return (b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off)
            + struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835,
                          len(palette) // 4, 0) + palette + data)


def save(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


save("gray1.png", png(5, 2, 1, 0, [b"\xa8", b"\x50"]))
save("gray16_trns.png", png(2, 2, 16, 0, [b"\x01\x02\x03\x04"] * 2, chunk(b"tRNS", b"\x01\x02")))
save("rgb8_offs_text.png", png(2, 1, 8, 2, [b"\x01\x02\x03\x04\x05\x06"],
                               chunk(b"oFFs", struct.pack(">iiB", -10, 20, 0)) + chunk(b"tEXt", b"Title\0x"),
                               chunk(b"zTXt", b"Note\0\0" + zlib.compress(b"after"))))
save("palette4_trns.png", png(3, 2, 4, 3, [b"\x01\x20", b"\x12\x00"],
                              chunk(b"PLTE", bytes(range(9))) + chunk(b"tRNS", b"\x10\x80")))
save("rgba16.png", png(1, 2, 16, 6, [bytes(range(8)), bytes(range(8, 16))]))
save("bmp8.bmp", bmp(8, 3, 2, [b"\x00\x01\x02\x00", b"\x02\x01\x00\x00"],
                     b"\x10\x20\x30\x00\x40\x50\x60\x00\x70\x80\x90\x00"))
save("bmp24_topdown.bmp", bmp(24, 2, -2, [b"\x01\x02\x03\x04\x05\x06\x00\x00"] * 2))
save("bmp32.bmp", bmp(32, 2, 1, [b"\x01\x02\x03\x80\x04\x05\x06\x00"]))

# Realistic JPEGs from a small gradient picture.
ppm = b"P6 16 12 255\n" + bytes((x * 16) % 256 if c != 1 else (y * 20) % 256
                                 for y in range(12) for x in range(16) for c in range(3))
for name, args in [("baseline.jpg", []), ("progressive.jpg", ["-progressive"]),
                   ("gray.jpg", ["-grayscale"]), ("restart.jpg", ["-restart", "1"])]:
    result = subprocess.run(["cjpeg", "-quality", "80"] + args, input=ppm, capture_output=True, check=True)
    save(name, result.stdout)
# An interlaced PNG with alpha through ImageMagick.
result = subprocess.run(["convert", "ppm:-", "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%",
                         "-interlace", "PNG", "-strip", "png:-"], input=ppm, capture_output=True, check=True)
save("rgba_interlaced.png", result.stdout)
sys.exit(0)
