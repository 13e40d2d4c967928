// Ogg Vorbis encoding through libvorbisenc, with a fixed stream serial so the
// same samples always give the same file.
#pragma once
#include <string>
#include <vector>

struct Pcm {
  int rate = 44100;
  std::vector<std::vector<float>> channels;  // samples per channel, -1..1

  size_t Length() const { return channels.empty() ? 0 : channels[0].size(); }
};

// `comments` are raw "KEY=value" lines (the loop points, a title).
void write_ogg(const std::string& path, const Pcm& pcm, const std::vector<std::string>& comments);
