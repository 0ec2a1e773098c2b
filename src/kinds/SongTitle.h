// Title and artist of a song: from its file's own tags when they give a
// title, else from the KAR "@T" lines when there are any, else from the
// file's name in the usual
// MP3+G naming "Artist - Title", with a disc and track code in front
// ("SC8123-05 - Artist - Title") or a track number ("01. Artist - Title")
// left out, and underscores read as spaces in a name without spaces.
#pragma once

#include <string>

namespace kinds {

struct SongTitle {
    std::string title;   // UTF-8
    std::string artist;  // UTF-8, empty when unknown
};

// fileName: UTF-8, with or without its folder and extension. Our own
// numbered names (ZZ_0001) give no title.
SongTitle TitleFromFileName(const std::string& fileName);

// Tags as a container read them (UTF-8), trimmed, with one repair: MP3 tags
// written by Korean and Japanese software of the CP949 / Shift-JIS era are
// marked Latin-1 but hold those code pages' bytes, and arrive as Latin-1
// letters ("¾Æ¸®¶û" for "아리랑"). A text whose every character is below
// U+0100 is taken back to its bytes and, when those read as UTF-8, CP949 or
// Shift-JIS (as the MIDI lyrics' encodings are told), converted from that.
// Real Latin-1 ("Beyoncé") stays as it is. Empty when there is no title:
// an artist alone names no song.
SongTitle TitleFromTags(const std::string& tagTitle, const std::string& tagArtist);

// The KAR title and artist when the KAR lines give a title, else the file
// name's: an artist is never taken from the one with the title of the other.
SongTitle ChooseSongTitle(const std::string& karTitle, const std::string& karArtist, const std::string& fileName);

}  // namespace kinds
