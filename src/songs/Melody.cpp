/*
 * Turns a melody's notes into the extras format (the mark, then a "NOTE" chunk) and reads them
 * back, checking each note on the way in. ReadPackageMelody looks for the ZZ_nnnn.melody side file
 * first and only falls back to the bytes after the package's two parts, whose size comes from the
 * MPK header. DecodeMelody walks the chunks past the mark, skips chunks it does not know, and
 * decodes only the first "NOTE" chunk. Each reader clears notes and error before it starts.
 */
#include "songs/Melody.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"
#include "songs/MpkPackage.h"

namespace songs {
namespace {

constexpr char kNoteChunk[] = "NOTE";
constexpr size_t kChunkHead = 8;
// Three 32-bit fields per note: start, end, MIDI number.
constexpr size_t kNoteBytes = 12;

uint32_t Le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// Notes are numbered from one in messages, so index 0 reads "melody note 1".
std::string At(size_t note, const char* what) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "melody note %zu: %s", note + 1, what);
    return buf;
}

MelodyState DecodeNotes(const unsigned char* body, size_t length, std::vector<MelodyNote>& notes, std::string& error) {
    // A 30-byte body, for example, leaves 6 bytes over and is rejected before any note is read.
    if (length % kNoteBytes != 0) {
        error = "the melody's length is not a whole number of notes";
        return MelodyState::damaged;
    }
    std::vector<MelodyNote> read;
    read.reserve(length / kNoteBytes);
    for (size_t k = 0; k < length / kNoteBytes; ++k) {
        const unsigned char* p = body + k * kNoteBytes;
        const MelodyNote n{int32_t(Le32(p)), int32_t(Le32(p + 4)), int32_t(Le32(p + 8))};
        if (n.startMs < 0 || n.endMs <= n.startMs) {
            error = At(k, "it ends before it starts");
            return MelodyState::damaged;
        }
        if (n.midi < 0 || n.midi > 127) {
            error = At(k, "its pitch is no MIDI note");
            return MelodyState::damaged;
        }
        // Equal starts pass, so two notes may begin together.
        if (!read.empty() && n.startMs < read.back().startMs) {
            error = At(k, "it starts before the note ahead of it");
            return MelodyState::damaged;
        }
        read.push_back(n);
    }
    // Notes change only here, after every note has passed, so a damaged chunk never leaves some
    // notes behind.
    notes = std::move(read);
    return MelodyState::ok;
}

}  // namespace

std::string EncodeMelody(const std::vector<MelodyNote>& notes) {
    if (notes.empty()) return std::string();
    // Only the mark's 8 bytes are copied, not its terminating NUL.
    std::string out(kExtrasMark, kExtrasMarkSize);
    out += kNoteChunk;
    // Three notes give a length of 36, so the whole output is 8 + 8 + 36 = 52 bytes.
    Put32(out, uint32_t(notes.size() * kNoteBytes));
    for (const MelodyNote& n : notes) {
        Put32(out, uint32_t(n.startMs));
        Put32(out, uint32_t(n.endMs));
        Put32(out, uint32_t(n.midi));
    }
    return out;
}

MelodyState DecodeMelody(std::string_view extras, std::vector<MelodyNote>& notes, std::string& error) {
    notes.clear();
    error.clear();
    // Bytes that do not begin with the mark are not our extras, so they mean no melody rather than
    // a damaged one.
    if (extras.size() < kExtrasMarkSize || extras.compare(0, kExtrasMarkSize, kExtrasMark) != 0) return MelodyState::none;
    const auto* bytes = reinterpret_cast<const unsigned char*>(extras.data());
    for (size_t at = kExtrasMarkSize; at < extras.size();) {
        if (extras.size() - at < kChunkHead) {
            error = "the extras end within a chunk's head";
            return MelodyState::damaged;
        }
        const uint32_t length = Le32(bytes + at + 4);
        // Subtracting on the right cannot underflow after the check above. With 20 bytes of extras
        // and a chunk at 8, a length of 12 exceeds the 4 bytes left.
        if (length > extras.size() - at - kChunkHead) {
            error = "a chunk of the extras is cut short";
            return MelodyState::damaged;
        }
        if (extras.compare(at, 4, kNoteChunk) == 0) return DecodeNotes(bytes + at + kChunkHead, length, notes, error);
        at += kChunkHead + length;
    }
    return MelodyState::none;
}

std::string MelodyFileOf(const std::string& cp949Package) {
    const size_t dot = cp949Package.find_last_of('.');
    const size_t slash = cp949Package.find_last_of("/\\");
    // Only a dot after the last separator counts, so "a.b/song" becomes "a.b/song.melody".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? cp949Package.substr(0, dot) : cp949Package) + ".melody";
}

MelodyState ReadPackageMelody(const char* cp949Package, std::vector<MelodyNote>& notes, std::string& error) {
    notes.clear();
    error.clear();
    if (FILE* side = platform::OpenFile(MelodyFileOf(cp949Package).c_str(), "rb")) {
        std::string extras(kMaxExtras, '\0');
        // A side file is read up to kMaxExtras, and any bytes past that are not looked at.
        extras.resize(std::fread(extras.data(), 1, extras.size(), side));
        std::fclose(side);
        return DecodeMelody(extras, notes, error);
    }
    FILE* f = platform::OpenFile(cp949Package, "rb");
    if (!f) return MelodyState::none;
    struct stat st;
    MpkHeader header;
    MelodyState state = MelodyState::none;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && ReadMpkHeader(f, header)) {
        const uint64_t parts = header.PackageSize(), size = uint64_t(st.st_size);
        // A file exactly as long as its parts has no extras and gives none.
        if (size > parts && fseeko(f, off_t(parts), SEEK_SET) == 0) {
            std::string extras(size - parts < kMaxExtras ? size_t(size - parts) : kMaxExtras, '\0');
            extras.resize(std::fread(extras.data(), 1, extras.size(), f));
            state = DecodeMelody(extras, notes, error);
        }
    }
    std::fclose(f);
    return state;
}

}  // namespace songs
