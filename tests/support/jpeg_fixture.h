// JPEG files made in the tests with libjpeg-turbo's own encoder, and its own
// decode of them to compare with.
#pragma once
#include <cstdio>

#include <jpeglib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct jpeg_spec {
  int width = 17, height = 9;
  J_COLOR_SPACE color_space = JCS_RGB;  // of `samples`: JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
  std::vector<uint8_t> samples;         // width x height x components
  bool progressive = false;
  bool exif = false;  // APP1 first instead of the JFIF APP0
  bool arithmetic = false;
  int quality = 95;
  // A progressive file of this many scans (0: libjpeg's default script). The
  // most a valid script of a colour picture holds is 2,090: every coefficient
  // of every component refined a bit at a time; a grey one holds 704.
  int scans = 0;
};

// Encodes the samples with libjpeg-turbo.
std::string make_jpeg(const jpeg_spec& spec);
// The library's own decode in out_space into rows pitch bytes apart.
void decode_jpeg(const std::string& file, J_COLOR_SPACE out_space, uint8_t* pixels, size_t pitch);
// The library's own decode as R, G, B rows.
std::vector<uint8_t> decode_rgb(const std::string& file);
// The file with its last scan written `times` more times over: a decoder
// warns of the repeats and decodes each.
std::string repeat_last_scan(const std::string& file, int times);
// A colourful picture: gradients in each channel.
std::vector<uint8_t> gradient(int width, int height, int components);
// A small JPEG whose frame header is made to say width x height, padded after
// its end to `size` bytes: a picture that claims far more than its file holds.
std::string claimed_jpeg(uint16_t width, uint16_t height, size_t size, bool progressive = false);

}  // namespace test
