/*
 * Scores one sung song out of 100 on a shared 10 ms hop grid. DetectVoice marks each hop sung or
 * not, from the voice's own quiet floor and the bleed estimated from the song's levels.
 * ScoreSinging takes syllable coverage, quiet in rests and line timing from that mask, and pitch
 * from the sung hops inside each note. SongLevels supplies the song's levels by decoding the MP3
 * to mono.
 */
#include "score/SongScore.h"

#include <algorithm>
#include <cmath>

#include "audio/Mpg123Input.h"
#include "audio/xaudio.h"

namespace score {
namespace {

constexpr float kAbsoluteFloorDb = -60.0f;
constexpr float kAboveFloorDb = 10.0f;
constexpr float kAboveBleedDb = 8.0f;
constexpr float kFloorShare = 0.10f;      // the level the voice stays above 90 % of the time
constexpr int kBleedReach = 5;            // hops either side: the song's sound reaches the microphone late or early
constexpr size_t kBleedMinHops = 50;      // fewer hops of the song sounding tell no coupling
constexpr float kMinConfidence = 0.7f;
constexpr float kLowestMidi = 36.0f, kHighestMidi = 84.0f;
constexpr float kStepSemitones = 1.0f;
constexpr int kSteadyHops = 5;            // 50 ms
constexpr int kGapHops = 6;               // 60 ms
constexpr int kHeardHops = 100;           // a second of voice
constexpr double kFullShare = 0.8;
constexpr int kRestAfterMs = 300, kRestBeforeMs = 200;
constexpr int kNoteAttackMs = 50;
constexpr int kNoteMinHops = 3;
constexpr long kTimingReach = 200;   // hops: lines are matched up to 2 s either way
constexpr long kTimingStep = 5;      // hops
constexpr double kLineSungShare = 0.2;
constexpr double kOnTimeMs = 250, kLateMs = 1000;

// Takes the vector by value because nth_element reorders it. The result is the element at index
// share * size, capped at the last: 20 values at 0.10 give index 2, the third smallest. Empty
// input gives -1000.
float Percentile(std::vector<float> values, float share) {
    if (values.empty()) return -1000.0f;
    const size_t k = std::min(values.size() - 1, size_t(double(values.size()) * share));
    std::nth_element(values.begin(), values.begin() + long(k), values.end());
    return values[k];
}

// How far the sung pitch is from the note, folded into one octave.
float Semitones(float sung, int note) {
    // fmod keeps the sign of the difference, so both folds are needed. Sung 45.5 against note 57
    // gives -11.5, folded to 0.5; sung 62.7 against 48 gives 2.7.
    float d = std::fmod(sung - float(note), 12.0f);
    if (d > 6.0f) d -= 12.0f;
    if (d < -6.0f) d += 12.0f;
    return std::fabs(d);
}

// Rounds towards minus infinity: -1 and -10 ms give hop -1, and -11 ms gives -2.
int Hop(int ms) { return ms >= 0 ? ms / kHopMs : -((-ms + kHopMs - 1) / kHopMs); }

// How far each line was sung from its time: the shift of the voice that
// best matches the line's pattern of singing and rests, the smallest one
// where several match about as well (a line sung on time keeps 0). Lines
// sung within kOnTimeMs count full, kLateMs or more off count half; the
// mean over the lines that were sung at all.
double Timing(const std::vector<ColourInterval>& syllables, const std::vector<bool>& sung) {
    long hops = long(sung.size());
    for (const ColourInterval& s : syllables) hops = std::max<long>(hops, Hop(s.end) + 1);
    std::vector<bool> due(size_t(hops), false);
    for (const ColourInterval& s : syllables)
        for (long k = std::max(0L, long(Hop(s.start))); k < std::max(long(Hop(s.start)) + 1, long(Hop(s.end))); ++k) due[size_t(k)] = true;
    auto sungAt = [&](long k) { return k >= 0 && size_t(k) < sung.size() && sung[size_t(k)]; };

    double sum = 0.0;
    int lines = 0;
    for (size_t i = 0; i < syllables.size();) {
        size_t j = i;
        while (j < syllables.size() && syllables[j].line == syllables[i].line) ++j;
        const long from = Hop(syllables[i].start), to = Hop(syllables[j - 1].end);
        long got = 0;
        for (long k = from; k < to; ++k) got += sungAt(k);
        i = j;
        if (to <= from || double(got) < kLineSungShare * double(to - from)) continue;  // the coverage tells already
        const long first = std::max(0L, from - kTimingReach), last = std::min(hops, to + kTimingReach);
        std::vector<long> agree;
        long best = 0;
        for (long shift = -kTimingReach; shift <= kTimingReach; shift += kTimingStep) {
            long a = 0;
            // A hop agrees when it is sung on a due hop or silent on a rest, so singing through
            // rests costs as much as missing syllables.
            for (long k = first; k < last; ++k) a += sungAt(k + shift) == due[size_t(k)];
            agree.push_back(a);
            best = std::max(best, a);
        }
        // Shifts within 1 % of the window's hops of the best count as matching, with at least one
        // hop of slack: a 500-hop window gives 5.
        const long slack = std::max(1L, (last - first) / 100);
        // Starting from the largest shift lets any matching smaller shift replace it. The best
        // shift always matches, and between equal sizes the negative one, met first, is kept.
        long offset = kTimingReach;
        for (size_t n = 0; n < agree.size(); ++n) {
            const long shift = -kTimingReach + long(n) * kTimingStep;
            if (agree[n] >= best - slack && std::labs(shift) < std::labs(offset)) offset = shift;
        }
        const double offMs = double(std::labs(offset) * kHopMs);
        // The factor falls linearly from 1 at 250 ms to 0.5 at 1000 ms and is clamped: 60 hops
        // (600 ms) give 1 - 0.5 * 350 / 750, about 0.77.
        sum += std::clamp(1.0 - 0.5 * (offMs - kOnTimeMs) / (kLateMs - kOnTimeMs), 0.5, 1.0);
        ++lines;
    }
    // With no line timed, the factor is 1 and leaves the judgement to coverage.
    return lines > 0 ? sum / lines : 1.0;
}

}  // namespace

const char* ScoreComment(int score) {
    if (score >= kBandGreat) return "가수왕!";
    if (score >= kBandGood) return "훌륭합니다";
    if (score >= kBandPractise) return "잘했어요";
    return "조금만 더 연습하세요";
}

std::vector<bool> DetectVoice(const VoiceHops& voice, const std::vector<float>& songLevels) {
    const size_t n = voice.size();
    std::vector<float> levels(n);
    for (size_t k = 0; k < n; ++k) levels[k] = voice[k].db;
    const float floorDb = std::max(kAbsoluteFloorDb, Percentile(levels, kFloorShare) + kAboveFloorDb);

    // The song's level near each hop, and the coupling.
    std::vector<float> song(n, -1000.0f);
    // Each hop takes the loudest song level within five hops either side. Hops beyond songLevels
    // stay at -1000 and never look like bleed.
    for (size_t k = 0; k < n; ++k)
        for (int d = -kBleedReach; d <= kBleedReach; ++d) {
            const long j = long(k) + d;
            if (j >= 0 && size_t(j) < songLevels.size()) song[k] = std::max(song[k], songLevels[size_t(j)]);
        }
    std::vector<float> ratios;
    for (size_t k = 0; k < n; ++k)
        if (song[k] > kAbsoluteFloorDb) ratios.push_back(voice[k].db - song[k]);
    // With fewer than 50 sounding hops, an empty songLevels included, the coupling is -1000 and
    // the bleed test passes on level alone.
    const float coupling = ratios.size() >= kBleedMinHops ? Percentile(ratios, kFloorShare) : -1000.0f;

    std::vector<bool> pitched(n, false);
    for (size_t k = 0; k < n; ++k)
        pitched[k] = voice[k].confidence >= kMinConfidence && voice[k].midi >= kLowestMidi && voice[k].midi <= kHighestMidi;
    std::vector<bool> sung(n, false);
    for (size_t k = 0; k < n;) {
        if (!pitched[k]) {
            ++k;
            continue;
        }
        // A run of pitched hops ends where the pitch moves more than a semitone. Runs shorter than
        // 5 hops stay unsung, and each hop of a longer run must still pass both level tests.
        size_t end = k + 1;
        while (end < n && pitched[end] && std::fabs(voice[end].midi - voice[end - 1].midi) <= kStepSemitones) ++end;
        if (end - k >= size_t(kSteadyHops))
            for (size_t j = k; j < end; ++j)
                sung[j] = voice[j].db > floorDb && voice[j].db > song[j] + coupling + kAboveBleedDb;
        k = end;
    }
    // Consonants and the odd unsure hop inside a sung phrase.
    for (size_t k = 0; k < n;) {
        if (sung[k]) {
            ++k;
            continue;
        }
        size_t end = k;
        while (end < n && !sung[end]) ++end;
        // Only gaps with sung hops on both sides are filled, so leading and trailing silence stays
        // unsung.
        if (k > 0 && end < n && end - k <= size_t(kGapHops)) std::fill(sung.begin() + long(k), sung.begin() + long(end), true);
        k = end;
    }
    return sung;
}

ScoreResult ScoreSinging(const std::vector<ColourInterval>& syllables, const VoiceHops& voice,
                         const std::vector<float>& songLevels, const std::vector<Note>& notes) {
    ScoreResult r;
    r.syllables = int(syllables.size());
    const std::vector<bool> sung = DetectVoice(voice, songLevels);
    const long heard = long(std::count(sung.begin(), sung.end(), true));
    // Returning here leaves heard false, score 0 and pitch -1.
    if (heard < kHeardHops || syllables.empty()) return r;
    r.heard = true;
    auto isSung = [&](long k) { return k >= 0 && size_t(k) < sung.size() && sung[size_t(k)]; };

    // Coverage of the syllables, and where the rests are.
    long songHops = long(std::max(voice.size(), songLevels.size()));
    for (const ColourInterval& s : syllables) songHops = std::max<long>(songHops, Hop(s.end) + 1);
    std::vector<bool> rest(size_t(songHops), true);
    double coverage = 0.0;
    for (const ColourInterval& s : syllables) {
        // Each syllable spans at least one hop, so the share below never divides by zero.
        const long from = Hop(s.start), to = std::max(from + 1, long(Hop(s.end)));
        long got = 0;
        for (long k = from; k < to; ++k) {
            got += isSung(k);
            if (k >= 0 && k < songHops) rest[size_t(k)] = false;
        }
        const double share = double(got) / double(to - from);
        // A syllable counts full at 80 % sung, so 60 % sung earns 0.75. It counts as sung from
        // half its interval.
        coverage += std::min(1.0, share / kFullShare);
        r.sung += share >= 0.5;
        // The fade after the syllable and the breath before it are no rest.
        for (long k = std::max(0L, to); k < std::min(songHops, to + kRestAfterMs / kHopMs); ++k) rest[size_t(k)] = false;
        for (long k = std::max(0L, from - kRestBeforeMs / kHopMs); k < from; ++k) rest[size_t(k)] = false;
    }
    coverage /= double(syllables.size());
    long restHops = 0, restSung = 0;
    for (long k = 0; k < songHops; ++k)
        if (rest[size_t(k)]) {
            ++restHops;
            restSung += isSung(k);
        }
    // Less than a second of rest is too little to judge, so the rests count as fully quiet.
    const double quiet = restHops >= kHeardHops ? 1.0 - double(restSung) / double(restHops) : 1.0;
    // Coverage 0.9, quiet 0.5 and timing 1 give 100 * 0.9 * 0.7 = 63.
    r.rhythm = int(std::lround(100.0 * coverage * (0.4 + 0.6 * quiet) * Timing(syllables, sung)));

    double pitchSum = 0.0;
    int pitchNotes = 0;
    for (const Note& note : notes) {
        // A 120 ms note skips its first 30 ms; a note of 200 ms or longer skips its first 50 ms.
        const int attack = std::min(kNoteAttackMs, (note.endMs - note.startMs) / 4);
        double credit = 0.0;
        int hops = 0;
        for (long k = Hop(note.startMs + attack); k < Hop(note.endMs); ++k) {
            // isSung keeps k inside the voice, so the index is in range. Hops without a pitch are
            // not counted.
            if (!isSung(k) || voice[size_t(k)].midi <= 0.0f) continue;
            const float d = Semitones(voice[size_t(k)].midi, note.midiPitch);
            // Half a semitone or less earns 1, a semitone and a half or more earns 0, and a
            // semitone earns 0.5.
            credit += d <= 0.5f ? 1.0 : d >= 1.5f ? 0.0 : 1.5 - d;
            ++hops;
        }
        // Notes with fewer than 3 counted hops are left out. If no note qualifies, pitch stays -1
        // and the score is the rhythm alone.
        if (hops >= kNoteMinHops) {
            pitchSum += credit / hops;
            ++pitchNotes;
        }
    }
    if (pitchNotes > 0) r.pitch = int(std::lround(100.0 * pitchSum / pitchNotes));
    // Rhythm 63 and pitch 80 give 0.6 * 63 + 0.4 * 80 = 69.8, which rounds to 70.
    r.score = r.pitch >= 0 ? int(std::lround(0.6 * r.rhythm + 0.4 * r.pitch)) : r.rhythm;
    r.score = std::clamp(r.score, 0, 100);
    return r;
}

// The whole file is decoded into memory before it is measured. Only a failed open reports an
// error; decoding stops at the first read that returns no frames.
bool SongLevels(const char* cp949Mp3, std::vector<float>* levels, std::string* error) {
    xaudio::Mpg123Input input;
    if (const int err = input.Open(cp949Mp3)) {
        if (error) *error = xaudio_error_string(short(err));
        return false;
    }
    const int channels = input.Channels();
    std::vector<int16_t> buffer(4096 * size_t(channels)), mono;
    for (long got; (got = input.Read(buffer.data(), 4096)) > 0;)
        for (long i = 0; i < got; ++i) {
            int sum = 0;
            for (int c = 0; c < channels; ++c) sum += buffer[size_t(i) * size_t(channels) + size_t(c)];
            mono.push_back(int16_t(sum / channels));
        }
    *levels = LevelsOf(mono.data(), mono.size(), input.Rate());
    return true;
}

}  // namespace score
