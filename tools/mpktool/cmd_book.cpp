// mpktool book FOLDER... [--html OUT.html] [--csv OUT.csv]: the song book of
// the folders, as a printable HTML page and as CSV; without either option the
// CSV goes to standard output.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "platform/String.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "songs/FileUtil.h"
#include "songs/SongBook.h"

namespace {

// Whether the path names a stream rather than a file: a device such as
// /dev/stdout (even when the shell sent standard output to a file), a pipe
// or a terminal. A new file cannot take its place, and must not: a file of
// ours in /dev, or one renamed over what standard output was sent to, would
// lose the book or what was written before it.
bool IsStream(const std::string& cp949Path) {
    if (cp949Path.empty()) return false;
    const std::string native = platform::NativePath(cp949Path.c_str());
    struct stat st;
    return native.compare(0, 5, "/dev/") == 0 ||
           (::stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
}

// A file is replaced whole once complete; a stream is written as it is, at
// its end (standard output sent to a file with >> keeps what it holds).
bool WriteWhole(const std::string& cp949Path, const std::string& bytes) {
    if (IsStream(cp949Path)) {
        std::fflush(stdout);
        FILE* f = platform::OpenFile(cp949Path.c_str(), "ab");
        if (!f) return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return (std::fclose(f) == 0) && ok;
    }
    CString temp;
    FILE* f = platform::OpenReplacement(cp949Path.c_str(), temp);
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return platform::CommitReplacement(f, temp, cp949Path.c_str(), ok) == platform::Commit::done;
}

int RunBook(int argc, char** argv) {
    std::vector<std::string> folders;
    std::string html, csv;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--html" || a == "--csv") {
            if (i + 1 >= argc) return mpktool::BadUsage("an option needs its value");
            if (!mpktool::ToCp949(argv[++i], a == "--html" ? html : csv))
                return mpktool::Fail("a path holds characters that code page 949 cannot spell");
        } else if (a.compare(0, 2, "--") == 0) {
            return mpktool::BadUsage("usage: mpktool book FOLDER... [--html OUT.html] [--csv OUT.csv]");
        } else {
            std::string folder;
            if (!mpktool::ToCp949(argv[i], folder)) return mpktool::Fail("a path holds characters that code page 949 cannot spell");
            folders.push_back(folder);
        }
    }
    if (folders.empty()) return mpktool::BadUsage("usage: mpktool book FOLDER... [--html OUT.html] [--csv OUT.csv]");
    const std::vector<songs::SongBookEntry> entries = songs::ListSongs(folders, true);
    if (html.empty() && csv.empty()) {
        const std::string text = songs::SongBookCsv(entries);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (!html.empty() && !WriteWhole(html, songs::SongBookHtml(entries))) return mpktool::Fail("cannot write the HTML file");
    if (!csv.empty() && !WriteWhole(csv, songs::SongBookCsv(entries))) return mpktool::Fail("cannot write the CSV file");
    size_t hidden = 0;
    for (const songs::SongBookEntry& e : entries) hidden += e.hiddenBy.empty() ? 0 : 1;
    // Not into a book that went to standard output.
    std::FILE* to = IsStream(html) || IsStream(csv) ? stderr : stdout;
    std::fprintf(to, "%zu songs", entries.size() - hidden);
    if (hidden) std::fprintf(to, " and %zu hidden by a song of the same number", hidden);
    std::fprintf(to, "\n");
    return 0;
}

const mpktool::Command kCmd{"book", "FOLDER... [--html OUT.html] [--csv OUT.csv]",
                            "list the songs of the folders by number and by title, as HTML or CSV", RunBook};

}  // namespace
