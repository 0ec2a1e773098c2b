// mpktool book FOLDER... [--html OUT.html] [--csv OUT.csv]: the song book of
// the folders, as a printable HTML page and as CSV; without either option the
// CSV goes to standard output.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "platform/String.h"
#include "platform/atomicfile.h"
#include "songs/FileUtil.h"
#include "songs/SongBook.h"

namespace {

bool WriteWhole(const std::string& cp949Path, const std::string& bytes) {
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
    const std::vector<songs::SongBookEntry> entries = songs::ListSongs(folders);
    if (html.empty() && csv.empty()) {
        const std::string text = songs::SongBookCsv(entries);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (!html.empty() && !WriteWhole(html, songs::SongBookHtml(entries))) return mpktool::Fail("cannot write the HTML file");
    if (!csv.empty() && !WriteWhole(csv, songs::SongBookCsv(entries))) return mpktool::Fail("cannot write the CSV file");
    std::printf("%zu songs\n", entries.size());
    return 0;
}

const mpktool::Command kCmd{"book", "FOLDER... [--html OUT.html] [--csv OUT.csv]",
                            "list the songs of the folders by number and by title, as HTML or CSV", RunBook};

}  // namespace
