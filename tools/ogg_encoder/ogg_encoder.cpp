// Ogg Vorbis encoding through libvorbisenc (see ogg_encoder.h).
#include "tools/ogg_encoder/ogg_encoder.h"

#include <algorithm>
#include <stdexcept>

#include <vorbis/vorbisenc.h>

namespace {

// With flush every buffered packet is written, a partial page included; without it only pages that
// are full come out.
void append_pages(ogg_stream_state& os, std::string& out, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
    out.append(reinterpret_cast<const char*>(page.header), page.header_len);
    out.append(reinterpret_cast<const char*>(page.body), page.body_len);
  }
}

}  // namespace

std::string encode_ogg(const OggEncoding& format, const OggFill& fill) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, format.channels, format.rate, format.quality) != 0) {
    vorbis_info_clear(&vi);
    throw std::runtime_error("vorbis_encode_init_vbr");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  for (const std::string& c : format.comments) vorbis_comment_add(&vc, c.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, format.serial);

  std::string out;
  ogg_packet header, header_comm, header_code;
  vorbis_analysis_headerout(&vd, &vc, &header, &header_comm, &header_code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &header_comm);
  ogg_stream_packetin(&os, &header_code);
  // The three headers are flushed onto their own pages before any audio packet goes in.
  append_pages(os, out, true);

  const int64_t block = 1024;
  int64_t done = 0;
  bool eos = false;
  while (!eos) {
    // At most 1024 samples per pass: for 2500 samples the passes take 1024, 1024 and 452, then 0.
    const int n = static_cast<int>(std::min(block, format.samples - done));
    if (n > 0) {
      fill(vorbis_analysis_buffer(&vd, n), done, n);
      done += n;
    }
    // A count of zero marks the end of the stream.
    vorbis_analysis_wrote(&vd, n);
    // Each finished block goes through bitrate management, which may hold packets back; the outer
    // loop ends only once the packet marked end of stream has come out.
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
  // Pages still buffered, a partial one included, are written here.
  append_pages(os, out, true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  // The info is cleared last, after everything set up from it.
  vorbis_info_clear(&vi);
  return out;
}
