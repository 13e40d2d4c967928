// Small synthesis helpers: tones with envelopes mixed into stereo buffers.
#pragma once
#include <cstdint>

#include "demo/assets/ogg_writer.h"

constexpr double kPi = 3.14159265358979323846;

// Frequency of a MIDI note number (69 = A4 = 440 Hz).
double note_hz(int note);

// A stereo buffer of `seconds` at 44.1 kHz, silent.
Pcm stereo(double seconds);

// Adds a tone starting at `start` seconds: `shape` gives the waveform of a
// phase in cycles, the envelope attacks over `attack` s, then decays
// exponentially with time constant `decay` s (0: holds) until `length`,
// then releases over `release` s. `pan` -1 left .. 1 right.
struct Tone {
  double start = 0, length = 0.5, hz = 440, gain = 0.2, pan = 0;
  double attack = 0.005, decay = 0, release = 0.05;
};
enum class Wave { Sine, Pluck, Soft, Triangle };
void add_tone(Pcm& pcm, const Tone& tone, Wave wave);

// Scales the buffer so its peak is `peak` (a silent buffer stays silent).
void normalise(Pcm& pcm, double peak);

// White noise in -1..1 from a fixed seed.
class Noise {
public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  float Next();

private:
  uint32_t state_;
};
