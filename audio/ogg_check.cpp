// A walk over the Ogg pages of a sound file that says what a damaged one is.
#include "audio/ogg_check.h"

#include <cstring>
#include <string_view>

namespace {

constexpr int32_t kPageHeader = 27;
constexpr uint8_t kEndOfStream = 0x04;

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

}  // namespace

std::string check_ogg_file(stream_in& in, int32_t start) {
  const int32_t size = in.size();
  if (size <= start) return "an empty file";
  in.seek(start);
  uint8_t header[kPageHeader + 255];
  int32_t got = in.read(header, kPageHeader);
  if (got < 4 || std::memcmp(header, "OggS", 4) != 0)
    return "not Ogg Vorbis" + foreign_data(header, got);

  int32_t pos = start;
  bool first = true;
  bool last_ended_stream = false;
  for (;;) {
    if (pos == size) break;
    in.seek(pos);
    got = in.read(header, kPageHeader);
    if (got < kPageHeader && std::memcmp(header, "OggS", static_cast<size_t>(got < 4 ? got : 4)) == 0)
      return "cut short at byte " + std::to_string(size - start);
    if (got < 4 || std::memcmp(header, "OggS", 4) != 0)
      return "damaged at byte " + std::to_string(pos - start);
    const int segments = header[26];
    if (in.read(header + kPageHeader, segments) < segments)
      return "cut short at byte " + std::to_string(size - start);
    int32_t body = 0;
    for (int i = 0; i < segments; ++i) body += header[kPageHeader + i];
    if (first) {
      char packet[8] = {};
      const int32_t n = in.read(packet, body < 8 ? body : 8);
      std::string codec = codec_of(std::string_view(packet, static_cast<size_t>(n)));
      if (!codec.empty()) return codec;
    }
    const int64_t next = int64_t{pos} + kPageHeader + segments + body;
    if (next > size) return "cut short at byte " + std::to_string(size - start);
    last_ended_stream = (header[5] & kEndOfStream) != 0;
    pos = static_cast<int32_t>(next);
    first = false;
  }
  // Every encoder marks the last page; a file that stops on a whole page
  // without the mark was cut there.
  if (!last_ended_stream) return "cut short at byte " + std::to_string(size - start);
  return "";
}
