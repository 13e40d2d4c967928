// The engine's pictures: Image (a shared handle to 32-bit or 8-bit pixels),
// Sprite (an image drawn at an offset, with or without its alpha), Frame (a
// sprite with a delay, a name and text properties) and Frames (what an image
// file loads into), with the loaders that pick a reader by the file's magic.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/smart_ptr.h"

class stream_in;

class Image {
public:
  // The shared pixel store; rows are top-down and never padded.
  struct I {
    Buffer buffer;
    int32_t depth = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
  };

  Image() = default;
  virtual ~Image() = default;
  Image(const Image&) = default;
  Image& operator=(const Image&) = default;

  // A zero size keeps what the image held. Sizes are checked in 64 bits: a
  // negative one, or more than 2 GiB of pixels, raises the "Buffer::Create"
  // failure and the image keeps its old store.
  void Create(int32_t depth, int32_t width, int32_t height);
  void Release();
  // Deep copies; copying an empty image empties this one.
  void Copy(const Image& other);
  void Assign(const Image& other);
  void Clear();

  uint8_t* Data();
  const uint8_t* Data() const;
  int32_t Depth() const;
  int32_t Width() const;
  int32_t Height() const;
  int32_t Pitch() const;
  int32_t Size() const;

  // The store itself, for the kernels that work in whole 64-byte blocks of it.
  const I* Store() const { return store_.get(); }
  I* Store() { return store_.get(); }

private:
  smart_ptr<I> store_;
};

class Sprite : public Image {
public:
  Sprite() = default;
  ~Sprite() override = default;
  Sprite(const Sprite&) = default;
  Sprite& operator=(const Sprite&) = default;

  bool alpha = false;
  int32_t x = 0;
  int32_t y = 0;
};

class Frame : public Sprite {
public:
  Frame() = default;
  ~Frame() override = default;
  Frame(const Frame&) = default;
  Frame& operator=(const Frame&) = default;

  int32_t delay = 0;
  std::string name;
  std::map<std::string, std::string> properties;
};

// The Sprite part is the composite picture (empty when the file has none),
// the vector part the frames in file order.
class Frames : public Sprite, public std::vector<Frame> {
public:
  Frames() = default;
  ~Frames() override = default;
  Frames(const Frames&) = default;
  Frames& operator=(const Frames&) = default;

  // Empties the set, picks the reader by the first four bytes at the stream's
  // position and reads; every failure becomes "load error: %s[%d]" with the
  // stream's name and position.
  void Load(stream_in& source);

  // The first frame whose name equals `name`, ASCII letters folded; a default
  // frame when none does. The composite is not searched.
  Frame Find(const std::string& name) const;

  int32_t width = 0;
  int32_t height = 0;
  int32_t loop_start = 0;
  int32_t loop_count = 0;
};

// The composite when it has pixels, else the first frame. The target changes
// only when the load succeeds; a file that yields neither leaves it empty.
void load_image(Image& target, stream_in& source);
// The same, also taking the chosen sprite's alpha flag and offset.
void load_sprite(Sprite& target, stream_in& source);

// Big-endian file fields.
inline uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline uint32_t swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
