// The 100-point score of one song sung: how well the voice kept to the
// lyrics' timing (rhythm, for every song) and, where the song carries a
// melody, to its notes (pitch).
//
// Voice detection. A hop of the voice counts as sung when three things
// hold:
//  - it is louder than the microphone's own floor (the level it stays above
//    for 90 % of the song) by 10 dB, and above -60 dB of full scale;
//  - it is louder than the song bleeding in from the speakers could make
//    it. What the song plays is known (its levels, hop by hop); the coupling
//    from speaker to microphone is the ratio of the microphone's level to
//    the song's that the microphone stays above for 90 % of the hops where
//    the song sounds (the singer rests somewhere: intro, interludes,
//    breaths). A hop must beat the song's level times that coupling by 8 dB;
//  - it holds a pitch steadily: YIN confident (0.7 or more), between MIDI
//    36 and 84, and within a semitone from hop to hop for 50 ms or more.
//    Noise, breath and clicks have no such pitch.
// Gaps of up to 60 ms inside singing (consonants) count as sung.
//
// Rhythm. Each syllable's colouring interval is the time it should be sung:
// its share of sung hops, counted full from 80 % on (nobody sings a
// syllable wall to wall), averaged over the syllables, gives the coverage C.
// The time outside every interval (intro, rests, interludes, the end),
// less 300 ms after a line (the voice and its echo fade) and 200 ms before
// the next (a breath in), should be quiet: its quiet share is R.
// Each line sung at all is also timed as a whole: the shift of the voice
// (up to 2 s either way, in 50 ms steps) that best matches the line's
// pattern of syllables and rests around it, the smallest shift where several
// match about as well. A line within 250 ms counts full, 1 s or more off
// counts half, in proportion between; T is the mean over the lines.
// rhythm = 100 * C * (0.4 + 0.6 * R) * T: singing through the rests as well
// earns 40 at most, and singing late or early loses on all three.
//
// Pitch. Per note, every sung hop after the note's first 50 ms (a quarter
// of a short note) earns 1 within half a semitone of the note in any
// octave, nothing from a semitone and a half, and in between in
// proportion; a semitone off earns a half. A note earns the mean of its
// hops; pitch is 100 times the mean over the notes with at least 30 ms of
// pitched voice.
//
// Score: the rhythm, or 0.6 * rhythm + 0.4 * pitch where there are notes,
// rounded. No score at all when less than a second of voice was heard.
#pragma once

#include <string>
#include <vector>

#include "lyrics/GasLyrics.h"
#include "score/VoiceAnalyzer.h"

namespace score {

struct Note {
    int startMs;
    int endMs;
    int midiPitch;
};

struct ScoreResult {
    bool heard = false;  // false: no voice was heard and there is no score
    int score = 0;       // 0 to 100
    int rhythm = 0;      // 0 to 100
    int pitch = -1;      // 0 to 100, or -1 where the song has no notes (or none was sung)
    int syllables = 0;   // colouring intervals of the song
    int sung = 0;        // syllables sung for at least half their interval
};

// Below it a singer is told "조금만 더 연습하세요"; see ScoreComment.
constexpr int kBandPractise = 60;
constexpr int kBandGood = 80;
constexpr int kBandGreat = 95;
// The machine's word for a score (CP949): 95 and above "가수왕!", 80 to 94
// "훌륭합니다", 60 to 79 "잘했어요", below 60 "조금만 더 연습하세요".
const char* ScoreComment(int score);

// voice: the voice in song time (hop k at k * kHopMs of the song).
// songLevels: what the song played, in the same hops (may be empty: then
// nothing is taken as bleed). notes: the melody, or empty.
ScoreResult ScoreSinging(const std::vector<ColourInterval>& syllables, const VoiceHops& voice,
                         const std::vector<float>& songLevels, const std::vector<Note>& notes);

// The hops counted as sung, for tests and tools.
std::vector<bool> DetectVoice(const VoiceHops& voice, const std::vector<float>& songLevels);

// The song's levels from its MP3 file (CP949 path), decoded as the player
// decodes it. False, with a reason, when it cannot be decoded.
bool SongLevels(const char* cp949Mp3, std::vector<float>* levels, std::string* error);

}  // namespace score
