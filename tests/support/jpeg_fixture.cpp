// JPEG files made and decoded with libjpeg-turbo (see jpeg_fixture.h).
#include "tests/support/jpeg_fixture.h"

#include <cstdlib>
#include <utility>

namespace test {

namespace {

// The first `count` scans of the script that sends every coefficient of
// every component a bit at a time, from bit 10 down.
std::vector<jpeg_scan_info> many_scans(int components, int count) {
  // The first DC pass sends each coefficient shifted right by 10, and each later pass adds one bit
  // down to bit 0: 11 scans per band, so RGB gives 11 + 63 × 3 × 11 = 2,090 scans and grey gives
  // 11 + 63 × 11 = 704.
  constexpr int kTopBit = 10;
  std::vector<jpeg_scan_info> scans;
  // Each scan covers component_count consecutive components from `first`, the spectral band ss to
  // se, and successive-approximation bits ah and al.
  auto add = [&](int component_count, int first, int ss, int se, int ah, int al) {
    jpeg_scan_info scan{};
    scan.comps_in_scan = component_count;
    for (int c = 0; c < component_count; ++c) scan.component_index[c] = first + c;
    scan.Ss = ss, scan.Se = se, scan.Ah = ah, scan.Al = al;
    scans.push_back(scan);
  };
  // Only the DC scans interleave all components; each AC band gets a single-component scan per
  // component, as progressive JPEG requires of AC scans.
  add(components, 0, 0, 0, 0, kTopBit);
  for (int bit = kTopBit - 1; bit >= 0; --bit) add(components, 0, 0, 0, bit + 1, bit);
  for (int k = 1; k < 64; ++k)
    for (int c = 0; c < components; ++c) {
      add(1, c, k, k, 0, kTopBit);
      for (int bit = kTopBit - 1; bit >= 0; --bit) add(1, c, k, k, bit + 1, bit);
    }
  // A count at or above the full script keeps all of it.
  if (count < static_cast<int>(scans.size())) scans.resize(count);
  return scans;
}

}  // namespace

std::string make_jpeg(const jpeg_spec& spec) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = spec.width;
  cinfo.image_height = spec.height;
  // Grey takes 1 byte per pixel, CMYK 4 and anything else 3; samples must hold width × height ×
  // that many bytes.
  cinfo.input_components = spec.color_space == JCS_GRAYSCALE ? 1 : spec.color_space == JCS_CMYK ? 4 : 3;
  cinfo.in_color_space = spec.color_space;
  // jpeg_set_defaults needs in_color_space set first and resets quality and scan settings, so it
  // has to come before the calls below.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, spec.quality, TRUE);
  if (spec.progressive) jpeg_simple_progression(&cinfo);
  // The vector lives outside the if because cinfo.scan_info points into it until compression
  // finishes.
  std::vector<jpeg_scan_info> scans;
  if (spec.scans > 0) {
    // num_components comes from jpeg_set_defaults, for example 3 for RGB input.
    scans = many_scans(cinfo.num_components, spec.scans);
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  }
  cinfo.arith_code = spec.arithmetic;
  // With JFIF and Adobe markers off, the APP1 written after jpeg_start_compress is the first
  // marker after SOI.
  if (spec.exif) cinfo.write_JFIF_header = cinfo.write_Adobe_marker = FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  if (spec.exif) {
    static const char exif[] = "Exif\0\0MM\0\x2a\0\0\0\x08\0\0";
    // sizeof exif - 1 drops only the literal's closing terminator; the embedded zero bytes are
    // part of the payload.
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif), sizeof exif - 1);
  }
  // For example, the default 17-pixel-wide RGB picture gives rows of 51 bytes.
  int row = spec.width * cinfo.input_components;
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg takes non-const rows but only reads them.
    JSAMPROW line = const_cast<JSAMPROW>(spec.samples.data() + cinfo.next_scanline * row);
    jpeg_write_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The buffer that jpeg_mem_dest allocated belongs to the caller, so it is copied out before it
  // is freed.
  std::string file(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&cinfo);
  free(out);
  return file;
}

namespace {

// place(width, height) says where the rows go and how far apart they are.
template <typename Place>
void decode(const std::string& file, J_COLOR_SPACE out_space, Place place) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), file.size());
  // out_color_space is only a request that jpeg_start_decompress acts on, and only after it are
  // output_width and output_height known for `place`.
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = out_space;
  jpeg_start_decompress(&cinfo);
  const auto [pixels, pitch] = place(cinfo.output_width, cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW line = pixels + size_t(cinfo.output_scanline) * pitch;
    jpeg_read_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

}  // namespace

void decode_jpeg(const std::string& file, J_COLOR_SPACE out_space, uint8_t* pixels, size_t pitch) {
  // The caller's buffer must hold output_height rows of `pitch` bytes.
  decode(file, out_space, [&](size_t, size_t) { return std::pair(pixels, pitch); });
}

std::vector<uint8_t> decode_rgb(const std::string& file) {
  std::vector<uint8_t> rgb;
  decode(file, JCS_RGB, [&](size_t width, size_t height) {
    // For example, a 17 × 9 picture needs 459 bytes in rows of 51.
    rgb.resize(width * height * 3);
    return std::pair(rgb.data(), width * 3);
  });
  return rgb;
}

std::string repeat_last_scan(const std::string& file, int times) {
  // rfind finds the last SOS marker, and the last two bytes are taken as EOI; the segment between
  // them is appended `times` more times, so times 2 leaves three copies before EOI.
  const size_t sos = file.rfind("\xFF\xDA");
  const size_t eoi = file.size() - 2;
  const std::string scan = file.substr(sos, eoi - sos);
  std::string out = file.substr(0, eoi);
  out.reserve(file.size() + scan.size() * size_t(times));
  for (int i = 0; i < times; ++i) out += scan;
  return out + file.substr(eoi);
}

std::vector<uint8_t> gradient(int width, int height, int components) {
  std::vector<uint8_t> s(size_t(width) * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        s[(size_t(y) * width + x) * components + c] = uint8_t(x * 255 / width * (c != 1) + y * 255 / height * (c != 0));
  return s;
}

std::string claimed_jpeg(uint16_t width, uint16_t height, size_t size, bool progressive) {
  jpeg_spec spec;
  spec.width = 16;
  spec.height = 8;
  spec.samples = gradient(16, 8, 3);
  spec.progressive = progressive;
  std::string file = make_jpeg(spec);
  // In the SOF segment, the marker (2 bytes), the length (2) and the precision (1) come first, so
  // the big-endian height sits at +5 and +6 and the width at +7 and +8.
  const size_t sof = file.find(progressive ? "\xFF\xC2" : "\xFF\xC0");
  file[sof + 5] = char(height >> 8), file[sof + 6] = char(height);
  file[sof + 7] = char(width >> 8), file[sof + 8] = char(width);
  // Zero bytes are added only when `size` exceeds the real file; a smaller size leaves the file as
  // it is.
  if (file.size() < size) file += std::string(size - file.size(), '\0');
  return file;
}

}  // namespace test
