#include "songs/MpkCheck.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/codepage.h"

namespace songs {

namespace {

uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// GAS files of both versions begin "GAS 1."; a part cut before its first
// bytes counts when what is there agrees.
bool BeginsLikeGas(const unsigned char* p, size_t have) {
    static const char kMagic[] = "GAS 1.";
    const size_t n = have < 6 ? have : 6;
    return std::memcmp(p, kMagic, n) == 0;
}

}  // namespace

MpkCheckResult CheckMpk(const char* path) {
    MpkCheckResult r;
    FILE* f = platform::OpenFile(path, "rb");
    struct stat st;
    if (!f || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (f) std::fclose(f);
        r.damage = MpkDamage::unreadable;
        return r;
    }
    r.size = uint64_t(st.st_size);
    unsigned char head[16];
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (r.size == 0) {
        r.damage = MpkDamage::empty;
        return r;
    }
    if (got < 8) {
        r.damage = MpkDamage::headerCut;
        return r;
    }
    const uint64_t lyrics = Le32(head), mp3 = Le32(head + 4);
    r.declared = 8 + lyrics + mp3;
    // A package may hold no lyrics at all; one that does begins them with
    // the GAS signature.
    const bool lyricsFit = lyrics == 0 || (lyrics >= 8 && BeginsLikeGas(head + 8, got - 8));
    if (r.declared > r.size) {
        r.damage = lyricsFit ? MpkDamage::cutShort : MpkDamage::notPackage;
        return r;
    }
    // A whole package whose lyrics are no GAS file still plays, without
    // lyrics; the song book tells about its lyrics.
    if (mp3 == 0) r.damage = MpkDamage::noMusic;
    return r;
}

const char* MpkDamageText(MpkDamage damage) {
    switch (damage) {
        case MpkDamage::none: return "";
        case MpkDamage::unreadable: return "the package cannot be read";
        case MpkDamage::empty: return "the package is empty";
        case MpkDamage::headerCut: return "the package is cut short within its header";
        case MpkDamage::notPackage: return "the file is no package: its lengths do not fit its size";
        case MpkDamage::cutShort: return "the package is shorter than its lengths declare";
        case MpkDamage::noMusic: return "the package holds no MP3 part";
    }
    return "";
}

const char* MpkDamageKorean(MpkDamage damage) {
    switch (damage) {
        case MpkDamage::none: return "";
        case MpkDamage::unreadable: return "화일을 읽을 수 없습니다";
        case MpkDamage::empty: return "화일이 비어 있습니다";
        case MpkDamage::headerCut: return "화일이 머리 부분에서 잘렸습니다";
        case MpkDamage::notPackage: return "MPK 노래 화일이 아닙니다";
        case MpkDamage::cutShort: return "화일이 중간에 잘렸습니다";
        case MpkDamage::noMusic: return "노래(MP3) 부분이 비어 있습니다";
    }
    return "";
}

}  // namespace songs
