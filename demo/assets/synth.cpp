// Tones, envelopes and noise mixed into stereo buffers (see synth.h).
#include "demo/assets/synth.h"

#include <algorithm>
#include <cmath>

// Each 12 notes double the frequency: note 81 gives 880 Hz and note 57 gives 220 Hz.
double note_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

Pcm stereo(double seconds) {
  Pcm pcm;
  // Frames per channel, rounded: 0.5 s at 44100 Hz gives 22050.
  const size_t n = static_cast<size_t>(std::lround(seconds * pcm.rate));
  pcm.channels.assign(2, std::vector<float>(n, 0.0f));
  return pcm;
}

namespace {

double wave_at(Wave wave, double phase, double t) {
  const double s = std::sin(2 * kPi * phase);
  switch (wave) {
    case Wave::Sine: return s;
    // Upper harmonics fade faster than the fundamental, as on a plucked string.
    case Wave::Pluck:
      return s + 0.5 * std::exp(-t * 6) * std::sin(4 * kPi * phase) + 0.25 * std::exp(-t * 12) * std::sin(6 * kPi * phase);
    case Wave::Soft: return s + 0.2 * std::sin(4 * kPi * phase + 0.3);
    case Wave::Triangle: {
      // The ramp is 1 at a cycle's start, -1 halfway through and 0 at a quarter.
      const double f = phase - std::floor(phase);
      return 4 * std::fabs(f - 0.5) - 1;
    }
  }
  return 0;
}

double envelope(const Tone& tone, double t) {
  if (t < 0) return 0;
  // With a zero attack t is never below it, so the level starts at full without dividing.
  double level = t < tone.attack ? t / tone.attack : 1.0;
  if (tone.decay > 0) level *= std::exp(-std::max(0.0, t - tone.attack) / tone.decay);
  if (t > tone.length) {
    // A linear fade from whatever level the decay reached: 25 ms into a 50 ms release halves it.
    const double r = (t - tone.length) / tone.release;
    if (r >= 1) return 0;
    level *= 1 - r;
  }
  return level;
}

}  // namespace

void add_tone(Pcm& pcm, const Tone& tone, Wave wave) {
  const size_t first = static_cast<size_t>(std::lround(tone.start * pcm.rate));
  const size_t count = static_cast<size_t>((tone.length + tone.release) * pcm.rate);
  const size_t end = std::min(pcm.Length(), first + count);
  // Equal-power panning.
  const double angle = (tone.pan + 1) * kPi / 4;
  const double left = std::cos(angle) * tone.gain, right = std::sin(angle) * tone.gain;
  for (size_t i = first; i < end; ++i) {
    // Time counts from the tone's own first sample, so its phase starts at zero wherever it is
    // placed.
    const double t = double(i - first) / pcm.rate;
    const double v = wave_at(wave, tone.hz * t, t) * envelope(tone, t);
    pcm.channels[0][i] += static_cast<float>(v * left);
    // Tones are summed, so overlapping ones may pass 1 until normalise scales them.
    if (pcm.channels.size() > 1) pcm.channels[1][i] += static_cast<float>(v * right);
  }
}

void normalise(Pcm& pcm, double peak) {
  float top = 0;
  for (const auto& channel : pcm.channels)
    for (float v : channel) top = std::max(top, std::fabs(v));
  if (top <= 0) return;
  const float scale = static_cast<float>(peak / top);
  for (auto& channel : pcm.channels)
    for (float& v : channel) v *= scale;
}

float Noise::Next() {
  // A linear congruential step, wrapping modulo 2^32; the top 24 bits over 2^23 span 0..2, shifted
  // below to -1..1.
  state_ = state_ * 1664525u + 1013904223u;
  return static_cast<float>((state_ >> 8) / 8388608.0 - 1.0);
}
