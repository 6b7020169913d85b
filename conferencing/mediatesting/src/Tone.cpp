/*
 * Makes sine tones as 16-bit mono samples, stores and loads such samples as WAV files, and
 * measures whether a given frequency dominates a recording. Detection is layered: ToneOnset slides
 * a window over the samples, gates each window on its Rms level, then asks ToneMarginDb how far
 * the tone stands above other frequencies, which in turn compares GoertzelPower results. The
 * functions share no state, so the sample rate has to be passed consistently to each of them.
 */
#include "conferencing/media/testing/Tone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace conferencing::media::testsupport {

namespace {

// Emits the low byte first, as RIFF requires whatever the host's byte order: 36 in four bytes
// becomes 24 00 00 00 in hex.
void Put(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Does no bounds check, so callers must know that at + bytes lies within the string. The unsigned
// char cast stops bytes from 0x80 up from sign-extending over the higher bits.
std::uint32_t Get(const std::string& in, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)])) << (8 * i);
    return value;
}

}  // namespace

std::vector<std::int16_t> Tone(double frequency, int count, int amplitude, int sampleRate)
{
    // A negative count yields an empty vector instead of a huge size.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(i) / sampleRate)));
    return samples;
}

bool WriteToneWav(const std::string& path, double frequency, double seconds, int amplitude, int sampleRate,
                  double silence)
{
    // Zero-filled lead-in: 0.5 s at 8000 Hz puts 4000 silent samples before the tone, and a
    // negative silence adds none.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(std::max(0.0, silence * sampleRate)));
    const auto tone = Tone(frequency, static_cast<int>(seconds * sampleRate), amplitude, sampleRate);
    samples.insert(samples.end(), tone.begin(), tone.end());
    return WriteWav(path, samples, sampleRate);
}

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int sampleRate)
{
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    // Counts what follows this field: 4 for WAVE, 24 for the format chunk, 8 for the data header.
    // 100 samples give 236.
    Put(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    Put(out, 16, 4);
    Put(out, 1, 2);  // PCM
    Put(out, 1, 2);  // mono
    Put(out, static_cast<std::uint32_t>(sampleRate), 4);
    Put(out, static_cast<std::uint32_t>(sampleRate) * 2, 4);
    Put(out, 2, 2);
    Put(out, 16, 2);
    out += "data";
    Put(out, dataBytes, 4);
    for (std::int16_t sample : samples)
        Put(out, static_cast<std::uint16_t>(sample), 2);
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

// Empties samples even when it fails. Chunks are walked in file order, and a data chunk counts
// only after an accepted format chunk.
bool ReadWav(const std::string& path, std::vector<std::int16_t>& samples, int& sampleRate)
{
    samples.clear();
    std::ifstream file(path, std::ios::binary);
    const std::string in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that did not open reads as an empty string and is refused here.
    if (in.size() < 12 || in.compare(0, 4, "RIFF") != 0 || in.compare(8, 4, "WAVE") != 0)
        return false;
    bool format = false;
    std::size_t at = 12;
    while (at + 8 <= in.size()) {
        const std::string id = in.substr(at, 4);
        std::size_t size = Get(in, at + 4, 4);
        const std::size_t body = at + 8;
        // A recorder stopped early leaves the sizes open: the data runs to the end.
        size = std::min(size, in.size() - body);
        // The size is already clamped to the file, so 16 or more guarantees that the reads below
        // stay inside it.
        if (id == "fmt " && size >= 16) {
            if (Get(in, body, 2) != 1 || Get(in, body + 2, 2) != 1 || Get(in, body + 14, 2) != 16)
                return false;
            sampleRate = static_cast<int>(Get(in, body + 4, 4));
            format = true;
        } else if (id == "data" && format) {
            // An odd trailing byte is dropped: 5 bytes give 2 samples.
            samples.resize(size / 2);
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<std::int16_t>(Get(in, body + 2 * i, 2));
            return true;
        }
        // Chunks are padded to even length, so a 5-byte chunk advances by 6.
        at = body + size + (size & 1);
    }
    return false;
}

// Evaluates a single DFT bin with a two-term recurrence, needing no full transform. Dividing by
// count makes a sine of amplitude A over whole periods score about A * A * count / 4.
double GoertzelPower(const std::int16_t* samples, std::size_t count, double frequency, int sampleRate)
{
    if (count == 0)
        return 0;
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / sampleRate);
    double previous = 0, beforePrevious = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double current = samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return power / static_cast<double>(count);
}

double ToneMarginDb(const std::vector<std::int16_t>& samples, double frequency, int sampleRate)
{
    // A Hann window keeps the tone's energy from leaking into the probes
    // beside it when the span holds few periods.
    std::vector<std::int16_t> windowed(samples.size());
    // At least 1, so that a single sample does not divide by zero.
    const double span = static_cast<double>(std::max<std::size_t>(samples.size(), 2) - 1);
    for (std::size_t i = 0; i < samples.size(); ++i)
        windowed[i] = static_cast<std::int16_t>(std::lround(samples[i] * 0.5 * (1 - std::cos(2 * M_PI * static_cast<double>(i) / span))));
    const double tone = GoertzelPower(windowed.data(), windowed.size(), frequency, sampleRate);
    double other = 0;
    // Probes within 100 Hz are skipped because they would pick up the tone itself; for 1000 Hz the
    // nearest ones used are 850 and 1150.
    for (int probe = 200; probe <= 3400; probe += 50)
        if (std::abs(probe - frequency) > 100)
            other = std::max(other, GoertzelPower(windowed.data(), windowed.size(), probe, sampleRate));
    // Keeps the ratio finite: pure silence comes out as 0 dB.
    constexpr double kFloor = 1e-9;
    return 10 * std::log10((tone + kFloor) / (other + kFloor));
}

double Rms(const std::int16_t* samples, std::size_t count)
{
    if (count == 0)
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

// Returns the start of the first matching window, not the exact first sample of the tone, or -1 if
// none matches.
long ToneOnset(const std::vector<std::int16_t>& samples, double frequency, int window, double marginDb, int sampleRate)
{
    const auto size = static_cast<std::size_t>(window);
    if (window <= 0)
        return -1;
    // Windows overlap by about seven eighths: 160 samples advance by 20. The minimum of 1 keeps
    // windows shorter than 8 moving.
    const int step = std::max(1, window / 8);
    for (std::size_t at = 0; at + size <= samples.size(); at += static_cast<std::size_t>(step)) {
        std::vector<std::int16_t> part(samples.begin() + static_cast<long>(at), samples.begin() + static_cast<long>(at + size));
        // The margin is only a ratio, so the level gate keeps faint noise from matching. A sine
        // needs an amplitude of about 142 to pass.
        if (Rms(part.data(), part.size()) > 100 && ToneMarginDb(part, frequency, sampleRate) >= marginDb)
            return static_cast<long>(at);
    }
    return -1;
}

}  // namespace conferencing::media::testsupport
