#!/usr/bin/env python3
"""Writes the seed corpus of named_sound_fuzzer: one file for every reason the
Ogg page walker gives (an empty file, MP3, WAVE and FLAC data, Ogg Opus, Ogg
FLAC, Ogg Speex and another Ogg codec, a file cut inside a page or on a page
without the last-page mark, damaged bytes between pages) and whole Vorbis
files, cut from and copied out of sound_fuzzer's seeds."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "named_sound_fuzzer")
vorbis_seeds = os.path.join(here, "corpus", "sound_fuzzer")
os.makedirs(out, exist_ok=True)


def crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else (r << 1)
        table.append(r & 0xFFFFFFFF)
    return table


TABLE = crc_table()


def ogg_crc(data):
    crc = 0
    for b in data:
        crc = ((crc << 8) ^ TABLE[((crc >> 24) ^ b) & 0xFF]) & 0xFFFFFFFF
    return crc


def page(body, flags=0x02, granule=0, serial=0x5EED, seq=0):
    segments = []
    rest = len(body)
    while rest >= 255:
        segments.append(255)
        rest -= 255
    segments.append(rest)
    head = (b"OggS" + bytes([0, flags]) + struct.pack("<qIII", granule, serial, seq, 0) +
            bytes([len(segments)]) + bytes(segments))
    crc = ogg_crc(head + body)
    return head[:22] + struct.pack("<I", crc) + head[26:] + body


def save(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def stream(first_packet):
    return page(first_packet, 0x02) + page(b"\x00" * 40, 0x04, granule=480, seq=1)


save("empty.ogg", b"")
save("mp3_id3.ogg", b"ID3\x04\x00\x00\x00\x00\x00\x0a" + b"\x00" * 10 + b"\xff\xfb\x90\x00" + b"\x00" * 60)
save("mp3_frame.ogg", b"\xff\xfb\x90\x64" + b"\x00" * 60)
save("wave.ogg", b"RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00"
     b"\x80\x3e\x00\x00\x02\x00\x10\x00data\x00\x00\x00\x00")
save("flac.ogg", b"fLaC\x80\x00\x00\x22" + b"\x00" * 34)
save("text.ogg", b"not a sound at all\n")
save("opus.ogg", stream(b"OpusHead\x01\x02\x38\x01\x80\xbb\x00\x00\x00\x00\x00"))
save("ogg_flac.ogg", stream(b"\x7fFLAC\x01\x00\x00\x01fLaC" + b"\x00" * 38))
save("speex.ogg", stream(b"Speex   1.2" + b"\x00" * 69))
save("theora.ogg", stream(b"\x80theora" + b"\x00" * 34))
save("short_first_packet.ogg", stream(b"\x01vo"))
whole = stream(b"\x01vorbis" + b"\x00" * 23)
save("page_header_cut.ogg", whole[:20])
save("segment_table_cut.ogg", whole[:27])
save("body_cut.ogg", whole[:40])
save("no_last_page_mark.ogg", page(b"\x01vorbis" + b"\x00" * 23, 0x02))
second = whole.find(b"OggS", 4)
save("damaged_between_pages.ogg", whole[:second] + b"XXXX" + whole[second + 4:])

for name in sorted(os.listdir(vorbis_seeds)):
    with open(os.path.join(vorbis_seeds, name), "rb") as f:
        data = f.read()
    save("vorbis_" + name, data)
if os.path.exists(os.path.join(vorbis_seeds, "stereo_8000_plain.ogg")):
    with open(os.path.join(vorbis_seeds, "stereo_8000_plain.ogg"), "rb") as f:
        data = f.read()
    last = data.rfind(b"OggS")
    save("vorbis_cut_in_last_page.ogg", data[:last + 100])
    save("vorbis_cut_in_headers.ogg", data[:1000])
    save("vorbis_without_last_page.ogg", data[:last])
