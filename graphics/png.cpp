// Reading and writing PNG through libpng, with bounded allocation (see png.h).
#include "graphics/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/stream.h"
#include "graphics/image.h"
#include "graphics/picture_bounds.h"

namespace {

// Deflate codes 258 bytes in two bits at best: no file holds more image data
// than this many times its own size.
constexpr int64_t kMaxDeflateRatio = 1032;
// The library allocates a whole ancillary chunk as its header announces it,
// before reading it; no block it needs for a real file (row buffers of the
// widest image, text, palettes) comes near this.
constexpr png_alloc_size_t kMaxLibraryBlock = 32 << 20;

// A refused block is the library's "out of memory": an error for what it
// cannot do without, a warning and a skipped chunk for an ancillary one.
png_voidp malloc_fn(png_structp, png_alloc_size_t size) {
  return size <= kMaxLibraryBlock ? std::malloc(size) : nullptr;
}

void free_fn(png_structp, png_voidp block) { std::free(block); }

png_io::context* context_of(png_structp png) {
  return static_cast<png_io::context*>(png_get_error_ptr(png));
}

const char* stream_name(const png_io::context* context) {
  if (!context || !context->stream) return "-";
  try {
    return context->stream->name();
  } catch (...) {
    return "-";
  }
}

[[noreturn]] void error_fn(png_structp png, png_const_charp message) {
  png_io::context* context = context_of(png);
  if (context)
    std::snprintf(context->message, sizeof context->message, "png error: %s %s", stream_name(context),
                  message);
  png_longjmp(png, 1);
}

void warning_fn(png_structp png, png_const_charp message) {
  try {
    log_message("png warning: %s %s", stream_name(context_of(png)), message);
  } catch (...) {
  }
}

// Exceptions of the stream are kept and re-raised once the library has
// jumped back; they must not unwind through it.
void read_fn(png_structp png, png_bytep data, size_t count) {
  auto* source = static_cast<stream_in*>(png_get_io_ptr(png));
  bool short_read = false;
  try {
    if (!source) runtime_error_at("read_fn", 27);
    if (decode_should_stop()) fatal_error("%s", kDecodeStopped);
    short_read = count > INT32_MAX || source->read(data, static_cast<int32_t>(count)) !=
                                          static_cast<int32_t>(count);
  } catch (...) {
    if (png_io::context* context = context_of(png)) context->pending = std::current_exception();
  }
  png_io::context* context = context_of(png);
  if (context && context->pending) png_error(png, "stream error");
  // A cut file must not decode into whatever the buffer held.
  if (short_read) png_error(png, "Read Error");
}

void write_fn(png_structp png, png_bytep data, size_t count) {
  auto* out = static_cast<stream_out*>(png_get_io_ptr(png));
  try {
    if (!out) runtime_error_at("write_fn", 32);
    out->write(data, static_cast<int32_t>(count));
  } catch (...) {
    if (png_io::context* context = context_of(png)) context->pending = std::current_exception();
  }
  png_io::context* context = context_of(png);
  if (context && context->pending) png_error(png, "stream error");
}

void flush_fn(png_structp) {}

}  // namespace

png_io::png_io(stream_base* error_stream, png_struct_def* main, bool reading)
    : png_(main), reading_(reading) {
  if (png_) info_ = png_create_info_struct(png_);
  if (!png_ || !info_) {
    Destroy();
    fatal_error("can't create png struct");
  }
  context_.stream = error_stream;
  png_set_error_fn(png_, &context_, error_fn, warning_fn);
}

png_io::~png_io() { Destroy(); }

void png_io::Destroy() {
  if (!png_) return;
  png_infop* info = info_ ? &info_ : nullptr;
  if (reading_)
    png_destroy_read_struct(&png_, info, nullptr);
  else
    png_destroy_write_struct(&png_, info);
  png_ = nullptr;
  info_ = nullptr;
}

void png_io::Raise() {
  if (context_.pending) {
    std::exception_ptr pending = context_.pending;
    context_.pending = nullptr;
    std::rethrow_exception(pending);  // logged when it was raised
  }
  fatal_error("%s", context_.message);
}

png_in::png_in(stream_in& source)
    : png_io(&source,
             png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, nullptr, malloc_fn,
                                      free_fn),
             true),
      source_(source) {
  png_set_read_fn(png_, &source, read_fn);
}

png_in::~png_in() = default;

void png_in::SkipSignature() { png_set_sig_bytes(png_, 8); }

// Each method that calls into libpng sets its own jump target and keeps no
// object with a destructor, so the jump skips nothing.
void png_in::ReadInfo() {
  if (setjmp(png_jmpbuf(png_))) Raise();
  png_read_info(png_, info_);
}

