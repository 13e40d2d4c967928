// Sound: the source of a playable sound and its decoder, made on first play.
#include "audio/sound.h"

#include "audio/sound_ogg.h"
#include "audio/sound_section.h"
#include "foundation/error.h"
#include "foundation/memory_stream.h"

Section sound_section;

Sound::Sound(const Sound& other) : start(other.start) { source.held() = other.source.held(); }

Sound::~Sound() { Close(); }

void Sound::Open(stream_in& in) {
  Section::Lock lock(sound_section);
  Close();
  if (auto* proxy = dynamic_cast<proxy_in*>(&in)) {
    source.held() = proxy->held();
  } else if (auto* memory = dynamic_cast<memory_in*>(&in)) {
    source.held() = smart_ptr<stream_in>(new memory_in(memory->data(), memory->size()));
  } else {
    // Never used by the engine; such a sound has an empty source and never plays.
    source.held() = smart_ptr<stream_in>(new buffer_io);
  }
  start = in.tell();
}

void Sound::Close() {
  file_name.clear();
  loader.reset();
  source.held().reset();
}

void Sound::Prepare() {
  if (loader) return;
  if (source.size() == 0) {
    if (!file_name.empty() && source.held()) log_message("%s: an empty file; not played", file_name.c_str());
    return;
  }
  source.seek(start);
  loader = smart_ptr<SoundLoader>(SoundOGG::Create(source, file_name));
}

bool Sound::Read(void* buffer, int32_t bytes, bool loop) {
  return loader ? loader->Read(buffer, bytes, loop) : false;
}

int32_t Sound::Channels() const { return loader ? loader->channels : 0; }
int32_t Sound::Rate() const { return loader ? loader->rate : 0; }
int32_t Sound::Size() const { return loader ? loader->size : 0; }
