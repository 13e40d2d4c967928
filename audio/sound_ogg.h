// The Ogg Vorbis decoder over libvorbisfile, reading a Sound's source through
// callbacks of our own.
#pragma once
#include <memory>
#include <string>

#include "audio/sound.h"

class SoundOGG : public SoundLoader {
public:
  // Opens the decoder on the stream, which it closes (empties) when it is
  // destroyed; the stream must outlive the decoder. A named stream (the
  // file's folder and name) that is damaged is said in the error log by name
  // and why; a nameless one raises the decoder's bare failure.
  static SoundOGG* Create(proxy_in& stream, const std::string& name = {});
  ~SoundOGG() override;

  int32_t Seek(int32_t sample) override;
  bool Read(void* buffer, int32_t bytes, bool loop) override;

  int32_t loop_start = 0;
  int32_t loop_end = 0;

private:
  // libvorbisfile's state, kept out of this header so its users do not
  // compile the library's headers.
  struct File;

  SoundOGG();
  void Open(proxy_in& stream, const std::string& name);
  bool ReadOnce(char* buffer, int32_t bytes);
  bool ReadLooping(char* buffer, int32_t bytes);

  std::unique_ptr<File> file_;
  int section_ = 0;
};
