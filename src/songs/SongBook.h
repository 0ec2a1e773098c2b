// The song book: every song that the console's lookup finds in a list of
// song folders, with its number, title and artist read from the header lines
// of its lyrics, and the printable lists made from it.
#pragma once

#include <string>
#include <vector>

#include "songs/MpkCheck.h"

namespace songs {

struct SongBookEntry {
    int number = 0;          // 0 to 9999
    std::string digits;      // the four digits
    std::string title;       // CP949: header lines 2 and 3
    std::string artist;      // CP949: the credit lines 5 to 7 that are not empty, joined by ", "
    std::string folder;      // CP949, as given
    std::string file;        // CP949: the package or the MP3 file name
    bool package = false;    // ZZ_nnnn.mpk, else ZZ_nnnn.mp3 with ZZ_nnnn.gas, or a song of another kind
    // What kind of song it is, as singers see it (CP949): "MPK", "MP3", or
    // the song-kind table's name ("MP3+G", "영상", "MIDI"); kindId is ""
    // for the first two and the table's id ("cdg", "video", "midi") else.
    std::string kind;
    std::string kindId;
    std::string problem;     // ASCII: why its lyrics will not load, or why it cannot play; empty when all is well
    MpkDamage damage = MpkDamage::none;  // a package that cannot be played at all
    std::string hiddenBy;    // CP949: folder and file of the song that plays for this number
                             // instead of this one; empty for the song that plays
};

// The songs of the folders, one per number as playing it would resolve: a
// package in any folder (the first folder that has one) before an MP3 in
// any folder, and then the songs of the other kinds (kinds/SongKind.h),
// folder by folder in the table's order. Their titles come from the
// ZZ_nnnn.title beside them. With hidden, each is followed by the others of its number,
// which the console never plays, in the same order and marked with hiddenBy
// (the printed book lists them; the finder, which reserves by number, does
// not). Only the headers of the files are read. Entries are in number order.
std::vector<SongBookEntry> ListSongs(const std::vector<std::string>& folders, bool hidden = false);
// One song of one folder as the book lists it (its package when there is
// one, else its MP3); false when the folder holds neither.
bool DescribeSong(const std::string& folder, int number, SongBookEntry& entry);

// Titles in Korean dictionary order: Hangul first (가나다), then Latin
// letters (case ignored), then digits, then anything else; the number breaks ties.
void SortByTitle(std::vector<SongBookEntry>& entries);

// The book as UTF-8 CSV (a header row, then one row per entry in the given
// order) and as a printable A4 HTML page without external resources, listed
// by number and again by title. A hidden song is listed with the one that
// hides it.
std::string SongBookCsv(const std::vector<SongBookEntry>& entries);
std::string SongBookHtml(const std::vector<SongBookEntry>& entries);

}  // namespace songs
