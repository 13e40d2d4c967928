// A walk over the Ogg pages of a sound file that says what a damaged one is.
#include "audio/ogg_check.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr int32_t kPageHeader = 27;
constexpr uint8_t kStartOfStream = 0x02;
constexpr uint8_t kEndOfStream = 0x04;
constexpr int32_t kFirstPageWithin = 65536;

// Names the kind of data a file that is no Ogg stream holds, where it is
// plain from its first bytes.
std::string foreign_data(const uint8_t* head, int32_t n) {
  auto starts = [&](std::string_view magic) {
    return n >= static_cast<int32_t>(magic.size()) && std::memcmp(head, magic.data(), magic.size()) == 0;
  };
  if (starts("ID3") || (n >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0)) return " but MP3 data";
  if (starts("RIFF")) return " but WAVE data";
  if (starts("fLaC")) return " but FLAC data";
  return "";
}

// The codec of an Ogg stream, named by its first packet.
std::string codec_of(std::string_view packet) {
  if (packet.substr(0, 7) == "\x01vorbis") return "";
  if (packet.substr(0, 8) == "OpusHead") return "Ogg Opus, not Ogg Vorbis";
  if (packet.substr(0, 5) == "\x7f""FLAC") return "Ogg FLAC, not Ogg Vorbis";
  if (packet.substr(0, 8) == "Speex   ") return "Ogg Speex, not Ogg Vorbis";
  return "an Ogg stream but not Vorbis";
}

// The Ogg page checksum (CRC-32, polynomial 0x04c11db7, not reflected) over
// the page with its checksum field read as zeros.
uint32_t page_crc(const uint8_t* page, size_t n) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t byte = (i >= 22 && i < 26) ? 0 : page[i];
    crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xff];
  }
  return crc;
}

// Whether the page at `pos` of `length` bytes is whole as written.
bool page_intact(stream_in& in, int32_t pos, int32_t length) {
  std::vector<uint8_t> page(static_cast<size_t>(length));
  in.seek(pos);
  if (in.read(page.data(), length) != length) return false;
  const uint32_t stored = page[22] | uint32_t{page[23]} << 8 | uint32_t{page[24]} << 16 | uint32_t{page[25]} << 24;
  return page_crc(page.data(), page.size()) == stored;
}

// Where the next page start ("OggS", version 0) lies in [from, limit), or -1.
int32_t find_page(stream_in& in, int32_t from, int32_t limit) {
  constexpr int32_t kScan = 4096;
  uint8_t buffer[kScan];
  for (int32_t at = from; at < limit;) {
    in.seek(at);
    const int32_t want = limit - at < kScan ? limit - at : kScan;
    const int32_t got = in.read(buffer, want);
    if (got <= 0) return -1;
    for (int32_t i = 0; i + 5 <= got; ++i)
      if (std::memcmp(buffer + i, "OggS", 4) == 0 && buffer[i + 4] == 0) return at + i;
    if (got < 5) return -1;
    at += got - 4;  // a start split between two reads is found in the next
  }
  return -1;
}

}  // namespace

std::string check_ogg_file(stream_in& in, int32_t start) {
  const int32_t size = in.size();
  if (size <= start) return "an empty file";
  in.seek(start);
  uint8_t header[kPageHeader + 255];
  int32_t got = in.read(header, kPageHeader);
  // libvorbisfile skips what stands before the first page (an ID3 tag a
  // tagger put in front) within its first read of 64 KiB; so does the walk.
  int32_t pos = start;
  if (got < 4 || std::memcmp(header, "OggS", 4) != 0) {
    const int64_t limit = int64_t{start} + kFirstPageWithin;
    pos = find_page(in, start, limit < size ? static_cast<int32_t>(limit) : size);
    if (pos < 0) return "not Ogg Vorbis" + foreign_data(header, got);
  }

  bool link_start = true;  // the page at pos must begin a stream
  bool ended = false;      // the page before carried the end-of-stream mark
  int32_t last_page = pos, last_length = 0;
  for (;;) {
    if (pos == size) break;
    in.seek(pos);
    got = in.read(header, kPageHeader);
    const bool page = got >= 4 && std::memcmp(header, "OggS", 4) == 0;
    if (!page && ended) {
      // Past a stream's end: a tag (ID3v1, APE), padding, or junk before the
      // next link of a chain, all of which libvorbisfile passes over. The
      // last page must be whole, though: a link that starts inside the page
      // before it is a damaged chain.
      if (!page_intact(in, last_page, last_length)) return "damaged at byte " + std::to_string(last_page - start);
      pos = find_page(in, pos, size);
      if (pos < 0) break;
      continue;
    }
    if (got < kPageHeader && page) return "cut short at byte " + std::to_string(size - start);
    if (!page) return "damaged at byte " + std::to_string(pos - start);
    if (link_start && !(header[5] & kStartOfStream)) return "damaged at byte " + std::to_string(pos - start);
    const int segments = header[26];
    if (in.read(header + kPageHeader, segments) < segments)
      return "cut short at byte " + std::to_string(size - start);
    int32_t body = 0;
    for (int i = 0; i < segments; ++i) body += header[kPageHeader + i];
    if (link_start) {
      char packet[8] = {};
      const int32_t n = in.read(packet, body < 8 ? body : 8);
      std::string codec = codec_of(std::string_view(packet, static_cast<size_t>(n)));
      if (!codec.empty()) return codec;
    }
    const int64_t next = int64_t{pos} + kPageHeader + segments + body;
    if (next > size) return "cut short at byte " + std::to_string(size - start);
    ended = (header[5] & kEndOfStream) != 0;
    link_start = ended;
    last_page = pos;
    last_length = static_cast<int32_t>(next - pos);
    pos = static_cast<int32_t>(next);
  }
  // Every encoder marks the last page; a file that stops on a whole page
  // without the mark was cut there.
  if (!ended) return "cut short at byte " + std::to_string(size - start);
  return "";
}
