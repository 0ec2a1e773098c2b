// The song-kind table: MP3+G, karaoke videos and MIDI karaoke (SongKind.h).
#include "kinds/SongKind.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "audio/FfmpegInput.h"
#include "audio/MidiInput.h"
#include "audio/xaudio.h"
#include "kinds/CdgPicture.h"
#include "kinds/FileBytes.h"
#include "kinds/KarLyrics.h"
#include "kinds/MidiFile.h"
#include "kinds/SongTitle.h"
#include "kinds/VideoPicture.h"
#include "kinds/ZipArchive.h"
#include "lyrics/GasFile.h"
#include "platform/codepage.h"
#include "songs/GasBuild.h"

namespace kinds {
namespace {

// A CD+G stream of an hour is 25 MB; a MIDI file of megabytes is no song.
constexpr uint64_t kMaxCdgBytes = 64ull << 20;
// The 16 << 20 = 16,777,216-byte cap is what OpenMidi hands to ReadFileBytes. ReadKindSource reads
// MIDI through ReadMidiFile and does not pass this cap.
constexpr uint64_t kMaxMidiBytes = 16ull << 20;

// Each list ends in nullptr because FindByExtensions and HasExtension walk it until the null. The
// CD+G row lists zip so that KindSongOfFile and KindOfSongFileName accept ZZ_nnnn.zip, while
// FindCdg asks for the .cdg and .zip names itself.
const char* const kCdgExtensions[] = {"cdg", "zip", nullptr};
const char* const kVideoExtensions[] = {"mp4", "mkv", "webm", "avi", "mov", nullptr};
const char* const kMidiExtensions[] = {"kar", "mid", nullptr};
// The audio beside a .cdg, in the order tried.
const char* const kCdgAudioExtensions[] = {"mp3", "ogg", "flac", "wav", "m4a"};

// True only for an existing regular file, so a folder named like a song does not count. The CP949
// path goes through platform::NativePath before stat.
bool IsFile(const std::string& cp949Path) {
    struct stat st;
    return ::stat(platform::NativePath(cp949Path.c_str()).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty folder gives the bare name. A folder ending in either slash gets no second one, and any
// other folder gets a backslash: "songs" and "ZZ_0007.mp3" give "songs\ZZ_0007.mp3".
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
    return folder + "\\" + name;
}

// Number 7 with "cdg" gives "ZZ_0007.cdg"; the number part is whatever NumberDigits returns.
std::string SongName(int number, const char* extension) { return "ZZ_" + NumberDigits(number) + "." + extension; }

// The path without its extension (the dot kept out).
std::string Stem(const std::string& path) {
    // A dot that comes before the last slash belongs to a folder, so "a.b\song" is kept whole,
    // while "x\ZZ_0001.cdg" becomes "x\ZZ_0001".
    const size_t slash = path.find_last_of("\\/");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The audio beside a .cdg (same stem), or empty.
std::string CdgAudioBeside(const std::string& cdgPath) {
    // The extensions are tried in kCdgAudioExtensions order, so when ZZ_0001.mp3 and ZZ_0001.ogg
    // both sit beside the .cdg, the .mp3 is taken.
    const std::string stem = Stem(cdgPath);
    for (const char* ext : kCdgAudioExtensions)
        if (IsFile(stem + "." + ext)) return stem + "." + ext;
    return {};
}

// The first extension in list order whose file exists wins. Only path and number are set; the
// caller fills in kind.
bool FindByExtensions(const std::string& folder, int number, const char* const* extensions, KindSong& song) {
    for (const char* const* ext = extensions; *ext; ++ext) {
        const std::string path = Join(folder, SongName(number, *ext));
        if (IsFile(path)) {
            song.path = path;
            song.number = number;
            return true;
        }
    }
    return false;
}

// A title at most one GAS line long, cut before a character that would not
// fit whole.
std::string FitLine(const std::string& cp949) {
    // A byte at or above 0x81 that has a byte after it is taken as the lead of a two-byte CP949
    // character. A character that would cross GasFile::MAX_LINE_BYTES is therefore dropped whole
    // rather than split in half.
    size_t n = 0;
    while (n < cp949.size()) {
        const size_t step = (static_cast<unsigned char>(cp949[n]) >= 0x81 && n + 1 < cp949.size()) ? 2 : 1;
        if (n + step > size_t(GasFile::MAX_LINE_BYTES)) break;
        n += step;
    }
    return cp949.substr(0, n);
}

// The header lines of a song whose words are in its pictures: the title
// page and nothing to colour.
std::string TitleOnlyGas(int number, const std::string& title, const std::string& artist) {
    GasFile file;
    file.timeOffset = 0;
    file.timeScale = 1.0;
    file.lines.assign(GasFile::FIRST_LYRIC_LINE, "");
    file.lines[0] = "#" + NumberDigits(number < 0 ? 0 : number);
    file.lines[2] = FitLine(title);
    file.lines[5] = FitLine(artist);
    return file.Serialize();
}

// Title and artist (CP949) from the file beside the song, else the tags
// of a sound already opened (a video's), else the song's own file name in
// the "Artist - Title" naming (not our ZZ_ names).
void TitleOf(const KindSong& song, OpenedKindSong& out, const SongTitle& tagged = {}) {
    // A title file beside the song beats everything else, even when its lines are empty, because
    // ReadTitleBeside returns true whenever the file opens.
    if (ReadTitleBeside(song.path, out.title, out.artist)) return;
    // Tags count only when they gave a title. Otherwise the file name goes to TitleFromFileName in
    // UTF-8, which gives nothing for a ZZ_nnnn name; the result is converted back to CP949.
    const SongTitle t =
        !tagged.title.empty() ? tagged : TitleFromFileName(platform::Cp949ToUtf8(FileNameOf(song.path)));
    out.title = platform::Utf8ToCp949(t.title);
    out.artist = platform::Utf8ToCp949(t.artist);
}

// --- MP3+G -------------------------------------------------------------------

bool FindCdg(const std::string& folder, int number, KindSong& song) {
    // A loose .cdg counts only with its audio beside it. A .cdg without audio falls through to
    // ZZ_nnnn.zip of the same number, whose contents are not looked at until OpenCdg.
    const std::string cdg = Join(folder, SongName(number, "cdg"));
    if (IsFile(cdg)) {
        const std::string audio = CdgAudioBeside(cdg);
        if (!audio.empty()) {
            song.path = cdg;
            song.audio = audio;
            song.number = number;
            return true;
        }
    }
    const std::string zip = Join(folder, SongName(number, "zip"));
    if (!IsFile(zip)) return false;
    song.path = zip;
    // A zipped song has no audio file of its own; OpenCdg reads the sound out of the archive.
    song.audio.clear();
    song.number = number;
    return true;
}

bool OpenCdg(const KindSong& song, const KindOpenOptions&, OpenedKindSong& out, KindFailure& failure) {
    std::vector<uint8_t> cdg;
    std::string error;
    // The extension decides where the sound comes from: a member of the zip read into memory, or
    // the audio file beside a loose .cdg.
    const bool zipped = xaudio::PathExtension(song.path) == "zip";
    if (zipped) {
        ZipArchive archive;
        ZipSong inside;
        std::vector<uint8_t> audio;
        // FindZipSong fills in the indices of the archive's CD+G member and its audio member; the
        // two Reads below use them.
        if (!archive.OpenFile(song.path.c_str(), error) || !FindZipSong(archive, inside, error)) {
            failure = {"MP3+G 압축 화일을 쓸 수 없습니다", error};
            return false;
        }
        if (!archive.Read(size_t(inside.cdg), cdg, error) || !archive.Read(size_t(inside.audio), audio, error)) {
            failure = {"MP3+G 압축 화일이 망가졌습니다", error};
            return false;
        }
        // The engine reads the member from memory; its name only tells the
        // kind of its bytes.
        auto bytes = std::make_shared<std::string>(audio.begin(), audio.end());
        // The shared bytes outlive this block because the reader holds them. The member's file
        // name stays on sound.path only for its extension.
        out.sound.reader = xaudio::MemoryByteSource(bytes);
        out.sound.path = FileNameOf(archive.Entries()[size_t(inside.audio)].name);
    } else {
        if (!ReadFileBytes(song.path.c_str(), kMaxCdgBytes, cdg, error)) {
            failure = {"CD+G 화일을 읽을 수 없습니다", error};
            return false;
        }
        // FindCdg and KindSongOfFile set song.audio. When it is empty, the audio is looked for
        // again, and it is checked once more in case the file has gone.
        const std::string audio = song.audio.empty() ? CdgAudioBeside(song.path) : song.audio;
        if (audio.empty() || !IsFile(audio)) {
            failure = {"CD+G 화일 옆에 노래 소리 화일이 없습니다", "no .mp3, .ogg, .flac, .wav or .m4a beside it"};
            return false;
        }
        out.sound.path = audio;
    }
    // The check comes after both branches, so a zipped .cdg shorter than one packet fails the same
    // way as a loose one.
    if (cdg.size() < size_t(CdgDecoder::kPacketBytes)) {
        failure = {"CD+G 화일이 비어 있습니다", "fewer than one packet of 24 bytes"};
        return false;
    }
    // The song's length, for the singer's screen and the phones. A loose
    // MP3's own is read by the console; any other sound would have to be
    // opened a second time for it, and the CD+G stream, which runs with the
    // track, stands in.
    if (zipped || xaudio::PathExtension(out.sound.path) != "mp3")
        out.lengthMs = int64_t(cdg.size() / CdgDecoder::kPacketBytes) * 1000 / CdgDecoder::kPacketsPerSecond;
    // The size has already served the packet check and the length, so the stream can move into the
    // picture. For a loose MP3, lengthMs stays 0.
    out.picture = std::make_unique<CdgPicture>(std::move(cdg));
    TitleOf(song, out);
    // Only header lines go into gas, so timedLyrics stays false and the words come from the
    // pictures.
    out.gas = TitleOnlyGas(song.number, out.title, out.artist);
    return true;
}

// --- Karaoke video -------------------------------------------------------------

bool FindVideo(const std::string& folder, int number, KindSong& song) {
    return FindByExtensions(folder, number, kVideoExtensions, song);
}

bool OpenVideo(const KindSong& song, const KindOpenOptions&, OpenedKindSong& out, KindFailure& failure) {
    out.sound.path = song.path;
    // The engine opens the sound on its own thread and would only say that
    // a command failed; the singer is told here, with the song's name.
    xaudio::FfmpegInput probe;
    // The probe opens the same source the engine will be given. A nonzero result is an xaudio
    // error code.
    const int err = probe.Open(out.sound);
    const std::string reason = probe.Reason();
    const xaudio::SoundInput::Tags tags = probe.SongTags();
    // Length is in units of Rate: a Length of 441000 at a Rate of 44100 gives 10000 ms. The Rate
    // test keeps the division away from zero.
    if (!err && probe.Rate() > 0) out.lengthMs = probe.Length() * 1000 / probe.Rate();
    // Reason and tags are copied before Close, so they can still be used once the probe is shut.
    probe.Close();
    if (err) {
        const char* korean = "영상 화일을 열 수 없습니다";
        // Only the listed codes get their own sentence; any other code keeps the general one. The
        // detail is the engine's error string, followed by the probe's reason when it gave one.
        switch (err) {
        case xaudio::kErrorNoAudioStream: korean = "영상에 노래 소리가 없습니다"; break;
        case xaudio::kErrorUnsupportedCodec: korean = "영상의 소리 형식을 읽을 수 없습니다"; break;
        case xaudio::kErrorUnknownFormat:
        case xaudio::kErrorDecoder: korean = "영상 화일이 망가졌거나 읽을 수 없는 형식입니다"; break;
        case xaudio::kErrorModuleMissing: korean = "영상을 읽는 FFmpeg 모듈이 없습니다"; break;
        default: break;
        }
        std::string detail = xaudio_error_string(short(err));
        if (!reason.empty()) detail += ": " + reason;
        failure = {korean, detail};
        return false;
    }
    // A video whose pictures cannot be had still sings, over the background.
    auto picture = std::make_unique<VideoPicture>();
    // The picture is kept only when it opens; otherwise out.picture stays null and the song has no
    // pictures.
    if (picture->Open(song.path)) out.picture = std::move(picture);
    // The video's tags are used only when no title file sits beside it.
    TitleOf(song, out, TitleFromTags(tags.title, tags.artist));
    out.gas = TitleOnlyGas(song.number, out.title, out.artist);
    return true;
}

// --- MIDI karaoke ------------------------------------------------------------

bool FindMidi(const std::string& folder, int number, KindSong& song) {
    return FindByExtensions(folder, number, kMidiExtensions, song);
}

bool OpenMidi(const KindSong& song, const KindOpenOptions& options, OpenedKindSong& out, KindFailure& failure) {
    std::vector<uint8_t> bytes;
    std::string error;
    // Reading, parsing and converting come first; any one of them failing ends the open before
    // lyrics are looked at.
    if (!ReadFileBytes(song.path.c_str(), kMaxMidiBytes, bytes, error)) {
        failure = {"MIDI 화일을 읽을 수 없습니다", error};
        return false;
    }
    MidiSong midi;
    if (!ReadMidi(bytes.data(), bytes.size(), midi, error)) {
        failure = {"MIDI 화일이 망가졌습니다", error};
        return false;
    }
    std::shared_ptr<xaudio::MidiSong> events = EngineMidiSong(midi);
    // A file with no channel events fails even when it carries lyrics.
    if (events->events.empty()) {
        failure = {"MIDI 화일에 연주할 음이 없습니다", "no channel events"};
        return false;
    }
    out.sound.midi = events;
    out.sound.soundfont = options.soundfont;
    // The length is truncated to whole milliseconds: 2,500,999 µs gives 2500 ms.
    out.lengthMs = midi.lengthUs / 1000;

    // The second argument is true only for a .kar file.
    const KarLyrics kar = ReadKarLyrics(midi, xaudio::PathExtension(song.path) == "kar");
    out.warnings = midi.warnings;
    out.warnings.insert(out.warnings.end(), kar.warnings.begin(), kar.warnings.end());
    // The KAR "@T" title beats the file name, and a title file beside the song beats both. chosen
    // stays in UTF-8 for the ImportedSong below, while out.title and out.artist are CP949.
    SongTitle chosen = ChooseSongTitle(kar.title, kar.artist, platform::Cp949ToUtf8(FileNameOf(song.path)));
    std::string title, artist;
    if (ReadTitleBeside(song.path, title, artist)) {
        chosen.title = platform::Cp949ToUtf8(title);
        chosen.artist = platform::Cp949ToUtf8(artist);
    }
    out.title = platform::Utf8ToCp949(chosen.title);
    out.artist = platform::Utf8ToCp949(chosen.artist);
    // The header-only timeline is written first, so it remains when the song has no lyric lines or
    // when BuildGas fails.
    out.gas = TitleOnlyGas(song.number, out.title, out.artist);
    if (!kar.lines.empty()) {
        songs::ImportedSong imported = KarToImportedSong(kar);
        imported.title = chosen.title;
        imported.artist = chosen.artist;
        // A negative number is written as 0000, as in TitleOnlyGas.
        const songs::GasBuildResult built = songs::BuildGas(imported, NumberDigits(std::max(song.number, 0)));
        if (built.ok) {
            out.gas = built.gas;
            out.timedLyrics = true;
            out.warnings.insert(out.warnings.end(), built.warnings.begin(), built.warnings.end());
        } else {
            out.warnings.push_back("the lyrics could not be laid out: " + built.error);
        }
    }
    // Checked last, so that a tool that only wants the lyrics has them.
    std::string reason;
    // An empty path means no soundfont was found. By this point out already holds the sound,
    // title, warnings and lyrics.
    if (xaudio::FindSoundfont(options.soundfont, reason).empty()) {
        failure = {"MIDI 노래를 연주할 음색 화일(사운드폰트)이 없습니다. fluid-soundfont-gm 꾸러미를 설치하거나 "
                   "설정에 soundfont = 경로를 적으십시오",
                   reason};
        return false;
    }
    return true;
}

// The row order is the order FindKindSong asks each folder. FindKindSong also takes kKinds[0] as
// the MP3+G row, so the cdg row has to stay first.
const SongKindDriver kKinds[] = {
    {"cdg", "MP3+G", "CD+G graphics with their audio, loose or in a zip", kCdgExtensions, &FindCdg, &OpenCdg},
    {"video", "영상", "karaoke videos, the words in the picture", kVideoExtensions, &FindVideo, &OpenVideo},
    {"midi", "MIDI", "MIDI karaoke, synthesised, with its lyric events", kMidiExtensions, &FindMidi, &OpenMidi},
};

// The comparison is exact, so it matches only when ext is in the list's lower case.
bool HasExtension(const SongKindDriver& row, const std::string& ext) {
    for (const char* const* e = row.extensions; *e; ++e)
        if (ext == *e) return true;
    return false;
}

}  // namespace

// Each event's time, status and two data bytes are copied in order. endUs is the whole song's
// length, so any time after the last event still counts as part of the song.
std::shared_ptr<xaudio::MidiSong> EngineMidiSong(const MidiSong& midi) {
    auto events = std::make_shared<xaudio::MidiSong>();
    events->events.reserve(midi.events.size());
    for (const MidiEvent& e : midi.events) events->events.push_back({e.timeUs, e.status, e.data1, e.data2});
    events->endUs = midi.lengthUs;
    return events;
}

// The title the tags of a song's sound give; none when the sound does not
// open (the engine says why when it plays).
static SongTitle TagsOfSound(const xaudio::SoundSource& sound) {
    // A nonzero Open means failure, and an empty title then lets the caller fall back to the file
    // name.
    xaudio::FfmpegInput probe;
    if (probe.Open(sound)) return {};
    const xaudio::SoundInput::Tags tags = probe.SongTags();
    probe.Close();
    return TitleFromTags(tags.title, tags.artist);
}

// The song's own file comes first; only a loose .cdg with its audio known gives a second file.
std::vector<std::string> KindSongFiles(const KindSong& song) {
    std::vector<std::string> files = {song.path};
    if (!song.audio.empty()) files.push_back(song.audio);
    return files;
}

// The file-name title is worked out first as the fallback. A sound's tags replace it when they
// give a title, and for MIDI the KAR lines come first with the file name as their fallback.
bool ReadKindSource(const KindSong& song, std::string& titleUtf8, std::string& artistUtf8, std::string& error) {
    const std::string fileName = platform::Cp949ToUtf8(FileNameOf(song.path));
    SongTitle title = TitleFromFileName(fileName);
    SongTitle tagged;  // from the sound's own tags, which win
    // A song without a row gives an empty id and ends in the last branch's error.
    const std::string id = song.kind ? song.kind->id : "";
    if (id == "cdg" && xaudio::PathExtension(song.path) == "zip") {
        ZipArchive archive;
        ZipSong inside;
        if (!archive.OpenFile(song.path.c_str(), error) || !FindZipSong(archive, inside, error)) return false;
        std::vector<uint8_t> audio;
        if (!archive.Read(size_t(inside.audio), audio, error)) return false;
        xaudio::SoundSource sound;
        sound.reader = xaudio::MemoryByteSource(std::make_shared<std::string>(audio.begin(), audio.end()));
        sound.path = FileNameOf(archive.Entries()[size_t(inside.audio)].name);
        tagged = TagsOfSound(sound);
    } else if (id == "cdg") {
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(song.path.c_str(), kMaxCdgBytes, bytes, error)) return false;
        if (bytes.size() < size_t(CdgDecoder::kPacketBytes)) {
            error = "the CD+G file holds not one packet";
            return false;
        }
        // Unlike OpenCdg, this does not look for the audio again; KindSongOfFile and FindCdg are
        // what fill song.audio.
        if (song.audio.empty()) {
            error = "no audio beside the CD+G file (the same name with .mp3, .ogg, .flac, .wav or .m4a)";
            return false;
        }
        xaudio::SoundSource sound;
        sound.path = song.audio;
        tagged = TagsOfSound(sound);
    } else if (id == "video") {
        xaudio::SoundSource source;
        source.path = song.path;
        xaudio::FfmpegInput probe;
        if (const int err = probe.Open(source)) {
            error = std::string(xaudio_error_string(short(err)));
            if (!probe.Reason().empty()) error += ": " + probe.Reason();
            return false;
        }
        const xaudio::SoundInput::Tags tags = probe.SongTags();
        tagged = TitleFromTags(tags.title, tags.artist);
        probe.Close();
    } else if (id == "midi") {
        MidiSong midi;
        if (!ReadMidiFile(song.path.c_str(), midi, error)) return false;
        const KarLyrics kar = ReadKarLyrics(midi, xaudio::PathExtension(song.path) == "kar");
        title = ChooseSongTitle(kar.title, kar.artist, fileName);
    } else {
        error = "not a song of a kind the table knows";
        return false;
    }
    // Tags only win when they gave a title; an artist-only tag pair is already empty from
    // TitleFromTags.
    if (!tagged.title.empty()) title = tagged;
    titleUtf8 = title.title;
    artistUtf8 = title.artist;
    return true;
}

// "%04d" pads with zeros: 7 gives "0007", 12345 gives "12345" and -1 gives "-001".
std::string NumberDigits(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", number);
    return digits;
}

const SongKindDriver* SongKinds(size_t* count) {
    // The count is 3, one for each row of kKinds.
    if (count) *count = sizeof kKinds / sizeof kKinds[0];
    return kKinds;
}

const SongKindDriver* SongKindById(const std::string& id) {
    for (const SongKindDriver& row : kKinds)
        if (id == row.id) return &row;
    return nullptr;
}

bool FindKindSong(const std::vector<std::string>& folders, int number, KindSong& song) {
    // Numbers outside 0..9999 are refused before any file is looked at.
    if (number < 0 || number > 9999) return false;
    // The console's own lookup first, exactly as it goes: a package in any
    // folder, then the first folder's MP3.
    for (const std::string& folder : folders)
        if (IsFile(Join(folder, SongName(number, "mpk")))) return false;
    // The first folder in list order that holds ZZ_nnnn.mp3 decides, and no later folder is asked.
    for (const std::string& folder : folders) {
        const std::string mp3 = Join(folder, SongName(number, "mp3"));
        if (!IsFile(mp3)) continue;
        // An MP3 with a .cdg and no lyrics beside it is an MP3+G song's audio.
        const std::string cdg = Join(folder, SongName(number, "cdg"));
        // An MP3 with a .gas is the console's MP3 + GAS song, and an MP3 with no .cdg is its MP3
        // without lyrics. Both return false, so the console plays them.
        if (IsFile(Join(folder, SongName(number, "gas"))) || !IsFile(cdg)) return false;
        // The song is reset so that fields from an earlier lookup are not carried over.
        song = KindSong{};
        song.kind = &kKinds[0];
        song.path = cdg;
        song.audio = mp3;
        song.number = number;
        return true;
    }
    // Folders are the outer loop and rows the inner one: a video in the first folder beats a .cdg
    // in the second.
    for (const std::string& folder : folders)
        for (const SongKindDriver& row : kKinds) {
            // A fresh KindSong for each attempt keeps a failed find's partial fields out of the
            // result.
            KindSong found;
            if (row.find(folder, number, found)) {
                found.kind = &row;
                song = found;
                return true;
            }
        }
    return false;
}

bool KindSongOfFile(const std::string& cp949Path, KindSong& song) {
    // The first row whose list holds the extension takes the file.
    const std::string ext = xaudio::PathExtension(cp949Path);
    for (const SongKindDriver& row : kKinds) {
        if (!HasExtension(row, ext)) continue;
        song = KindSong{};
        song.kind = &row;
        song.path = cp949Path;
        // Only a loose .cdg gets audio; a zip keeps its sound inside.
        if (ext == "cdg") song.audio = CdgAudioBeside(cp949Path);
        int number = -1;
        // The number comes from a ZZ_nnnn name and otherwise stays -1; the row that
        // KindOfSongFileName returns is not used here.
        KindOfSongFileName(FileNameOf(cp949Path), &number);
        song.number = number;
        return true;
    }
    return false;
}

const SongKindDriver* KindOfSongFileName(const std::string& name, int* number) {
    // "ZZ_0042.kar" passes: it is at least nine long, starts with "ZZ_", has a dot at index 7 and
    // four digits between.
    if (name.size() < 9 || name.compare(0, 3, "ZZ_") != 0 || name[7] != '.') return nullptr;
    if (!std::all_of(name.begin() + 3, name.begin() + 7, [](char c) { return c >= '0' && c <= '9'; })) return nullptr;
    const std::string ext = name.substr(8);
    for (const SongKindDriver& row : kKinds) {
        if (!HasExtension(row, ext)) continue;
        // stoi gets exactly four digits checked above, so "ZZ_0042.kar" gives 42 and the midi row.
        if (number) *number = std::stoi(name.substr(3, 4));
        return &row;
    }
    return nullptr;
}

// "x\ZZ_0042.kar" gives "x\ZZ_0042.title". A .cdg and a .zip of the same number share one title
// file.
std::string TitlePathOf(const std::string& songPath) { return Stem(songPath) + ".title"; }

bool ReadTitleBeside(const std::string& songPath, std::string& title, std::string& artist) {
    // Only the first 1024 bytes are read; the two lines are expected to fit in them.
    FILE* f = platform::OpenFile(TitlePathOf(songPath).c_str(), "rb");
    if (!f) return false;
    char buffer[1024];
    const size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    std::string text(buffer, n);
    // A leading UTF-8 byte order mark is dropped so it does not become part of the title.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    size_t at = 0;
    // At most two lines are taken, so "T\r\nA\r\nD" gives the title "T" and the artist "A"; the
    // digest line is not read.
    while (at <= text.size() && lines.size() < 2) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    // Missing lines become empty: an empty file still gives true, with an empty title and an empty
    // artist.
    lines.resize(2);
    title = platform::Utf8ToCp949(lines[0]);
    artist = platform::Utf8ToCp949(lines[1]);
    return true;
}

}  // namespace kinds
