// Title and artist of a song that brings no tags of its own: from the KAR
// "@T" lines when there are any, else from the file's name in the usual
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

// The KAR title and artist when the KAR lines give a title, else the file
// name's: an artist is never taken from the one with the title of the other.
SongTitle ChooseSongTitle(const std::string& karTitle, const std::string& karArtist, const std::string& fileName);

}  // namespace kinds
