// JPEG through libjpeg-turbo, decoded from memory as opaque B, G, R, A.
// The library's fatal errors jump back into the step that called it, which
// then raises "jpeg error: %s"; no exception crosses the library's frames.
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <vector>

#include "foundation/error.h"
#include "foundation/stream.h"
#include "graphics/image.h"
#include "graphics/image_readers.h"
#include "graphics/picture_bounds.h"

namespace {

// Huffman coding spends at least one bit per 8x8 block, 512 pixels a byte;
// arithmetic coding of a flat picture reaches some 56000. A file claiming
// more pixels than these bounds for the bytes it holds would only allocate
// for a picture that is not there; cut Huffman files keep an eighth of their
// data at least and still load.
constexpr int64_t kMaxPixelsPerByteHuffman = 4096;
constexpr int64_t kMaxPixelsPerByteArithmetic = 65536;

// What the library holds besides the picture's coefficients: rows of samples
// for the widest picture it takes, tables, Huffman state.
constexpr int64_t kLibrarySlack = int64_t{32} << 20;

int64_t round_up(int64_t value, int64_t step) { return step > 0 ? (value + step - 1) / step * step : value; }

struct jpeg_failure {
  jpeg_error_mgr manager;  // first, so the library's pointer is ours too
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool ours = false;  // the message is the engine's own, said without "jpeg error"
};

const char kCmykNotRead[] = "a CMYK JPEG, a colour model not read (read are greyscale, YCbCr and RGB JPEGs)";

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void error_exit(j_common_ptr cinfo) {
  auto* failure = reinterpret_cast<jpeg_failure*>(cinfo->err);
  failure->message[0] = 0;
  (*cinfo->err->format_message)(cinfo, failure->message);
  longjmp(failure->jump, 1);
}

void output_message(j_common_ptr) {}

[[noreturn]] void refuse(j_common_ptr cinfo, const char* message) {
  auto* failure = reinterpret_cast<jpeg_failure*>(cinfo->err);
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  failure->ours = true;
  longjmp(failure->jump, 1);
}

// The work of a scan: every block of each component in it costs the width of
// the scan's band plus 64 for the visit itself (256 scans of the DC alone
// decode about as slowly as 256 refinements of all 63 AC coefficients). A
// pass over the whole picture costs 128 a block.
int64_t scan_work(j_decompress_ptr cinfo) {
  int64_t blocks = 0;
  for (int c = 0; c < cinfo->comps_in_scan; ++c)
    blocks += int64_t{cinfo->cur_comp_info[c]->width_in_blocks} * cinfo->cur_comp_info[c]->height_in_blocks;
  const int band = cinfo->Se >= cinfo->Ss ? cinfo->Se - cinfo->Ss + 1 : 1;
  return blocks * (band + 64);
}

int64_t picture_pass(j_decompress_ptr cinfo) {
  int64_t blocks = 0;
  for (int c = 0; c < cinfo->num_components; ++c)
    blocks += int64_t{cinfo->comp_info[c].width_in_blocks} * cinfo->comp_info[c].height_in_blocks;
  return blocks * 128;
}

// The library calls this for every row of blocks it reads or writes and
// after every marker it reads up to a scan, so the scans, their work and a
// close are all seen at once.
struct scan_progress {
  jpeg_progress_mgr manager;  // first, so the library's pointer is ours too
  int counted = 0;            // scans whose work is in `work`
  int64_t work = 0;
};

// A progressive picture whose scans go past a bound: `what` more than
// `bound` `unit`.
[[noreturn]] void refuse_costly(j_decompress_ptr cinfo, const char* what, int bound, const char* unit) {
  char message[JMSG_LENGTH_MAX];
  std::snprintf(message, sizeof message,
                "picture too costly to decode: %ux%u, a progressive JPEG %s more than %d %s (read are up to %d %s)",
                cinfo->image_width, cinfo->image_height, what, bound, unit, bound, unit);
  refuse(reinterpret_cast<j_common_ptr>(cinfo), message);
}

void progress_monitor(j_common_ptr cinfo) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* progress = reinterpret_cast<scan_progress*>(cinfo->progress);
  if (decompress->input_scan_number > kMaxJpegScans) refuse_costly(decompress, "of", kMaxJpegScans, "scans");
  if (decompress->input_scan_number > progress->counted &&
      decompress->comps_in_scan > 0) {
    progress->work += scan_work(decompress) * (decompress->input_scan_number - progress->counted);
    progress->counted = decompress->input_scan_number;
    if (progress->work > kMaxJpegPasses * picture_pass(decompress))
      refuse_costly(decompress, "whose scans go over the picture", kMaxJpegPasses, "times");
  }
  if (decode_should_stop()) refuse(cinfo, kDecodeStopped);
}
void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

// Past the end the decoder is fed end-of-image markers, so a cut file ends
// like a whole one.
boolean fill_input_buffer(j_decompress_ptr cinfo) {
  cinfo->src->next_input_byte = kEndOfImage;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long n) {
  if (static_cast<unsigned long>(n) < cinfo->src->bytes_in_buffer) {
    cinfo->src->next_input_byte += n;
    cinfo->src->bytes_in_buffer -= n;
  } else {
    cinfo->src->bytes_in_buffer = 0;
  }
}

