#!/usr/bin/env python3
"""Writes the seed corpus of frames_load_fuzzer: small PNG, BMP, JPEG, PSD and
MNG files of the kinds the readers take (JPEGs through libjpeg-turbo's cjpeg,
a layered PSD and an animated MNG also through ImageMagick)."""
import os
import shutil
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
# Without cjpeg (libjpeg-turbo-progs) the JPEG seeds already there stay.
for name, args in [("baseline.jpg", []), ("progressive.jpg", ["-progressive"]),
                   ("gray.jpg", ["-grayscale"]), ("restart.jpg", ["-restart", "1"])]:
    if not shutil.which("cjpeg"):
        break
    result = subprocess.run(["cjpeg", "-quality", "80"] + args, input=ppm, capture_output=True, check=True)
    save(name, result.stdout)
# An interlaced PNG with alpha through ImageMagick.
result = subprocess.run(["convert", "ppm:-", "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%",
                         "-interlace", "PNG", "-strip", "png:-"], input=ppm, capture_output=True, check=True)
save("rgba_interlaced.png", result.stdout)


# PSD: header, colour table, resources, layer section, merged image.
def psd(channels, width, height, mode, merged, layers=b"", color=b""):
    return (b"8BPS" + struct.pack(">H6xHIIHH", 1, channels, height, width, 8, mode)
            + struct.pack(">I", len(color)) + color + struct.pack(">I", 0)
            + struct.pack(">I", len(layers)) + layers + merged)


def psd_record(top, left, bottom, right, channels, name, key=b"norm", flags=0, blocks=b""):
    rec = struct.pack(">iiiiH", top, left, bottom, right, len(channels))
    rec += b"".join(struct.pack(">hI", cid, len(data)) for cid, data in channels)
    rec += b"8BIM" + key + bytes([200, 0, flags, 0])
    pascal = bytes([len(name)]) + name
    pascal += b"\0" * (3 - len(name) % 4)
    extra = struct.pack(">II", 0, 0) + pascal + blocks
    return rec + struct.pack(">I", len(extra)) + extra


def psd_layers(records):
    info = struct.pack(">h", -len(records)) + b"".join(psd_record(*r[:6], **r[6]) for r in records)
    info += b"".join(data for r in records for _, data in r[4])
    return struct.pack(">I", len(info)) + info + struct.pack(">I", 0)


def packbits(rows):
    packed = [bytes([len(r) - 1]) + r for r in rows]
    return struct.pack(">H", 1) + b"".join(struct.pack(">H", len(p)) for p in packed) + b"".join(packed)


def luni(name):
    data = struct.pack(">I", len(name)) + name.encode("utf-16-be")
    return b"8BIM" + b"luni" + struct.pack(">I", len(data)) + data


raw = lambda plane: b"\0\0" + plane
save("rgb_nolayers.psd", psd(3, 2, 2, 3, raw(bytes(range(12)))))
layers = psd_layers([
    (0, 0, 2, 3, [(-1, packbits([b"\x10\x20\x30", b"\x40\x50\x60"])), (0, raw(b"abcdef")),
                  (1, raw(b"ghijkl")), (2, packbits([b"mno", b"pqr"]))], b"base", {}),
    (1, 1, 3, 2, [(0, raw(b"xy")), (-2, raw(b"zz"))], b"ascii", {"key": b"mul ", "blocks": luni("\u8d64")}),
    (0, 0, 0, 0, [(0, raw(b""))], b"</Layer group>", {"key": b"pass", "flags": 0x18}),
])
save("rgb_layers_rle.psd", psd(3, 3, 2, 3, packbits([b"abc", b"def"] * 3), layers))
save("gray_alpha.psd", psd(2, 2, 1, 1, raw(b"\x10\x20\xff\x00")))
table = bytes(range(256)) + bytes(255 - i for i in range(256)) + bytes(256)
save("indexed.psd", psd(1, 2, 2, 2, raw(b"\x00\x01\x02\xff"), color=table))
result = subprocess.run(["convert", "-size", "24x16", "xc:skyblue", "(", "-size", "8x6", "xc:red", "-set", "label",
                         "red", "-repage", "+3+2", ")", "(", "-size", "10x5", "xc:rgba(0,255,0,0.5)", "-set",
                         "label", "half", "-repage", "+12+9", ")", "-depth", "8", "-compress", "RLE", "psd:-"],
                        capture_output=True, check=True)
