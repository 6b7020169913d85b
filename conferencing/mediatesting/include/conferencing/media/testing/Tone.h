#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace conferencing::media::testsupport {

// Writes a mono 16-bit WAV file holding `silence` seconds of silence, then a
// sine of `frequency` Hz at `amplitude` (0..32767) for `seconds`.
bool WriteToneWav(const std::string& path, double frequency, double seconds, int amplitude = 8000,
                  int sampleRate = 8000, double silence = 0);

// Writes the samples as a mono 16-bit WAV file.
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int sampleRate = 8000);

// Reads a mono 16-bit PCM WAV file; false when it is none.
bool ReadWav(const std::string& path, std::vector<std::int16_t>& samples, int& sampleRate);

// A sine of `count` samples, as WriteToneWav writes it.
std::vector<std::int16_t> Tone(double frequency, int count, int amplitude = 8000, int sampleRate = 8000);

// Power of the samples at `frequency` (Goertzel), per sample.
double GoertzelPower(const std::int16_t* samples, std::size_t count, double frequency, int sampleRate);

// How far, in dB, the power at `frequency` stands above the strongest other
// frequency of the voice band (200..3400 Hz in 50 Hz steps, leaving out those
// within 100 Hz of `frequency`), over the Hann-windowed samples. A clear tone
// gives 20 dB or more.
double ToneMarginDb(const std::vector<std::int16_t>& samples, double frequency, int sampleRate = 8000);

// Root mean square of the samples (0 for none).
double Rms(const std::int16_t* samples, std::size_t count);

// The first sample from which `window` samples in a row hold the tone at
// `frequency` with at least `marginDb` (spans below an RMS of 100 count as
// silence); -1 when none. Searched in steps of window / 8.
long ToneOnset(const std::vector<std::int16_t>& samples, double frequency, int window = 240, double marginDb = 20,
               int sampleRate = 8000);

}  // namespace conferencing::media::testsupport
