// Streams in memory: memory_in reads a block somebody else owns, buffer_io
// reads and writes a byte vector it owns. Every position is clamped to the
// data, so neither ever touches a byte outside it.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/stream.h"

// Position logic shared by the streams over a block that is not owned.
class memory_stream : public virtual stream_base {
public:
  memory_stream(const void* data, int32_t size);
  int32_t size() const override { return size_; }
  int32_t rest() const override;
  int32_t tell() const override { return position_; }
  // Sizes and positions compare as unsigned: a negative target, or a skip
  // that would pass the start, lands at the end.
  void seek(int32_t position) override;
  void skip(int32_t count) override;
  // The block read, so a second reader can share it.
  const uint8_t* data() const { return data_; }

protected:
  int32_t size_;
  int32_t position_ = 0;
  const uint8_t* data_;
};

class memory_in : public stream_in, public memory_stream {
public:
  memory_in(const void* data, int32_t size) : memory_stream(data, size) {}
  int32_t read(void* dst, int32_t count) override;
};

class buffer_io : public stream_in, public stream_out {
public:
  buffer_io();
  int32_t size() const override { return static_cast<int32_t>(bytes_.size()); }
  int32_t rest() const override { return size() - position_; }
  int32_t tell() const override { return position_; }
  void seek(int32_t position) override;
  void skip(int32_t count) override;
  int32_t read(void* dst, int32_t count) override;
  // A negative count writes nothing and returns 0.
  int32_t write(const void* src, int32_t count) override;

  const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
  std::vector<uint8_t> bytes_;
  int32_t position_ = 0;
};
