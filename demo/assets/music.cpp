// Looping music and ambience. Each piece is a one-bar intro followed by a
// four-chord progression; the loop runs from the end of the intro to the
// end of the file, which the last bar leads back into.
#include <cmath>
#include <string>
#include <vector>

#include "demo/assets/sounds.h"
#include "demo/assets/synth.h"

namespace {

struct Piece {
  double bpm;
  // Chords as MIDI notes (root first); the first is the intro's.
  std::vector<std::vector<int>> chords;
  // Arpeggio steps per beat and the chord-tone order it walks.
  int steps_per_beat;
  std::vector<int> pattern;
  double pluck_gain;
};

std::vector<std::string> loop_comments(size_t start, size_t end) {
  return {"LoopStart=" + std::to_string(start), "LoopEnd=" + std::to_string(end), "TITLE=tavi demo"};
}

void bar(Pcm& pcm, const Piece& piece, const std::vector<int>& chord, double at) {
  const double beat = 60.0 / piece.bpm, length = 4 * beat;
  // Pad: the chord held softly, spread across the stereo field.
  for (size_t i = 0; i < chord.size(); ++i) {
    const double pan = chord.size() > 1 ? -0.6 + 1.2 * i / (chord.size() - 1) : 0;
    add_tone(pcm, {at, length - 0.15, note_hz(chord[i]), 0.07, pan, 0.35, 0, 0.4}, Wave::Soft);
  }
  // Bass on every beat, an octave below the root.
  for (int b = 0; b < 4; ++b)
    add_tone(pcm, {at + b * beat, beat * 0.8, note_hz(chord[0] - 12), 0.16, 0, 0.01, 0.5, 0.08}, Wave::Triangle);
  // Arpeggio an octave above, alternating sides.
  const int steps = 4 * piece.steps_per_beat;
  const double step = beat / piece.steps_per_beat;
  for (int s = 0; s < steps; ++s) {
    const int index = piece.pattern[s % piece.pattern.size()];
    const int note = chord[index % chord.size()] + 12 * (1 + index / int(chord.size()));
    add_tone(pcm, {at + s * step, step * 1.5, note_hz(note), piece.pluck_gain, s % 2 ? 0.35 : -0.35, 0.004, 0.35, 0.1},
             Wave::Pluck);
  }
}

void write_piece(const std::string& path, const Piece& piece) {
  const double bar_seconds = 4 * 60.0 / piece.bpm;
  const size_t bars = piece.chords.size();
  Pcm pcm = stereo(bar_seconds * bars);
  for (size_t i = 0; i < bars; ++i) bar(pcm, piece, piece.chords[i], i * bar_seconds);
  normalise(pcm, 0.8);
  const size_t loop_start = static_cast<size_t>(std::lround(bar_seconds * pcm.rate));
  write_ogg(path, pcm, loop_comments(loop_start, pcm.Length()));
}

// Rain: two channels of softened noise with scattered drops; the last second
// is cross-faded into the first so the loop has no seam.
void write_rain(const std::string& path) {
  const double seconds = 8, fade = 1;
  Pcm pcm = stereo(seconds + fade);
  Noise noise(2026);
  for (auto& channel : pcm.channels) {
    float low = 0, lower = 0;
    for (float& v : channel) {
      low += 0.35f * (noise.Next() - low);
      lower += 0.05f * (low - lower);
      v = 0.6f * (low - lower) + 0.4f * lower;
    }
  }
  for (int drop = 0; drop < 120; ++drop) {
    const double at = (noise.Next() + 1) / 2 * seconds, pan = noise.Next() * 0.8;
    add_tone(pcm, {at, 0.02, 1800 + 900 * noise.Next(), 0.05, pan, 0.001, 0.01, 0.01}, Wave::Sine);
  }
  const size_t n = static_cast<size_t>(seconds * pcm.rate), f = pcm.Length() - n;
  for (auto& channel : pcm.channels) {
    for (size_t i = 0; i < f; ++i) {
      const float t = float(i) / f;
      channel[i] = channel[i] * t + channel[n + i] * (1 - t);
    }
    channel.resize(n);
  }
  normalise(pcm, 0.5);
  write_ogg(path, pcm, loop_comments(0, n));
}

}  // namespace

void write_music(const std::string& game) {
  // A minor, wistful: Am F C G after an Am intro.
  const Piece title{84, {{57, 60, 64}, {57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}}, 2,
                    {0, 1, 2, 3, 2, 1, 0, 2}, 0.11};
  // F major, brighter and quicker: F C Dm Bb after an F intro.
  const Piece day{120, {{53, 57, 60}, {53, 57, 60}, {48, 52, 55}, {50, 53, 57}, {46, 50, 53}, {48, 52, 55}}, 4,
                  {0, 1, 2, 1, 3, 2, 1, 2}, 0.09};
  write_piece(game + "/sound/bgm/bgm_title.ogg", title);
  write_piece(game + "/sound/bgm/bgm_day.ogg", day);
  write_rain(game + "/sound/env/env_rain.ogg");
}
