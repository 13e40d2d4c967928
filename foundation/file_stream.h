// Files as streams. file_in and file_out forward to the file_stream they
// make; every failure raises "FIO error: %s" with the file-name part.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/stream.h"

class file_stream : public stream_in, public stream_out {
public:
  enum class Mode { Read, Write };
  // Reading shares the file with other readers; writing creates or truncates
  // it and shares it with nobody (advisory locks between our own streams).
  file_stream(const std::string& path, Mode mode);
  ~file_stream() override;

  int32_t read(void* dst, int32_t count) override;
  int32_t write(const void* src, int32_t count) override;
  // The low 32 bits of the file's length.
  int32_t size() const override;
  int32_t rest() const override;
  int32_t tell() const override;
  void seek(int32_t position) override;
  void skip(int32_t count) override;
  void set_position(uint64_t offset);
  // The whole length in 64 bits. A file removed since it was opened raises,
  // as opening it again would: a kept stream must not outlive its file.
  uint64_t length() const;
  // Fills first, then second, from offset on with one system call, without
  // moving the position; returns the bytes read, fewer at the file's end.
  size_t read_at(uint64_t offset, void* first, size_t first_size, void* second, size_t second_size);

private:
  [[noreturn]] void fail() const;
  int fd_ = -1;
};

class file_in : public proxy_in {
public:
  explicit file_in(const std::string& path);
};

class file_out : public proxy_out {
public:
  explicit file_out(const std::string& path);
};

// The one move that reaches beyond 32 bits, counted from the file's start.
void set_file_position(file_in& in, uint64_t offset);
// file_stream::length of the file under in.
uint64_t file_length(file_in& in);
// The file_stream under in, for its operations beyond a stream's.
file_stream& file_of(file_in& in);
