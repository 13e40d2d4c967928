// JPEG files made in the tests with libjpeg-turbo's own encoder, and its own
// decode of them to compare with.
#pragma once
#include <cstdio>

#include <jpeglib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// The defaults give a 17 × 9 RGB picture at quality 95. `samples` must hold at least width ×
// height × components bytes, because make_jpeg reads one full row per scanline.
struct jpeg_spec {
  int width = 17, height = 9;
  J_COLOR_SPACE color_space = JCS_RGB;  // of `samples`: JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
  std::vector<uint8_t> samples;         // width x height x components
  bool progressive = false;
  bool exif = false;  // APP1 first instead of the JFIF APP0
  bool arithmetic = false;
  int quality = 95;
};

// Encodes into a memory buffer and returns the finished file as a string. The standard error
// manager handles any library error.
inline std::string make_jpeg(const jpeg_spec& spec) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = spec.width;
  cinfo.image_height = spec.height;
  // Greyscale gives 1 component, CMYK gives 4 and anything else gives 3.
  cinfo.input_components = spec.color_space == JCS_GRAYSCALE ? 1 : spec.color_space == JCS_CMYK ? 4 : 3;
  cinfo.in_color_space = spec.color_space;
  // jpeg_set_defaults reads in_color_space, so that must be set first.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, spec.quality, TRUE);
  if (spec.progressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = spec.arithmetic;
  // With both the JFIF and the Adobe marker off, the APP1 written next is the first marker after
  // the start of the file.
  if (spec.exif) cinfo.write_JFIF_header = cinfo.write_Adobe_marker = FALSE;
  // The library accepts extra markers only after jpeg_start_compress and before the first
  // scanline.
  jpeg_start_compress(&cinfo, TRUE);
  if (spec.exif) {
    static const char exif[] = "Exif\0\0MM\0\x2a\0\0\0\x08\0\0";
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif), sizeof exif - 1);
  }
  int row = spec.width * cinfo.input_components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW line = const_cast<JSAMPROW>(spec.samples.data() + cinfo.next_scanline * row);
    jpeg_write_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The bytes are copied out before the buffer is freed. The caller owns a buffer that
  // jpeg_mem_dest allocated itself.
  std::string file(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&cinfo);
  free(out);
  return file;
}

// The library's own decode as R, G, B rows.
inline std::vector<uint8_t> decode_rgb(const std::string& file) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), file.size());
  jpeg_read_header(&cinfo, TRUE);
  // Asking for RGB output makes the library expand a greyscale file to three equal channels.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  // Using size_t keeps width × height × 3 from overflowing int.
  std::vector<uint8_t> rgb(size_t(cinfo.output_width) * cinfo.output_height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW line = rgb.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 3;
    jpeg_read_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return rgb;
}

// A colourful picture: gradients in each channel.
inline std::vector<uint8_t> gradient(int width, int height, int components) {
  std::vector<uint8_t> s(size_t(width) * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        s[(size_t(y) * width + x) * components + c] = uint8_t(x * 255 / width * (c != 1) + y * 255 / height * (c != 0));
  return s;
}

}  // namespace test
