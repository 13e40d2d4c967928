// The forwarding streams and the short-string format (see stream.h).
#include "foundation/stream.h"

#include <algorithm>

#include "foundation/little_endian.h"

// Each call tests held_ first, so a default-made proxy_in never reaches the smart pointer's error.
const char* proxy_in::name() const { return held_ ? held_->name() : ""; }
int32_t proxy_in::size() const { return held_ ? held_->size() : 0; }
int32_t proxy_in::rest() const { return held_ ? held_->rest() : 0; }
int32_t proxy_in::tell() const { return held_ ? held_->tell() : 0; }
void proxy_in::seek(int32_t position) {
  if (held_) held_->seek(position);
}
void proxy_in::skip(int32_t count) {
  if (held_) held_->skip(count);
}
int32_t proxy_in::read(void* dst, int32_t count) {
  return held_ ? held_->read(dst, count) : 0;
}

// The const/non-const split picks the smart pointer's error number: 99 for
// read-only access, 97 for modifying access.
const char* proxy_out::name() const { return held_->name(); }
int32_t proxy_out::size() const { return held_->size(); }
int32_t proxy_out::rest() const { return held_->rest(); }
int32_t proxy_out::tell() const { return held_->tell(); }
void proxy_out::seek(int32_t position) { held_->seek(position); }
void proxy_out::skip(int32_t count) { held_->skip(count); }
int32_t proxy_out::write(const void* src, int32_t count) { return held_->write(src, count); }

std::string read_string(stream_in& in) {
  uint8_t length = 0;
  // With no byte left the result is empty, the same as a stored length of 0.
  if (in.read(&length, 1) != 1) return std::string();
  // Bytes the stream did not deliver stay zero.
  std::string text(length, '\0');
  // The count returned is not checked: the result always has length L.
  in.read(text.data(), length);
  return text;
}

int32_t write_string(stream_out& out, const std::string& text) {
  // A 300-byte text writes 255 then its first 255 bytes; the result counts only the text bytes,
  // not the length byte.
  uint8_t length = static_cast<uint8_t>(std::min<size_t>(text.size(), 255));
  out.write(&length, 1);
  return out.write(text.data(), length);
}

bool read_le32(stream_in& in, uint32_t& value) {
  uint8_t bytes[4];
  // A short read still consumes the bytes it got; only value stays as it was.
  if (in.read(bytes, 4) != 4) return false;
  value = load_le32(bytes);
  return true;
}

int32_t write_le32(stream_out& out, uint32_t value) {
  uint8_t bytes[4];
  // Lowest byte first: 0x01020304 goes out as 04 03 02 01.
  store_le32(bytes, value);
  return out.write(bytes, 4);
}