void png_in::Prepare(uint32_t& width, uint32_t& height) {
  if (setjmp(png_jmpbuf(png_))) Raise();
  // Bits per pixel as stored, before any transformation.
  int64_t stored_bits = int64_t{png_get_bit_depth(png_, info_)} * png_get_channels(png_, info_);

  png_set_strip_16(png_);
  png_set_expand_gray_1_2_4_to_8(png_);
  png_set_palette_to_rgb(png_);
  png_set_gray_to_rgb(png_);
  png_set_tRNS_to_alpha(png_);
  png_set_add_alpha(png_, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png_);
  png_set_interlace_handling(png_);
  png_read_update_info(png_, info_);

  width = png_get_image_width(png_, info_);
  height = png_get_image_height(png_, info_);
  if (width == 0 || height == 0) return;
  // Refuse to allocate for pixels that the rest of the file cannot hold.
  int64_t stored_bytes = (int64_t{width} * height * stored_bits + 7) / 8;
  if (stored_bytes > (int64_t{source_.rest()} + 1) * kMaxDeflateRatio)
    png_error(png_, "image data larger than the file can hold");
  if (png_get_rowbytes(png_, info_) != size_t{width} * 4) png_error(png_, "unexpected pixel format");
}

void png_in::ReadRows(uint8_t** rows) {
  if (setjmp(png_jmpbuf(png_))) Raise();
  png_read_image(png_, rows);
  // The text chunks after the image data go into the same info structure.
  png_read_end(png_, info_);
}

void png_in::Read(Frame& frame) {
  uint32_t width = 0, height = 0;
  Prepare(width, height);
  if (width == 0 || height == 0) fatal_error("invalid IHDR");
  check_picture_size(width, height, decoded_before);

  frame.Create(4, static_cast<int32_t>(width), static_cast<int32_t>(height));
  std::vector<uint8_t*> rows(height);
  for (uint32_t k = 0; k < height; ++k) rows[k] = frame.Data() + size_t{k} * frame.Pitch();
  ReadRows(rows.data());

  frame.alpha = (png_get_color_type(png_, info_) & PNG_COLOR_MASK_ALPHA) != 0;
  png_int_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_oFFs(png_, info_, &x, &y, &unit) && unit == PNG_OFFSET_PIXEL) {
    frame.x = x;
    frame.y = y;
  }
  png_textp text = nullptr;
  int count = 0;
  png_get_text(png_, info_, &text, &count);
  for (int i = 0; i < count; ++i) {
    // tEXt and zTXt only: iTXt holds UTF-8, which the engine's text is not.
    if (text[i].compression > PNG_TEXT_COMPRESSION_zTXt) continue;
    frame.properties[text[i].key] = text[i].text ? text[i].text : "";
  }
}

png_out::png_out(stream_out& out)
    : png_io(&out, png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr), false) {
  png_set_write_fn(png_, &out, write_fn, flush_fn);
}

png_out::~png_out() = default;

void png_out::SetBestCompression() {
  png_set_filter(png_, 0, PNG_ALL_FILTERS);
  png_set_compression_level(png_, 9);
}

struct png_out::write_job {
  int width, height, color_type;
  int32_t x, y;
  std::vector<png_text> texts;
  std::vector<png_bytep> rows;
};

// One jump target for the whole file; everything it needs is built before.
void png_out::WriteFile(write_job& file) {
  if (setjmp(png_jmpbuf(png_))) Raise();
  png_set_bgr(png_);
  png_set_IHDR(png_, info_, file.width, file.height, 8, file.color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (file.x != 0 || file.y != 0) png_set_oFFs(png_, info_, file.x, file.y, PNG_OFFSET_PIXEL);
  if (!file.texts.empty()) png_set_text(png_, info_, file.texts.data(), static_cast<int>(file.texts.size()));
  png_write_info(png_, info_);
  png_write_image(png_, file.rows.data());
  png_write_end(png_, nullptr);
}

void png_out::Write(const Frame& frame) {
  static const int color_types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                    PNG_COLOR_TYPE_RGB_ALPHA};
  int depth = frame.Depth();
  if (depth < 1 || depth > 4) fatal_error("invalid channel");

  write_job file;
  file.width = frame.Width();
  file.height = frame.Height();
  file.color_type = color_types[depth - 1];
  file.x = frame.x;
  file.y = frame.y;
  for (const auto& [key, value] : frame.properties) {
    png_text text = {};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>(key.c_str());
    text.text = const_cast<char*>(value.c_str());
    text.text_length = value.size();
    file.texts.push_back(text);
  }
  auto* data = const_cast<uint8_t*>(frame.Data());
  for (int i = 0; i < file.height; ++i) file.rows.push_back(data + size_t(i) * frame.Pitch());

  WriteFile(file);
}

void load_png(Frames& frames, stream_in& source) {
  frames.resize(1);
  frames[0] = Frame();
  png_in png(source);
  png.ReadInfo();
  png.Read(frames[0]);
}

void save_frame_png(const Frame& frame, stream_out& out, bool best) {
  png_out png(out);
  if (best) png.SetBestCompression();
  png.Write(frame);
}

void save_image_png(const Image& image, stream_out& out, bool best) {
  Frame frame;
  static_cast<Image&>(frame) = image;
  save_frame_png(frame, out, best);
}
