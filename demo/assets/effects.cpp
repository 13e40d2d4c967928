// Short effects and the voice-like lines.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "demo/assets/sounds.h"
#include "demo/assets/synth.h"

namespace {

// Two decaying sine partials at 2200 and 3300 (a 3:2 ratio) make a short tick.
void click(const std::string& path) {
  Pcm pcm = stereo(0.12);
  add_tone(pcm, {0, 0.06, 2200, 0.5, 0, 0.001, 0.012, 0.05}, Wave::Sine);
  add_tone(pcm, {0, 0.06, 3300, 0.25, 0, 0.001, 0.008, 0.05}, Wave::Sine);
  normalise(pcm, 0.7);
  write_ogg(path, pcm, {});
}

// Two plucked notes five steps apart (88 and 93), the second starting 0.09 later and panned to the
// other side.
void select(const std::string& path) {
  Pcm pcm = stereo(0.45);
  add_tone(pcm, {0, 0.2, note_hz(88), 0.4, -0.2, 0.002, 0.12, 0.1}, Wave::Pluck);
  add_tone(pcm, {0.09, 0.25, note_hz(93), 0.4, 0.2, 0.002, 0.15, 0.1}, Wave::Pluck);
  normalise(pcm, 0.7);
  write_ogg(path, pcm, {});
}

// A creak of falling pitch, then the thump of the door closing.
void door(const std::string& path) {
  Pcm pcm = stereo(1.0);
  Noise noise(5);
  const size_t creak = static_cast<size_t>(0.5 * pcm.rate);
  double phase = 0;
  // The phase accumulator lets the pitch fall smoothly from 190 to 145 Hz over 0.5 s. Its fraction
  // f forms a sawtooth, and a 13 Hz wobble swings its level between 0.2 and 1.0.
  for (size_t i = 0; i < creak; ++i) {
    const double t = double(i) / pcm.rate;
    phase += (190 - 90 * t) / pcm.rate;
    const double f = phase - std::floor(phase);
    const double wobble = 0.6 + 0.4 * std::sin(2 * kPi * 13 * t);
    // Fades in over 50 ms and out over the last 80 ms; at t = 0.46, (0.5 - 0.46) / 0.08 gives 0.5.
    const double level = std::min(1.0, t / 0.05) * std::min(1.0, (0.5 - t) / 0.08);
    const float v = static_cast<float>((2 * f - 1) * wobble * level * 0.25);
    pcm.channels[0][i] += v;
    pcm.channels[1][i] += v * 0.8f;
  }
  add_tone(pcm, {0.55, 0.05, 70, 0.9, 0, 0.002, 0.09, 0.3}, Wave::Sine);
  add_tone(pcm, {0.55, 0.05, 140, 0.3, 0, 0.002, 0.05, 0.2}, Wave::Triangle);
  const size_t hit = static_cast<size_t>(0.55 * pcm.rate);
  for (size_t i = hit; i < pcm.Length(); ++i) {
    // The noise burst decays with a 30 ms time constant, which is 1323 samples at 44100 Hz. The
    // fixed seed of noise keeps the file identical between runs.
    const float decay = std::exp(-float(i - hit) / (0.03f * pcm.rate));
    for (auto& channel : pcm.channels) channel[i] += 0.3f * noise.Next() * decay;
  }
  normalise(pcm, 0.8);
  write_ogg(path, pcm, {});
}

struct Vowel {
  double f1, f2;
};

// Harmonic weight of a frequency near the vowel's two formants.
double formant_gain(double hz, const Vowel& v) {
  // Each peak is 1/(1 + (d/w)²), which gives 0.5 at d = w. For 'a' at 800 Hz the total is 1 +
  // 0.6·0.168 + 0.02, about 1.12; the 0.02 floor keeps distant harmonics faintly audible.
  auto peak = [](double d, double width) { return 1 / (1 + (d / width) * (d / width)); };
  return peak(hz - v.f1, 120) + 0.6 * peak(hz - v.f2, 180) + 0.02;
}

// Syllables of a glottal tone shaped by vowel formants, with a falling
// sentence melody: reads as speech without being any.
void voice(const std::string& path, double pitch, const std::string& vowels, double seconds) {
  static const Vowel a{800, 1200}, i{300, 2300}, u{350, 1300}, e{500, 1900}, o{500, 850};
  Pcm pcm = stereo(seconds);
  const size_t n = pcm.Length();
  // Speech starts at 0.1 s and leaves 0.2 s of silence at the end; 1.4 s with five vowels gives
  // 0.22 s per syllable.
  const double syllable = (seconds - 0.3) / vowels.size();
  std::vector<double> phases(64, 0.0);
  double phase = 0;
  for (size_t s = 0; s < n; ++s) {
    const double t = double(s) / pcm.rate;
    const size_t k = std::min(vowels.size() - 1, size_t(std::max(0.0, t - 0.1) / syllable));
    const char c = vowels[k];
    // Any letter other than a, i, u or e is voiced as o.
    const Vowel& v = c == 'a' ? a : c == 'i' ? i : c == 'u' ? u : c == 'e' ? e : o;
    const double within = (t - 0.1 - k * syllable) / syllable;
    // Ramps up over the first 15% of a syllable and down over the last 25%, so within 0.9 gives
    // 0.4. Before 0.1 s, within is negative and the output is silent.
    double level = (within < 0 || within > 1) ? 0 : std::min({1.0, within / 0.15, (1 - within) / 0.25});
    level = std::max(0.0, level);
    // Pitch glides from 1.1 to 0.9 times the base over the clip (260 gives 286 down to 234), with
    // a 2% vibrato at 5.5 Hz.
    const double hz = pitch * (1.1 - 0.2 * t / seconds) * (1 + 0.02 * std::sin(2 * kPi * 5.5 * t));
    phase += hz / pcm.rate;
    double sample = 0;
    // Adds harmonics below 4000 Hz, at most 63 of them, each weighted 1/h times its formant gain.
    for (int h = 1; h * hz < 4000 && h < 64; ++h)
      sample += formant_gain(h * hz, v) / h * std::sin(2 * kPi * h * phase);
    const float out = static_cast<float>(sample * level);
    // Both channels get the same sample, so the voice sits in the centre.
    pcm.channels[0][s] = out;
    pcm.channels[1][s] = out;
  }
  normalise(pcm, 0.7);
  write_ogg(path, pcm, {});
}

}  // namespace

void write_effects(const std::string& game) {
  const std::string dir = game + "/sound/se/";
  click(dir + "se_click.ogg");
  door(dir + "se_door.ogg");
  select(dir + "se_select.ogg");
}

void write_voices(const std::string& game) {
  const std::string dir = game + "/voice/";
  voice(dir + "v_mika001.ogg", 260, "oaiou", 1.4);
  voice(dir + "v_mika002.ogg", 280, "aeiaa", 1.2);
  voice(dir + "v_ren001.ogg", 130, "oeao", 1.5);
  voice(dir + "v_ren002.ogg", 120, "uaeio", 1.8);
}
