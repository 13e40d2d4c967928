// The byte-stream family every reader and writer works on, the forwarding
// streams and the short-string format of the stored files.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/protect.h"
#include "foundation/smart_ptr.h"

// Sizes, positions and counts are 32-bit signed throughout.
class stream_base : copy_protect____::protect {
public:
  virtual ~stream_base() = default;
  virtual const char* name() const { return name_.c_str(); }
  virtual int32_t size() const = 0;
  virtual int32_t rest() const = 0;
  virtual int32_t tell() const = 0;
  virtual void seek(int32_t position) = 0;
  virtual void skip(int32_t count) = 0;

protected:
  std::string name_;
};

class stream_in : public virtual stream_base {
public:
  // Returns the bytes read: fewer than asked at the end, 0 when nothing is left
  // or when the count is negative.
  virtual int32_t read(void* dst, int32_t count) = 0;
};

class stream_out : public virtual stream_base {
public:
  virtual int32_t write(const void* src, int32_t count) = 0;
};

// Forwards to a held stream; with none held it answers as an empty stream.
class proxy_in : public stream_in {
public:
  proxy_in() = default;
  explicit proxy_in(const smart_ptr<stream_in>& stream) : held_(stream) {}

  const char* name() const override;
  int32_t size() const override;
  int32_t rest() const override;
  int32_t tell() const override;
  void seek(int32_t position) override;
  void skip(int32_t count) override;
  int32_t read(void* dst, int32_t count) override;

  // The held stream, so another owner (a sound's source) can share it and its
  // position, or a lookup can fill it.
  smart_ptr<stream_in>& held() { return held_; }
  const smart_ptr<stream_in>& held() const { return held_; }

private:
  smart_ptr<stream_in> held_;
};

// Forwards to a held stream; with none held every operation is a logic error.
class proxy_out : public stream_out {
public:
  proxy_out() = default;
  explicit proxy_out(const smart_ptr<stream_out>& stream) : held_(stream) {}

  const char* name() const override;
  int32_t size() const override;
  int32_t rest() const override;
  int32_t tell() const override;
  void seek(int32_t position) override;
  void skip(int32_t count) override;
  int32_t write(const void* src, int32_t count) override;

  smart_ptr<stream_out>& held() { return held_; }
  const smart_ptr<stream_out>& held() const { return held_; }

private:
  smart_ptr<stream_out> held_;
};

// Short string: one length byte L (a longer text is cut to 255 bytes), then
// exactly L bytes, zero bytes included.
std::string read_string(stream_in& in);
int32_t write_string(stream_out& out, const std::string& text);

// A 32-bit little-endian number; false on a short read, leaving value as it was.
bool read_le32(stream_in& in, uint32_t& value);
int32_t write_le32(stream_out& out, uint32_t value);
