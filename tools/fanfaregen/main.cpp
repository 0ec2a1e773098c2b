// Synthesises the fanfare that follows the score: about four seconds of
// brass in C major (a rising call, a chord, a step aside and the long final
// chord over a drum roll and a cymbal), written as a 44.1 kHz 16-bit mono
// WAV file. Only arithmetic and a fixed noise generator: reruns give the
// same samples.
//
//   fanfaregen OUT.wav
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 4.2;

double Hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

struct Chord {
    double start, length;  // seconds
    std::vector<int> notes;
    double level;
};

// A brass voice: a sawtooth-like series of harmonics whose upper ones open
// up during the attack (the blare of a trumpet), a slow vibrato on long
// notes, and a short release.
void Brass(std::vector<double>& out, const Chord& c) {
    const long from = long(c.start * kRate), count = long((c.length + 0.08) * kRate);
    for (int note : c.notes) {
        const double f = Hz(note);
        double phase = 0;
        for (long i = 0; i < count && from + i < long(out.size()); ++i) {
            const double t = double(i) / kRate;
            const double attack = std::min(1.0, t / 0.03);
            const double release = t > c.length ? std::max(0.0, 1.0 - (t - c.length) / 0.08) : 1.0;
            const double swell = c.length > 1.0 ? 0.75 + 0.25 * std::min(1.0, t / 1.2) : 1.0;
            const double env = attack * release * swell * (0.8 + 0.2 * std::exp(-t / 0.08));
            const double bright = 0.45 + 0.4 * std::min(1.0, t / 0.06);
            const double vibrato = c.length > 1.0 ? 1.0 + 0.004 * std::sin(2 * M_PI * 5.5 * t) * std::min(1.0, t / 0.5) : 1.0;
            phase += 2 * M_PI * f * vibrato / kRate;
            double v = 0, weight = 1;
            for (int h = 1; h <= 14 && h * f < kRate / 2.2; ++h, weight *= bright) v += weight / h * std::sin(h * phase);
            out[size_t(from + i)] += c.level * env * v;
        }
    }
}

uint32_t g_seed = 12345;
double Noise() {
    g_seed = g_seed * 1664525u + 1013904223u;
    return double(g_seed >> 8) / double(1u << 23) - 1.0;
}

// Timpani roll: low damped strokes, every 60 ms, swelling; then a last stroke.
void Roll(std::vector<double>& out, double start, double length) {
    for (double s = start; s < start + length; s += 0.06) {
        const double level = 0.10 + 0.25 * (s - start) / length;
        const long from = long(s * kRate);
        for (long i = 0; i < kRate / 4 && from + i < long(out.size()); ++i) {
            const double t = double(i) / kRate;
            out[size_t(from + i)] += level * std::exp(-t / 0.09) * (std::sin(2 * M_PI * 98.0 * t) + 0.3 * Noise() * std::exp(-t / 0.01));
        }
    }
}

// A cymbal: noise, high-passed by differencing, with a long decay.
void Cymbal(std::vector<double>& out, double start) {
    const long from = long(start * kRate);
    double last = 0;
    for (long i = 0; from + i < long(out.size()); ++i) {
        const double t = double(i) / kRate;
        const double n = Noise();
        out[size_t(from + i)] += 0.18 * std::exp(-t / 0.7) * (n - last);
        last = n;
    }
}

void Put(std::FILE* f, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(int(v >> (8 * i)) & 0xFF, f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fanfaregen OUT.wav\n");
        return 2;
    }
    std::vector<double> mix(size_t(kSeconds * kRate), 0.0);
    const std::vector<Chord> score = {
        {0.00, 0.11, {67}, 0.7},                 // G4
        {0.14, 0.11, {72}, 0.7},                 // C5
        {0.28, 0.11, {76}, 0.7},                 // E5
        {0.42, 0.55, {72, 76, 79}, 0.5},         // C major
        {1.02, 0.14, {70, 74, 77}, 0.5},         // B flat major, a step aside
        {1.20, 0.14, {70, 74, 77}, 0.5},
        {1.40, 2.30, {60, 72, 76, 79, 84}, 0.42},  // the final C major, held
    };
    for (const Chord& c : score) Brass(mix, c);
    Roll(mix, 1.40, 2.0);
    Cymbal(mix, 1.40);
    // Ends in silence: a fade over the last half second.
    for (size_t i = 0; i < mix.size(); ++i) {
        const double t = double(i) / kRate;
        if (t > kSeconds - 0.6) mix[i] *= std::max(0.0, (kSeconds - 0.1 - t) / 0.5);
    }
    // The drum's noise leaves a little offset; the file is centred on zero.
    double mean = 0;
    for (double v : mix) mean += v;
    mean /= double(mix.size());
    for (double& v : mix) v -= mean;
    double peak = 0;
    for (double v : mix) peak = std::max(peak, std::fabs(v));
    const double gain = peak > 0 ? 0.89 / peak : 1.0;  // -1 dB of full scale

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const uint32_t bytes = uint32_t(mix.size() * 2);
    std::fputs("RIFF", f);
    Put(f, 36 + bytes, 4);
    std::fputs("WAVEfmt ", f);
    Put(f, 16, 4);
    Put(f, 1, 2);
    Put(f, 1, 2);
    Put(f, kRate, 4);
    Put(f, kRate * 2, 4);
    Put(f, 2, 2);
    Put(f, 16, 2);
    std::fputs("data", f);
    Put(f, bytes, 4);
    for (double v : mix) Put(f, uint32_t(uint16_t(int16_t(std::lround(std::clamp(v * gain, -1.0, 1.0) * 32767.0)))), 2);
    if (std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
