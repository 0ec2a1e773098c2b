// Song kinds other than the console's own packages and MP3 + GAS pairs: the
// contract each kind keeps, and the table the console, the song book and
// mpktool ask. A kind is one row: how its song of a number is found in a
// song folder, and how it opens the song's sound (for the engine), its
// pictures (when the lyrics are in the picture) and its lyric timeline
// (GAS bytes, when the song brings timed words).
//
// Rows, and the names singers see (CP949):
//   "MP3+G"  ZZ_nnnn.cdg with its audio beside it (ZZ_nnnn.mp3, .ogg, .flac,
//            .wav or .m4a), or ZZ_nnnn.zip holding one .cdg and its audio
//   "영상"   a karaoke video: ZZ_nnnn.mp4, .mkv, .webm, .avi or .mov
//   "MIDI"   MIDI karaoke: ZZ_nnnn.kar or .mid
//
// Lookup: the console's own lookup (a package in any folder, else the first
// folder's ZZ_nnnn.mp3) is tried first and stays as it was, with one
// exception: an MP3 that has no lyrics file beside it but a .cdg is the
// audio of an MP3+G song, not an MP3 without lyrics. Otherwise, when that
// lookup finds nothing, each folder in the list's order is asked for each
// row in the table's order.
//
// Titles: a song keeps its title and artist in ZZ_nnnn.title beside it
// (UTF-8 lines: title, artist, and the importer's digest of the song's
// files; written by `mpktool import` from the sound's own tags, else a KAR
// song's "@T" lines, else an "Artist - Title" file name, not our ZZ_
// names). Without one, a video's tags, a KAR song's "@T" lines, else the
// file name; the sound beside a .cdg is not opened just for its tags.
//
// Threads: everything here runs on the caller's thread; what Open gives is
// the caller's (the sound source goes to the engine as a copy).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundInput.h"
#include "platform/gdi.h"

namespace kinds {

// The pictures of a song, by song time: what a CD+G stream has drawn by
// then, or the video's frame shown at that moment.
class SongPicture {
public:
    virtual ~SongPicture() = default;
    // Brings the picture to song time ms (any order: seeks go back). True
    // when what it shows has changed since the last call.
    virtual bool ShowAt(int64_t ms) = 0;
    // The picture at its source size as a packed bottom-up 24-bit DIB:
    // header, then rows of blue-green-red padded to 4 bytes. Valid until
    // the next ShowAt; null before the first or when no picture can be had.
    virtual const BITMAPINFO* Info() const = 0;
    virtual const void* Bits() const = 0;
    // Whether the picture is drawn in whole multiples of its size, pixel
    // for pixel (CD+G's 300 x 216), rather than fitted with its aspect kept.
    virtual bool Crisp() const = 0;
    // 0xRRGGBB around the picture where it does not fill the frame: the
    // CD+G border colour, black for a video.
    virtual uint32_t Surround() const = 0;
    // The song time the picture shown belongs to (the frame's start, or the
    // time asked for when every time has its own picture); -1 before any.
    virtual int64_t ShownMs() const = 0;
    // The picture number of the time last shown: a video's frame number,
    // the CD+G packets executed.
    virtual int64_t ShownNumber() const = 0;
};

// A song of a kind found in a folder.
struct KindSong {
    const struct SongKindDriver* kind = nullptr;
    std::string path;   // CP949: the song's file (.cdg, .zip, video, .kar/.mid)
    std::string audio;  // CP949: the sound beside a .cdg; empty for the others
    int number = -1;    // 0..9999
};

struct KindOpenOptions {
    std::string soundfont;  // CP949: the `soundfont` setting; empty: where Debian installs them
};

// An opened song.
struct OpenedKindSong {
    xaudio::SoundSource sound;
    std::unique_ptr<SongPicture> picture;  // null: the song has no pictures
    // GAS 1.1 bytes: the lyric timeline when the song brings timed words
    // (timedLyrics), else only the header lines (number, title, artist) for
    // the title page.
    std::string gas;
    bool timedLyrics = false;
    std::string title;   // CP949
    std::string artist;  // CP949
    // How long the song plays at its own tempo, in ms; 0 when not known
    // without decoding it (the sound of an MP3+G song is not opened here).
    int64_t lengthMs = 0;
    std::vector<std::string> warnings;  // ASCII and CP949: what was repaired or left out
};

// Why a song cannot be opened: a Korean sentence for the singer (CP949, no
// final full stop) and the reader's own words (CP949, mostly ASCII), for
// tools and the box's second half.
struct KindFailure {
    std::string korean;
    std::string detail;
};

// One row of the table.
struct SongKindDriver {
    const char* id;    // ASCII, for tools and JSON: "cdg", "video", "midi"
    const char* name;  // CP949: the kind as singers see it in lists
    const char* description;
    // The extensions (lower case, without the dot) of the file that stands
    // for a song of the kind in a folder; null-terminated.
    const char* const* extensions;
    // The song of number in folder (CP949; with or without its trailing
    // separator): false when the folder holds none.
    bool (*find)(const std::string& folder, int number, KindSong& song);
    // Reads what is needed to play the song and checks what can be checked
    // before the engine gets it (the sound stream, the soundfont). False
    // with the failure said; a MIDI song without a soundfont still leaves
    // its lyrics in out.gas.
    bool (*open)(const KindSong& song, const KindOpenOptions& options, OpenedKindSong& out, KindFailure& failure);
};

// The table, in the order each folder is asked.
const SongKindDriver* SongKinds(size_t* count);
// The row of an id, or null.
const SongKindDriver* SongKindById(const std::string& id);

// The kind song the console plays for number, as the lookup above says;
// false when the console's own lookup takes the number, or nothing does.
bool FindKindSong(const std::vector<std::string>& folders, int number, KindSong& song);

// A song file given by its path (mpktool, files opened by hand): the row
// whose extension it has, with the audio beside a .cdg found. False when no
// row takes it.
bool KindSongOfFile(const std::string& cp949Path, KindSong& song);

// Whether a file name (no folder) is ZZ_nnnn.<extension> of a row: its
// row and number, else null.
const SongKindDriver* KindOfSongFileName(const std::string& name, int* number);

// The title kept beside a song (ZZ_nnnn.title), CP949; false when there is
// none. The path is the song's file.
bool ReadTitleBeside(const std::string& songPath, std::string& title, std::string& artist);
// The ZZ_nnnn.title path of a song's file.
std::string TitlePathOf(const std::string& songPath);

// What an import keeps of a song file: its title and artist (UTF-8) from
// its sound's tags, the KAR "@T" lines or the "Artist - Title" file name
// (the first that gives a title), once the file reads
// as its kind (CD+G packets with their audio, the zip's one song, a MIDI
// file, a video with a sound stream). False with the reason (ASCII).
bool ReadKindSource(const KindSong& song, std::string& titleUtf8, std::string& artistUtf8, std::string& error);

// The files that make up a song: its own, and the audio beside a .cdg.
std::vector<std::string> KindSongFiles(const KindSong& song);

// A MIDI song's channel events as the engine's MIDI input takes them.
std::shared_ptr<xaudio::MidiSong> EngineMidiSong(const struct MidiSong& song);

// Four digits of a number.
std::string NumberDigits(int number);

}  // namespace kinds
