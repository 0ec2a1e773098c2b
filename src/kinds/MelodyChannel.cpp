/*
 * Scores each channel's distinct note starts against the syllable starts to find the tune, and
 * rebuilds one channel's notes from its note-on and note-off events. Both functions rely on
 * song.events being in time order.
 */
#include "kinds/MelodyChannel.h"

#include <algorithm>

namespace kinds {

namespace {

constexpr int kDrumChannel = 9;

// How many of the times in a have a time of b within the tolerance; both sorted.
size_t Matched(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
    size_t n = 0;
    for (int64_t t : a) {
        // Both lists must be sorted: lower_bound finds the first time of b no earlier than t -
        // tolerance, which matches if it is no later than t + tolerance.
        auto it = std::lower_bound(b.begin(), b.end(), t - kMelodyToleranceUs);
        if (it != b.end() && *it <= t + kMelodyToleranceUs) ++n;
    }
    return n;
}

}  // namespace

int PickMelodyChannel(const MidiSong& song, const std::vector<int64_t>& syllableStartsUs) {
    if (syllableStartsUs.empty()) return -1;
    std::vector<int64_t> syllables = syllableStartsUs;
    std::sort(syllables.begin(), syllables.end());
    std::vector<int64_t> onsets[16];
    for (const MidiEvent& e : song.events)
        if (e.IsNoteOn() && e.Channel() != kDrumChannel) onsets[e.Channel()].push_back(e.timeUs);
    int best = -1;
    double bestScore = 0;
    for (int c = 0; c < 16; ++c) {
        std::vector<int64_t>& on = onsets[c];
        if (on.empty()) continue;
        // A chord is one onset.
        on.erase(std::unique(on.begin(), on.end()), on.end());
        const double recall = double(Matched(syllables, on)) / double(syllables.size());
        const double precision = double(Matched(on, syllables)) / double(on.size());
        if (recall < 0.25) continue;
        // For example, recall 0.9 and precision 0.3 give 0.45. The strict > keeps the lower
        // channel on a tie.
        const double score = 2 * recall * precision / (recall + precision);
        if (score > bestScore) {
            bestScore = score;
            best = c;
        }
    }
    return best;
}

std::vector<MidiNote> ChannelNotes(const MidiSong& song, int channel) {
    std::vector<MidiNote> notes;
    // Keys index 128 slots safely in range because the reader stops a track at a data byte with
    // its high bit set. A note-off ends the oldest sounding note of its key; one with nothing
    // sounding is ignored.
    std::vector<size_t> sounding[128];  // per key, the notes not yet ended, oldest first
    for (const MidiEvent& e : song.events) {
        if (e.Channel() != channel) continue;
        if (e.IsNoteOn()) {
            sounding[e.data1].push_back(notes.size());
            notes.push_back({e.timeUs, -1, e.data1, e.data2});
        } else if (e.IsNoteOff() && !sounding[e.data1].empty()) {
            notes[sounding[e.data1].front()].endUs = e.timeUs;
            sounding[e.data1].erase(sounding[e.data1].begin());
        }
    }
    for (MidiNote& n : notes)
        if (n.endUs < 0) n.endUs = std::max(n.startUs, song.lengthUs);
    return notes;
}

}  // namespace kinds