// The decompression object and its jump target; each step below calls the
// library under its own setjmp and keeps no object with a destructor.
struct jpeg_decoder {
  jpeg_decompress_struct cinfo;
  jpeg_failure failure;
  jpeg_source_mgr source;
  scan_progress progress{};
  bool created = false;

  ~jpeg_decoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  [[noreturn]] void Raise() {
    if (failure.ours) fatal_error("%s", failure.message);
    fatal_error("jpeg error: %s", failure.message);
  }

  void Create(const std::vector<uint8_t>& bytes) {
    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = error_exit;
    failure.manager.output_message = output_message;
    source.next_input_byte = bytes.data();
    source.bytes_in_buffer = bytes.size();
    source.init_source = init_source;
    source.fill_input_buffer = fill_input_buffer;
    source.skip_input_data = skip_input_data;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = term_source;
    if (setjmp(failure.jump)) Raise();
    jpeg_create_decompress(&cinfo);
    created = true;
    cinfo.src = &source;
    progress.manager.progress_monitor = progress_monitor;
    cinfo.progress = &progress.manager;
  }

  void Start(const std::vector<uint8_t>& bytes) {
    Create(bytes);
    if (setjmp(failure.jump)) Raise();
    jpeg_read_header(&cinfo, TRUE);
    RefuseUnreadColourModel();
    cinfo.out_color_space = JCS_EXT_BGRA;
    int64_t per_byte = cinfo.arith_code ? kMaxPixelsPerByteArithmetic : kMaxPixelsPerByteHuffman;
    if (int64_t{cinfo.image_width} * cinfo.image_height > (int64_t(bytes.size()) + 1) * per_byte) {
      std::snprintf(failure.message, sizeof failure.message, "image larger than the file can hold");
      Raise();
    }
    // A file padded after its end passes the test above. A progressive or
    // multi-scan file keeps the coefficients of the whole picture besides.
    const int64_t buffers = WholePictureBuffers();
    check_picture_size(cinfo.image_width, cinfo.image_height, buffers, "the decoder's buffers");
    // The library's own bound on those buffers, should the sum above miss one.
    cinfo.mem->max_memory_to_use = static_cast<long>(kMaxDecodedBytes - bytes_held_by_load() -
                                                     decoded_bytes(cinfo.image_width, cinfo.image_height) + kLibrarySlack);
    jpeg_start_decompress(&cinfo);
  }

  // The coefficient arrays the library keeps for a file of several scans: 64
  // coefficients a block, each component's blocks padded to its sampling
  // factors. None for a single-scan file, which is decoded a row at a time.
  int64_t WholePictureBuffers() {
    if (!jpeg_has_multiple_scans(&cinfo)) return 0;
    int64_t bytes = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
      const jpeg_component_info& component = cinfo.comp_info[c];
      const int64_t across = round_up(component.width_in_blocks, component.h_samp_factor);
      const int64_t down = round_up(component.height_in_blocks, component.v_samp_factor);
      bytes += across * down * DCTSIZE2 * int64_t{sizeof(JCOEF)};
    }
    return bytes;
  }

  // Whether the bytes hold the header of a CMYK picture; a header that does
  // not read is none.
  bool IsCmyk(const std::vector<uint8_t>& bytes) {
    Create(bytes);
    if (setjmp(failure.jump)) return false;
    jpeg_read_header(&cinfo, TRUE);
    return cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  }

  // The library converts only greyscale, YCbCr and RGB to B, G, R, A; print
  // shops' CMYK would fail later as a bare "unsupported conversion".
  void RefuseUnreadColourModel() {
    if (cinfo.jpeg_color_space != JCS_CMYK && cinfo.jpeg_color_space != JCS_YCCK) return;
    std::snprintf(failure.message, sizeof failure.message, "%s", kCmykNotRead);
    Raise();
  }

  // Straight into the image's rows: the library's B, G, R, A output with
  // alpha 255 is the engine's pixel, so no second pass is needed.
  void ReadRows(Image& image) {
    if (setjmp(failure.jump)) Raise();
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = image.Data() + size_t{cinfo.output_scanline} * image.Pitch();
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
  }
};

}  // namespace

namespace {

// Only the bytes after the position belong to the file.
std::vector<uint8_t> rest_of(stream_in& source) {
  int32_t rest = source.rest();
  std::vector<uint8_t> bytes(rest > 0 ? rest : 0);
  if (!bytes.empty()) source.read(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

}  // namespace

void refuse_unusual_jpeg(stream_in& source, const char* unknown_format) {
  const int32_t start = source.tell();
  const std::vector<uint8_t> bytes = rest_of(source);
  jpeg_decoder decoder;
  if (decoder.IsCmyk(bytes)) fatal_error("jpeg error: %s", kCmykNotRead);
  source.seek(start);
  fatal_error("%s", unknown_format);
}

void load_jpeg(Frames& frames, stream_in& source) {
  const std::vector<uint8_t> bytes = rest_of(source);
  jpeg_decoder decoder;
  decoder.Start(bytes);
  frames.resize(1);
  Frame& frame = frames[0];
  frame.Create(4, static_cast<int32_t>(decoder.cinfo.output_width),
               static_cast<int32_t>(decoder.cinfo.output_height));
  if (frame.Data()) decoder.ReadRows(frame);
}
