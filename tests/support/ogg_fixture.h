// Ogg Vorbis files made in memory for the sound tests and benchmarks, and a
// reference decode of a file straight through libvorbisfile.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct OggVorbis_File;

namespace test {

struct OggSpec {
  int channels = 2;
  int rate = 44100;
  int64_t samples = 44100;  // per channel
  // Raw "KEY=value" comment lines, written as they stand.
  std::vector<std::string> comments;
  int serial = 12345;  // a chain's links each need their own
};

// Encodes a deterministic tone (a different pitch per channel, slowly rising
// so that no two stretches decode alike).
std::string make_ogg(const OggSpec& spec);

struct Decoded {
  int channels = 0;
  long rate = 0;
  int64_t samples = 0;  // per channel, as the decoder reports the total
  std::string pcm;      // 16-bit signed little-endian
};

// Bytes in memory as libvorbisfile's source; must outlive the file opened on it.
struct OggMemory {
  const std::string* data;
  size_t pos = 0;
};
// ov_open_callbacks over the bytes: 0 when the file opened.
int ov_open_memory(OggMemory& source, OggVorbis_File& vf);

// Where the file's last Ogg page starts: a file cut inside it keeps every
// page before it whole.
size_t last_page_start(const std::string& ogg);

// Three short mono links, the second starting inside the first's last page
// and the third cut in its headers: libvorbisfile 1.3.7 leaks some 19 KB
// each time it opens this.
std::string make_damaged_chain();

// Decodes the whole file with ov_read; an empty result when it does not open.
Decoded reference_decode(const std::string& ogg);

}  // namespace test
