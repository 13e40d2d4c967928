#include "demo/assets/ogg_writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <vorbis/vorbisenc.h>

#include "foundation/file_stream.h"

namespace {

void append_pages(ogg_stream_state& os, std::string& out, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
    out.append(reinterpret_cast<const char*>(page.header), page.header_len);
    out.append(reinterpret_cast<const char*>(page.body), page.body_len);
  }
}

}  // namespace

void write_ogg(const std::string& path, const Pcm& pcm, const std::vector<std::string>& comments) {
  const int channels = static_cast<int>(pcm.channels.size());
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, pcm.rate, 0.4f) != 0) throw std::runtime_error("vorbis_encode_init_vbr");
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  for (const std::string& c : comments) vorbis_comment_add(&vc, c.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x7a5f);

  std::string out;
  ogg_packet header, header_comm, header_code;
  vorbis_analysis_headerout(&vd, &vc, &header, &header_comm, &header_code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &header_comm);
  ogg_stream_packetin(&os, &header_code);
  append_pages(os, out, true);

  const size_t total = pcm.Length(), block = 1024;
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    const size_t n = std::min(block, total - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (int c = 0; c < channels; ++c) std::copy_n(pcm.channels[c].begin() + done, n, buffer[c]);
      done += n;
    }
    // A count of zero marks the end of the stream.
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

  file_out file(path);
  file.write(out.data(), static_cast<int32_t>(out.size()));
}
