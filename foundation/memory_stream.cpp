// memory_in and buffer_io: streams over bytes in memory (see memory_stream.h).
#include "foundation/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t clamp_to(uint32_t target, int32_t size) {
  return target <= static_cast<uint32_t>(size) ? static_cast<int32_t>(target) : size;
}

// Bytes a read of count may take from rest; a negative count takes none, so a
// count read from a damaged file never overruns the caller's buffer.
int32_t readable(int32_t count, int32_t rest) { return count <= 0 ? 0 : std::min(count, rest); }

}  // namespace

memory_stream::memory_stream(const void* data, int32_t size)
    : size_(size < 0 ? 0 : size), data_(static_cast<const uint8_t*>(data)) {}

int32_t memory_stream::rest() const { return position_ < size_ ? size_ - position_ : 0; }

void memory_stream::seek(int32_t position) {
  position_ = clamp_to(static_cast<uint32_t>(position), size_);
}

void memory_stream::skip(int32_t count) {
  position_ = clamp_to(static_cast<uint32_t>(position_) + static_cast<uint32_t>(count), size_);
}

int32_t memory_in::read(void* dst, int32_t count) {
  int32_t k = readable(count, rest());
  if (k > 0) std::memcpy(dst, data_ + position_, static_cast<size_t>(k));
  position_ += k;
  return k;
}

buffer_io::buffer_io() { bytes_.reserve(4096); }

void buffer_io::seek(int32_t position) {
  position_ = clamp_to(static_cast<uint32_t>(position), size());
}

void buffer_io::skip(int32_t count) {
  position_ = clamp_to(static_cast<uint32_t>(position_) + static_cast<uint32_t>(count), size());
}

int32_t buffer_io::read(void* dst, int32_t count) {
  int32_t k = readable(count, rest());
  if (k > 0) std::memcpy(dst, bytes_.data() + position_, static_cast<size_t>(k));
  position_ += k;
  return k;
}

int32_t buffer_io::write(const void* src, int32_t count) {
  if (count <= 0) return 0;
  // The end is computed in 64 bits: a vector past 2 GiB is no longer a stream.
  int64_t end = int64_t{position_} + count;
  if (end > INT32_MAX) fatal_error("buffer_io::write: %s", "the stream would pass 2 GiB");
  if (bytes_.size() < static_cast<size_t>(end)) bytes_.resize(static_cast<size_t>(end));
  std::memcpy(bytes_.data() + position_, src, static_cast<size_t>(count));
  position_ = static_cast<int32_t>(end);
  return count;
}
