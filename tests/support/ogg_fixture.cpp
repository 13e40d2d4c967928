#include "tests/support/ogg_fixture.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

namespace test {

namespace {

void append_pages(ogg_stream_state& os, std::string& out, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
    out.append(reinterpret_cast<const char*>(page.header), page.header_len);
    out.append(reinterpret_cast<const char*>(page.body), page.body_len);
  }
}

size_t mem_read(void* ptr, size_t size, size_t count, void* source) {
  auto* f = static_cast<OggMemory*>(source);
  size_t n = std::min(size * count, f->data->size() - f->pos);
  std::memcpy(ptr, f->data->data() + f->pos, n);
  f->pos += n;
  return n / size;
}

int mem_seek(void* source, ogg_int64_t offset, int whence) {
  auto* f = static_cast<OggMemory*>(source);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->data->size();
  int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(f->data->size())) return -1;
  f->pos = static_cast<size_t>(target);
  return 0;
}

long mem_tell(void* source) { return static_cast<long>(static_cast<OggMemory*>(source)->pos); }

}  // namespace

int ov_open_memory(OggMemory& source, OggVorbis_File& vf) {
  return ov_open_callbacks(&source, &vf, nullptr, 0, {mem_read, mem_seek, nullptr, mem_tell});
}

std::string make_ogg(const OggSpec& spec) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, spec.channels, spec.rate, 0.3f) != 0)
    throw std::runtime_error("vorbis_encode_init_vbr");
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  for (const std::string& c : spec.comments) vorbis_comment_add(&vc, c.c_str());

  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 12345);

  std::string out;
  ogg_packet header, header_comm, header_code;
  vorbis_analysis_headerout(&vd, &vc, &header, &header_comm, &header_code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &header_comm);
  ogg_stream_packetin(&os, &header_code);
  append_pages(os, out, true);

  const int64_t block = 1024;
  int64_t done = 0;
  bool eos = false;
  while (!eos) {
    int64_t n = std::min(block, spec.samples - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (int c = 0; c < spec.channels; ++c) {
        for (int64_t i = 0; i < n; ++i) {
          double t = static_cast<double>(done + i) / spec.rate;
          double pitch = 220.0 * (c + 1) * (1.0 + t * 0.25);
          buffer[c][i] = static_cast<float>(0.5 * std::sin(2 * M_PI * pitch * t));
        }
      }
      done += n;
    }
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        append_pages(os, out, false);
        if (packet.e_o_s) eos = true;
      }
    }
  }
  append_pages(os, out, true);

  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

Decoded reference_decode(const std::string& ogg) {
  Decoded result;
  OggMemory file{&ogg};
  OggVorbis_File vf;
  if (ov_open_memory(file, vf) < 0) return result;
  result.channels = ov_info(&vf, -1)->channels;
  result.rate = ov_info(&vf, -1)->rate;
  result.samples = ov_pcm_total(&vf, -1);
  char buffer[4096];
  int section = 0;
  long n;
  while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) result.pcm.append(buffer, n);
  ov_clear(&vf);
  if (n < 0) throw std::runtime_error("reference decode failed");
  return result;
}

}  // namespace test
