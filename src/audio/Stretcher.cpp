// The key and tempo stage on librubberband's real-time mode.
#include "audio/Stretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace xaudio {
namespace {

using RubberBand::RubberBandStretcher;

// Bounds every process and retrieve call; m_in and m_out are sized to it, so Feed, Take and
// DropDelay split their work into pieces of at most this many frames.
constexpr long kBlock = 1024;  // frames per process call

class RubberBandDriver final : public Stretcher {
public:
    RubberBandDriver(long rate, int channels)
        : m_channels(channels),
          // The faster engine: the console plays and draws on two small
          // cores, and the finer one costs several times as much.
          m_rb(size_t(rate), size_t(channels),
               RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFaster |
                   RubberBandStretcher::OptionPitchHighConsistency | RubberBandStretcher::OptionTransientsMixed) {
        // Tells the engine no process call will exceed kBlock frames, which matches the chunks
        // Feed and Reset send.
        m_rb.setMaxProcessSize(kBlock);
        m_in.assign(size_t(channels), std::vector<float>(kBlock));
        m_out.assign(size_t(channels), std::vector<float>(kBlock));
        Reset();
    }

    void SetKeyTempo(int semitones, double tempo) override {
        // Semitones become a frequency ratio: +12 gives 2.0, and -6 gives about 0.707.
        m_rb.setPitchScale(std::pow(2.0, semitones / 12.0));
        // The time ratio is output length over input length, so a tempo of 1.25 gives 0.8 and the
        // output plays faster.
        m_rb.setTimeRatio(1.0 / tempo);
    }

    void Reset() override {
        m_rb.reset();
        m_final = false;
        // Silence in front and the same span dropped from the output keep
        // output and input in line from the first frame.
        long pad = long(m_rb.getPreferredStartPad());
        m_discard = long(m_rb.getStartDelay());
        // Process reads m_in, so it is zeroed before the pad is fed as silence.
        for (auto& ch : m_in) std::fill(ch.begin(), ch.end(), 0.0f);
        while (pad > 0) {
            const long n = std::min(pad, kBlock);
            Process(n, false);
            pad -= n;
        }
    }

    void Feed(const int16_t* samples, long frames, bool final) override {
        // A do-while, so a call with zero frames still reaches Process once and a final flag can
        // be sent without samples.
        do {
            const long n = std::min(frames, kBlock);
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < m_channels; ++c) m_in[size_t(c)][size_t(i)] = samples[i * m_channels + c] / 32768.0f;
            samples += n * m_channels;
            frames -= n;
            Process(n, final && frames == 0);
        } while (frames > 0);
        if (final) m_final = true;
    }

    long Available() override {
        // The start delay is dropped before anything is counted, so the caller never sees it.
        DropDelay();
        const int n = m_rb.available();
        // The library reports -1 once everything has been processed and retrieved; that reads as
        // zero here.
        return n > 0 ? n : 0;
    }

    long Take(int16_t* out, long maxFrames) override {
        DropDelay();
        long done = 0;
        while (done < maxFrames) {
            const int ready = m_rb.available();
            if (ready <= 0) break;
            // Also capped by kBlock, the size of m_out.
            const long n = std::min({long(ready), maxFrames - done, kBlock});
            float* ptrs[2] = {m_out[0].data(), m_channels > 1 ? m_out[1].data() : nullptr};
            const long got = long(m_rb.retrieve(ptrs, size_t(n)));
            for (long i = 0; i < got; ++i)
                for (int c = 0; c < m_channels; ++c) {
                    // Stretched samples can overshoot 1.0, so they are clamped before lrint rounds
                    // to nearest.
                    const float v = std::clamp(m_out[size_t(c)][size_t(i)] * 32768.0f, -32768.0f, 32767.0f);
                    out[(done + i) * m_channels + c] = int16_t(std::lrint(v));
                }
            done += got;
            // Stops the loop if retrieve gives nothing.
            if (got <= 0) break;
        }
        return done;
    }

    // At least 1, so a caller that feeds what is wanted always feeds something.
    long Wanted() override { return std::max<long>(long(m_rb.getSamplesRequired()), 1); }

    // A return of -1 from available() marks the end; m_final keeps that from counting before a
    // final Feed.
    bool Finished() override { return m_final && m_rb.available() < 0; }

private:
    void Process(long frames, bool final) {
        // Two pointers suffice because MakeRubberBand refuses more than two channels; the second
        // is null for mono.
        const float* ptrs[2] = {m_in[0].data(), m_channels > 1 ? m_in[1].data() : nullptr};
        m_rb.process(ptrs, size_t(frames), final);
    }

    void DropDelay() {
        while (m_discard > 0) {
            const int ready = m_rb.available();
            if (ready <= 0) return;
            const long n = std::min({long(ready), m_discard, kBlock});
            float* ptrs[2] = {m_out[0].data(), m_channels > 1 ? m_out[1].data() : nullptr};
            // Counts down by what retrieve actually gave, so a short retrieve is made up on a
            // later call.
            m_discard -= long(m_rb.retrieve(ptrs, size_t(n)));
        }
    }

    int m_channels;
    RubberBandStretcher m_rb;
    std::vector<std::vector<float>> m_in, m_out;
    long m_discard = 0;
    bool m_final = false;
};

std::unique_ptr<Stretcher> MakeRubberBand(long rate, int channels) {
    // A rejected stream returns null, so MakeStretcher goes on to the next driver.
    if (rate <= 0 || channels < 1 || channels > 2) return nullptr;
    return std::make_unique<RubberBandDriver>(rate, channels);
}

}  // namespace

const StretcherDriver kStretcherDrivers[] = {
    {"rubberband", &MakeRubberBand},
    {nullptr, nullptr},
};

std::unique_ptr<Stretcher> MakeStretcher(long rate, int channels) {
    // The table ends at the entry with a null name.
    for (const StretcherDriver* d = kStretcherDrivers; d->name; ++d)
        if (auto s = d->make(rate, channels)) return s;
    return nullptr;
}

}  // namespace xaudio
