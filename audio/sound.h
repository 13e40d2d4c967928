// Ogg Vorbis sounds: the decoder interface, its libvorbisfile implementation
// and the Sound value that sound channels keep and playing ports copy.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/smart_ptr.h"
#include "foundation/stream.h"

// Decodes one stream to 16-bit signed little-endian PCM.
class SoundLoader {
public:
  virtual ~SoundLoader() = default;
  // Moves the decoder to a sample position (per channel).
  virtual int32_t Seek(int32_t sample) = 0;
  // Fills bytes of PCM; a looping read jumps back at the loop end. False when
  // nothing was left to decode (the buffer is then all zeros).
  virtual bool Read(void* buffer, int32_t bytes, bool loop) = 0;

  int32_t channels = 0;
  int32_t rate = 0;
  int32_t size = 0;  // PCM bytes of the whole stream
};

// A playable sound: its encoded source and a decoder made when first played.
// A copy shares the source stream (and its read position) but starts without
// a decoder.
class Sound {
public:
  Sound() = default;
  Sound(const Sound& other);
  Sound& operator=(const Sound&) = delete;
  virtual ~Sound();

  // Takes the stream as the source without decoding anything; holds
  // sound_section throughout.
  void Open(stream_in& in);
  void Close();
  // Makes the decoder; a damaged file raises here, not in Open.
  void Prepare();
  bool Read(void* buffer, int32_t bytes, bool loop);

  int32_t Channels() const;
  int32_t Rate() const;
  int32_t Size() const;

  smart_ptr<SoundLoader> loader;
  proxy_in source;
  int32_t start = 0;
  // The file's folder and name, for the error log; set by the resource
  // lookup. A copy (a port's) starts without one, so a damaged file is said
  // once, when the channel's sound is prepared.
  std::string file_name;
};
