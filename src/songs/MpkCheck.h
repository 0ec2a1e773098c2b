// Whether a package can be played at all, told from its size and the start
// of its parts without reading it whole: the finder, the song book and the
// console ask before a damaged package reaches the player, whose own error
// ("no input file name given") would say nothing about the song.
#pragma once

#include <cstdint>

namespace songs {

enum class MpkDamage {
    none,
    unreadable,  // it cannot be opened for reading, or is no file
    empty,       // 0 bytes
    headerCut,   // shorter than the two lengths at its start
    notPackage,  // the lengths describe no package: its lyrics part is no GAS file and the sizes do not add up
    cutShort,    // shorter than its lengths declare: a copy or download that stopped
    noMusic,     // its MP3 part is empty
};

struct MpkCheckResult {
    MpkDamage damage = MpkDamage::none;
    uint64_t size = 0;      // bytes of the file
    uint64_t declared = 0;  // 8 + L1 + L2, when the header is there
};

// path is CP949, as the lookup names it.
MpkCheckResult CheckMpk(const char* path);

// What is wrong, in words for tools and the song book (English) and for the
// console (CP949 Korean). Empty for none.
const char* MpkDamageText(MpkDamage damage);
const char* MpkDamageKorean(MpkDamage damage);

}  // namespace songs
