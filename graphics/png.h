// PNG over the engine's streams through libpng: every PNG decodes to 8-bit
// B, G, R, A; the writer picks the colour type by the image's depth.
// libpng's errors jump back into the png_in/png_out method that called it,
// which then raises "png error: %s %s"; no exception crosses libpng's frames.
#pragma once
#include <cstdint>
#include <exception>

#include "foundation/protect.h"

struct png_struct_def;
struct png_info_def;
class stream_base;
class stream_in;
class stream_out;
class Frame;
class Frames;
class Image;

class png_io : copy_protect____::protect {
protected:
  // Takes over `main` (a read structure when `reading`), creates its info
  // structure and installs the error callbacks; "can't create png struct"
  // when either structure is missing.
  png_io(stream_base* error_stream, png_struct_def* main, bool reading);
  ~png_io();

  // Raises what the library or a callback reported: the callback's own
  // exception when one was caught, else "png error: %s %s".
  [[noreturn]] void Raise();

  png_struct_def* png_ = nullptr;
  png_info_def* info_ = nullptr;

public:
  // What the callbacks share with the frame that called the library.
  struct context {
    stream_base* stream = nullptr;
    std::exception_ptr pending;
    char message[2048] = {};
  };

private:
  void Destroy();

  context context_;
  bool reading_;
};

class png_in : public png_io {
public:
  explicit png_in(stream_in& source);
  virtual ~png_in();

  // For embedded images whose stream holds no signature.
  void SkipSignature();
  void ReadInfo();
  void Read(Frame& frame);

  // What the same file decoded before this picture, for the bound on the
  // file's decoded size.
  int64_t decoded_before = 0;

private:
  void Prepare(uint32_t& width, uint32_t& height);
  void ReadRows(uint8_t** rows);

  stream_in& source_;
};

class png_out : public png_io {
public:
  explicit png_out(stream_out& out);
  virtual ~png_out();

  // All five row filters, the encoder choosing per row, and level 9.
  void SetBestCompression();
  void Write(const Frame& frame);

private:
  struct write_job;
  void WriteFile(write_job& file);
};

void load_png(Frames& frames, stream_in& source);
void save_frame_png(const Frame& frame, stream_out& out, bool best);
void save_image_png(const Image& image, stream_out& out, bool best);