save("magick_layers.psd", result.stdout)


# MNG: chunks with embedded PNG streams (no PNG signature).
def embedded(width, height, depth, color, rows, extra=b""):
    return png(width, height, depth, color, rows, extra)[8:]


mhdr = chunk(b"MHDR", struct.pack(">IIIIIII", 4, 3, 100, 0, 0, 0, 3))
gray = embedded(2, 1, 8, 0, [b"\x10\x20"], chunk(b"tEXt", b"Title\0idle"))
indexed_empty_plte = embedded(2, 1, 2, 3, [b"\x30"], chunk(b"PLTE", b""))
mng = (b"\x8aMNG\r\n\x1a\n" + mhdr + chunk(b"TERM", struct.pack(">BBII", 3, 0, 0, 5))
       + chunk(b"PLTE", bytes(range(30))) + chunk(b"tRNS", b"\x80\x40")
       + chunk(b"FRAM", b"\x01walk\x00\x02\x00\x00\x00" + struct.pack(">I", 5)) + gray
       + chunk(b"DEFI", struct.pack(">HBBii", 3, 1, 0, 10, 20)) + indexed_empty_plte
       + chunk(b"MOVE", struct.pack(">HHBii", 3, 3, 1, 1, 1)) + chunk(b"SHOW", struct.pack(">HH", 1, 9))
       + chunk(b"FRAM", b"\x01") + chunk(b"SHOW", b"") + chunk(b"MEND", b""))
save("objects.mng", mng)
result = subprocess.run(["convert", "-size", "8x8", "-delay", "10", "xc:red", "-delay", "30", "xc:blue", "-delay",
                         "10", "-page", "+2+2", "-size", "4x4", "xc:green", "-loop", "3", "mng:-"],
                        capture_output=True, check=True)
save("magick_anim.mng", result.stdout)

# Rows of 16385 pixels, longer than a screen: they load; and headers past the
# bound on what a load holds (256 MiB), which every reader refuses before
# decoding, in files far smaller.
save("past_bound.png", png(16385, 1, 8, 0, [bytes(16385)]))
save("past_bound.bmp", bmp(24, 16385, 1, []))
save("past_bound.psd", psd(3, 16385, 1, 3, raw(b"")))
save("past_bound.mng", b"\x8aMNG\r\n\x1a\n" + mhdr + embedded(16385, 1, 8, 0, [bytes(16385)]) + chunk(b"MEND", b""))
# Two one-bit pictures of 128 MiB each: the second passes the bound.
half = embedded(8192, 4097, 1, 0, [bytes(1024)] * 4097)
save("past_bound_total.mng", b"\x8aMNG\r\n\x1a\n" + mhdr + half + half + chunk(b"MEND", b""))
# The baseline JPEG claiming a row of 16385.
with open(os.path.join(out, "baseline.jpg"), "rb") as f:
    jpeg = bytearray(f.read())
sof = jpeg.find(b"\xff\xc0")
jpeg[sof + 5:sof + 9] = struct.pack(">HH", 12, 16385)
save("past_bound.jpg", bytes(jpeg))
# The progressive JPEG claiming 8192 x 8192: its pixels fit, with the
# coefficients its scans keep they do not.
with open(os.path.join(out, "progressive.jpg"), "rb") as f:
    jpeg = bytearray(f.read())
sof = jpeg.find(b"\xff\xc2")
jpeg[sof + 5:sof + 9] = struct.pack(">HH", 8192, 8192)
save("past_bound_progressive.jpg", bytes(jpeg) + bytes(20 * 1024 - len(jpeg)))
# A damaged first picture (its IDAT fails the CRC) before one that passes the
# bound with it: refused by the chunk headers before either is decoded.
damaged = bytearray(embedded(8, 8, 8, 0, [bytes(8)] * 8))
damaged[damaged.find(b"IDAT") + 6] ^= 0x55
full = embedded(8192, 8192, 1, 0, [bytes(1024)] * 8192)
save("past_bound_later.mng", b"\x8aMNG\r\n\x1a\n" + mhdr + bytes(damaged) + full + chunk(b"MEND", b""))
sys.exit(0)
