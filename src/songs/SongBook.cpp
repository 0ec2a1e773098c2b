/*
 * Builds the song book from song folders. ListSongs scans each distinct folder for ZZ_ plus four
 * digits with .mpk or .mp3, and for files the kind table recognises. It groups them by number,
 * orders each number's files as the lookup tries them, and fills one entry per file through
 * Describe, which reads only the start of the lyrics or package to get the title, artist and any
 * problem. DescribeSong does the same for one number in one folder. SortByTitle, SongBookCsv and
 * SongBookHtml turn finished entries into sorted, CSV and HTML output, converting CP949 text to
 * UTF-8 only at that last step.
 */
#include "songs/SongBook.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "kinds/SongKind.h"
#include "lyrics/GasFile.h"
#include "platform/codepage.h"
#include "songs/MpkPackage.h"

namespace songs {

namespace fs = std::filesystem;

namespace {

// The lines before the first lyric line count as the header; Describe pads what it reads to this
// count, so missing lines read as empty strings.
constexpr int kHeaderLines = GasFile::FIRST_LYRIC_LINE;
// The header lines with their ends, after the file's own header (under 64
// bytes): as much of the lyrics as the book reads.
constexpr size_t kHeaderPeek = 64 + kHeaderLines * (GasFile::MAX_LINE_BYTES + 1);

// Header lines of GAS bytes (the start of a file is enough) whose whole
// length is fullLength; the reason when the lyrics would not load.
std::string ReadHeader(const std::string& gas, uint64_t fullLength, std::vector<std::string>& lines) {
    // Fewer than 8 bytes is reported as cut short before the parser sees the data.
    if (gas.size() < 8) return "the lyrics are cut short";
    GasFile file;
    // Each parse error maps to a fixed ASCII reason; unreadable and notGas give the same text.
    switch (GasFile::Parse(gas, file)) {
        case GasFile::Error::none: break;
        case GasFile::Error::unreadable:
        case GasFile::Error::notGas: return "the lyrics are not a GAS file";
        case GasFile::Error::cutHeader: return "the lyrics are cut short";
        case GasFile::Error::negativeLineCount: return "the lyrics declare a negative number of lines";
        case GasFile::Error::badTimingLength: return "the lyrics' timing block is damaged";
    }
    // A declared size above fullLength means bytes are missing; the damaged-package path passes
    // SIZE_MAX so this check never fires there.
    if (file.DeclaredSize() > fullLength) return "the lyrics are shorter than they declare";
    // Keeps at most kHeaderLines lines; an empty return string means success with lines filled.
    lines.assign(file.lines.begin(), file.lines.begin() + std::min<size_t>(file.lines.size(), kHeaderLines));
    return "";
}

// A CP949 folder and a file name in it.
std::string Join(const std::string& folder, const std::string& name) {
    // An empty folder, or one ending in a slash or backslash, takes the name directly; otherwise a
    // backslash is inserted, so "C:\songs" and "a.mpk" give "C:\songs\a.mpk".
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
    return folder + "\\" + name;
}

// Reads up to count bytes from the start of the file and reports its whole size through size,
// which is 0 when the size cannot be found; the result is empty when the file does not open.
std::string ReadStart(const std::string& path, size_t count, uintmax_t& size) {
    std::error_code ec;
    size = fs::file_size(platform::NativePath(path.c_str()), ec);
    if (ec) size = 0;
    std::string out;
    FILE* f = platform::OpenFile(path.c_str(), "rb");
    if (!f) return out;
    out.resize(count);
    // Shrinks to the bytes actually read, so a file shorter than count yields a shorter string.
    out.resize(std::fread(out.data(), 1, count, f));
    std::fclose(f);
    return out;
}

// Fills title, artist, problem and damage of an entry whose folder, file, package and kindId are
// already set. Other kinds take their title from the kind's reader; a package is checked whole by
// CheckMpk but only its start is read; an MP3 song reads the GAS file with the same stem.
void Describe(SongBookEntry& e) {
    std::vector<std::string> lines;
    uintmax_t size = 0;
    if (!e.kindId.empty()) {
        kinds::ReadTitleBeside(Join(e.folder, e.file), e.title, e.artist);
        return;
    }
    if (e.package) {
        const std::string path = Join(e.folder, e.file);
        const MpkCheckResult check = CheckMpk(path.c_str());
        // Reads the package header plus enough bytes to cover the lyrics' header lines, which
        // follow the package header.
        const std::string head = ReadStart(path, MpkHeader::SIZE + kHeaderPeek, size);
        MpkHeader header;
        // whole is false when the start is too short to hold a full package header, so no lengths
        // can be trusted.
        const bool whole = ReadMpkHeader(head, header);
        if (check.damage != MpkDamage::none) {
            e.damage = check.damage;
            e.problem = std::string("damaged: ") + MpkDamageText(check.damage);
            // A package cut short, or without music, may still hold its
            // lyrics' header lines: the song keeps its name in the book.
            if ((check.damage == MpkDamage::cutShort || check.damage == MpkDamage::noMusic) && whole)
                ReadHeader(head.substr(MpkHeader::SIZE, std::min<size_t>(header.lyricsLength, kHeaderPeek)), SIZE_MAX,
                           lines);
        } else if (!whole) {
            // Without a full header there are no lengths to slice the lyrics by, so the entry
            // keeps no title or artist.
            e.problem = "the package is cut short";
            return;
        } else if (header.PackageSize() > size) {
            e.problem = "the package is shorter than its lengths declare";
            return;
        } else {
            // The lyrics slice is capped at kHeaderPeek, while the full lyricsLength is passed so
            // ReadHeader can tell when the GAS data declares more than the package holds.
            e.problem = ReadHeader(head.substr(MpkHeader::SIZE, std::min<size_t>(header.lyricsLength, kHeaderPeek)),
                                   header.lyricsLength, lines);
        }
    } else {
        // Replaces the last three characters of the name, so ZZ_0123.mp3 looks for ZZ_0123.gas in
        // the same folder.
        std::string gasName = e.file.substr(0, e.file.size() - 3) + "gas";
        const std::string path = Join(e.folder, gasName);
        std::error_code ec;
        if (!fs::is_regular_file(platform::NativePath(path.c_str()), ec)) {
            e.problem = "no lyrics file " + platform::Cp949ToUtf8(gasName) + " beside it";
            return;
        }
        const std::string head = ReadStart(path, kHeaderPeek, size);
        e.problem = ReadHeader(head, size, lines);
    }
    // Pads to kHeaderLines so the fixed indexes below read empty strings when the lyrics were
    // missing or short; a reported problem does not stop the fields being set from whatever lines
    // were read.
    lines.resize(kHeaderLines);
    e.title = lines[2];
    if (!lines[3].empty()) e.title += (e.title.empty() ? "" : " ") + lines[3];
    for (int i = 5; i <= 7; ++i)
        if (!lines[i].empty()) e.artist += (e.artist.empty() ? "" : ", ") + lines[i];
}

// Sorting key of one character: class, then the folded code point.
std::vector<std::pair<int, char32_t>> TitleKey(const std::string& cp949) {
    // Each character becomes a (class, code) pair, so comparing two keys lexicographically orders
    // by each character's class first, then its code; blanks are skipped and never affect order.
    std::vector<std::pair<int, char32_t>> key;
    const auto* s = reinterpret_cast<const unsigned char*>(cp949.data());
    for (size_t i = 0; i < cp949.size();) {
        const platform::Cp949Char c = platform::DecodeCp949(s + i, cp949.size() - i);
        i += size_t(c.bytes);
        char32_t u = c.code;
        if (u == ' ') continue;
        int cls = 3;
        // Class 0 sorts first; class 1 takes ASCII letters lowered, and a second range mapped onto
        // ASCII letters, so case is ignored; class 2 is ASCII digits; class 3 everything else.
        if ((u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x3131 && u <= 0x318E) || (u >= 0x1100 && u <= 0x11FF)) cls = 0;
        else if (u < 0x80 && std::isalpha(int(u))) cls = 1, u = char32_t(std::tolower(int(u)));
        else if (u >= 0xFF21 && u <= 0xFF5A) cls = 1, u = char32_t(std::tolower(int(u - 0xFF21 + 'A')));
        else if (u < 0x80 && std::isdigit(int(u))) cls = 2;
        key.push_back({cls, u});
    }
    return key;
}

std::string Utf8(const std::string& cp949) { return platform::Cp949ToUtf8(cp949); }

// Quotes a field only when it holds a comma, quote, CR or LF, doubling inner quotes, so a"b
// becomes "a""b".
std::string CsvField(const std::string& utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
    std::string out = "\"";
    for (char c : utf8) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Escapes the four characters that could end text or an attribute; every other byte, including
// UTF-8 sequences, passes unchanged.
std::string Html(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<SongBookEntry> ListSongs(const std::vector<std::string>& folders, bool hidden) {
    // A folder named twice (or by two spellings) holds its songs once.
    std::vector<bool> repeated(folders.size(), false);
    // Marks a folder repeated when it is the same directory as any earlier one; an error from
    // equivalent, such as a missing folder, returns false and leaves it unmarked.
    for (size_t fi = 0; fi < folders.size(); ++fi)
        for (size_t before = 0; before < fi && !repeated[fi]; ++before) {
            std::error_code ec;
            repeated[fi] = fs::equivalent(platform::NativePath(folders[fi].c_str()),
                                          platform::NativePath(folders[before].c_str()), ec);
        }
    // number -> every song file of it, in the order the lookup tries them:
    // packages of all folders first, then MP3 files, then the other kinds
    // folder by folder.
    struct Found {
        int rank;  // 0 package, 1 MP3, 2 another kind
        size_t folder;
        size_t row;  // the kind's row, for rank 2
        std::string file;
        const kinds::SongKindDriver* kind;
        // Orders by rank, then folder position, then kind row; the file name is not part of the
        // key.
        bool operator<(const Found& o) const { return std::tie(rank, folder, row) < std::tie(o.rank, o.folder, o.row); }
    };
    size_t kindCount = 0;
    // kindRows points at kindCount drivers; row is an index into it.
    const kinds::SongKindDriver* kindRows = kinds::SongKinds(&kindCount);
    std::map<int, std::vector<Found>> found;
    for (size_t fi = 0; fi < folders.size(); ++fi) {
        if (repeated[fi]) continue;
        std::error_code ec;
        const fs::path dir(platform::NativePath(folders[fi].c_str()));
        std::set<int> kindNumbers;  // numbers of this folder's files of the other kinds
        // A directory that cannot be opened or read sets ec, which just ends the scan of that
        // folder.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            int kindNumber = -1;
            // Files a kind recognises only record their number here; each kind's own find decides
            // below which file belongs to it.
            if (kinds::KindOfSongFileName(name, &kindNumber)) {
                kindNumbers.insert(kindNumber);
                continue;
            }
            // The lookup opens exactly "ZZ_" + four digits + ".mpk" or ".mp3".
            if (name.size() != 11 || name.compare(0, 3, "ZZ_") != 0) continue;
            if (!std::all_of(name.begin() + 3, name.begin() + 7, [](char c) { return c >= '0' && c <= '9'; })) continue;
            const bool package = name.compare(7, 4, ".mpk") == 0;
            if (!package && name.compare(7, 4, ".mp3") != 0) continue;
            if (it->is_directory(ec)) continue;
            // The four characters were checked as digits, so stoi cannot fail; ZZ_0042.mp3 gives
            // 42.
            const int number = std::stoi(name.substr(3, 4));
            Found f{package ? 0 : 1, fi, 0, name, nullptr};
            // An MP3 with a CD+G file and no lyrics beside it is an MP3+G song.
            if (!package) {
                // The stem is the folder joined with "ZZ_nnnn", to which .gas and .cdg are
                // appended.
                const std::string stem = Join(folders[fi], name.substr(0, 7));
                std::error_code e2;
                if (!fs::is_regular_file(platform::NativePath((stem + ".gas").c_str()), e2) &&
                    fs::is_regular_file(platform::NativePath((stem + ".cdg").c_str()), e2)) {
                    // Rank stays 1, so it still sorts among the MP3s, but the set kind makes
                    // Describe read it as a song of that kind.
                    f.kind = kinds::SongKindById("cdg");
                    f.file = name.substr(0, 7) + ".cdg";
                }
            }
            found[number].push_back(f);
        }
        for (const int number : kindNumbers) {
            for (size_t row = 0; row < kindCount; ++row) {
                kinds::KindSong song;
                if (!kindRows[row].find(folders[fi], number, song)) continue;
                const size_t slash = song.path.find_last_of("\\/");
                const std::string file = slash == std::string::npos ? song.path : song.path.substr(slash + 1);
                bool seen = false;
                // Skips a kind's file already listed for this folder and number, such as the .cdg
                // recorded from the MP3 check above.
                for (const Found& f : found[number]) seen = seen || (f.folder == fi && f.file == file);
                if (!seen) found[number].push_back({2, fi, row, file, &kindRows[row]});
            }
        }
    }
    std::vector<SongBookEntry> out;
    // std::map iterates numbers in ascending order, which is what makes the result number-ordered.
    for (auto& [number, files] : found) {
        // After sorting, the first file is the one the lookup plays for this number.
        std::sort(files.begin(), files.end());
        std::string plays;
        for (const Found& f : files) {
            SongBookEntry e;
            e.number = number;
            char digits[16];
            std::snprintf(digits, sizeof digits, "%04d", number);
            e.digits = digits;
            e.folder = folders[f.folder];
            e.package = f.rank == 0;
            e.file = f.file;
            e.kind = f.kind ? f.kind->name : e.package ? "MPK" : "MP3";
            e.kindId = f.kind ? f.kind->id : "";
            // The first file gets an empty hiddenBy; each later one records the folder and file of
            // that first one.
            e.hiddenBy = plays;
            if (plays.empty()) plays = Join(e.folder, e.file);
            Describe(e);
            out.push_back(e);
            // Without hidden only the first file, the one that plays, is kept.
            if (!hidden) break;
        }
    }
    return out;
}

bool DescribeSong(const std::string& folder, int number, SongBookEntry& entry) {
    // Numbers outside 0 to 9999 would not fit the four-digit name, so they are refused.
    if (number < 0 || number > 9999) return false;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", number);
    // Tries the package before the MP3; entry is reset only once a file is found, so a false
    // return leaves it untouched.
    for (const bool package : {true, false}) {
        const std::string file = std::string("ZZ_") + digits + (package ? ".mpk" : ".mp3");
        std::error_code ec;
        if (!fs::is_regular_file(platform::NativePath(Join(folder, file).c_str()), ec)) continue;
        entry = SongBookEntry{};
        entry.number = number;
        entry.digits = digits;
        entry.folder = folder;
        entry.package = package;
        entry.file = file;
        Describe(entry);
        return true;
    }
    return false;
}

void SortByTitle(std::vector<SongBookEntry>& entries) {
    // Stable, keyed on the whole title key and then the number; TitleKey is rebuilt on every
    // comparison.
    std::stable_sort(entries.begin(), entries.end(), [](const SongBookEntry& a, const SongBookEntry& b) {
        return std::make_tuple(TitleKey(a.title), a.number) < std::make_tuple(TitleKey(b.title), b.number);
    });
}

std::string SongBookCsv(const std::vector<SongBookEntry>& entries) {
    // The header row uses CR LF like every data row.
    std::string out = "number,title,artist,folder,file,kind,problem,hidden_by\r\n";
    for (const SongBookEntry& e : entries) {
        // The kind column holds kindId for other kinds, else "package" or "mp3+gas"; problem is
        // already ASCII and is not converted.
        out += e.digits + "," + CsvField(Utf8(e.title)) + "," + CsvField(Utf8(e.artist)) + "," +
               CsvField(platform::NativePath(e.folder.c_str())) + "," + CsvField(Utf8(e.file)) + "," +
               (!e.kindId.empty() ? e.kindId : e.package ? "package" : "mp3+gas") + "," + CsvField(e.problem) + "," +
               CsvField(e.hiddenBy.empty() ? "" : platform::NativePath(e.hiddenBy.c_str())) + "\r\n";
    }
    return out;
}

std::string SongBookHtml(const std::vector<SongBookEntry>& entries) {
    // Both orders are built from copies, so the caller's order is untouched.
    std::vector<SongBookEntry> byTitle = entries;
    SortByTitle(byTitle);
    std::vector<SongBookEntry> byNumber = entries;
    // Stable: the song that plays stays before those it hides.
    std::stable_sort(byNumber.begin(), byNumber.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    // Counts entries with no hiddenBy, the songs that actually play.
    const size_t playing = size_t(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.hiddenBy.empty(); }));

    // Builds one table; titleFirst puts the title column before the number column, and the artist
    // column is always last.
    auto table = [](const std::vector<SongBookEntry>& list, bool titleFirst) {
        std::string t = "<table>\n<thead><tr>";
        t += titleFirst ? "<th class=\"t\">\xEC\xA0\x9C\xEB\xAA\xA9</th><th class=\"n\">\xEB\xB2\x88\xED\x98\xB8</th>"
                        : "<th class=\"n\">\xEB\xB2\x88\xED\x98\xB8</th><th class=\"t\">\xEC\xA0\x9C\xEB\xAA\xA9</th>";
        t += "<th>\xEA\xB0\x80\xEC\x88\x98</th></tr></thead>\n<tbody>\n";
        for (const SongBookEntry& e : list) {
            const std::string number = "<td class=\"n\">" + e.digits + "</td>";
            std::string title = "<td class=\"t\">" + Html(Utf8(e.title));
            // Songs of the other kinds say which: "[MP3+G]", "[영상]", "[MIDI]".
            if (!e.kindId.empty()) title += " <span class=\"k\">[" + Html(Utf8(e.kind)) + "]</span>";
            // problem is ASCII, so it is escaped without conversion.
            if (!e.problem.empty()) title += " <span class=\"p\">(" + Html(e.problem) + ")</span>";
            // "(가려짐: 같은 번호의 PATH 이(가) 불립니다)": the number plays another song.
            if (!e.hiddenBy.empty())
                title += " <span class=\"p\">(\xEA\xB0\x80\xEB\xA0\xA4\xEC\xA7\x90: \xEA\xB0\x99\xEC\x9D\x80 "
                         "\xEB\xB2\x88\xED\x98\xB8\xEC\x9D\x98 " +
                         Html(platform::NativePath(e.hiddenBy.c_str())) +
                         " \xEC\x9D\xB4(\xEA\xB0\x80) \xEB\xB6\x88\xEB\xA6\xBD\xEB\x8B\x88\xEB\x8B\xA4)</span>";
            title += "</td>";
            // Each row is kept whole on a printed page by the tr style.
            t += "<tr>" + (titleFirst ? title + number : number + title) + "<td>" + Html(Utf8(e.artist)) + "</td></tr>\n";
        }
        return t + "</tbody>\n</table>\n";
    };

    // Texts below are UTF-8 byte escapes: the page leaves the system as UTF-8.
    std::string h =
        "<!DOCTYPE html>\n<html lang=\"ko\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>\xEB\x85\xB8\xEB\x9E\x98\xEB\xB0\xA9 \xEA\xB3\xA1\xEB\xAA\xA9\xEC\xA7\x91</title>\n<style>\n"
        "@page { size: A4; margin: 14mm 12mm; }\n"
        "body { font-family: sans-serif; font-size: 14pt; line-height: 1.35; margin: 0 auto; max-width: 186mm; }\n"
        "h1 { font-size: 22pt; margin: 0 0 4mm; }\n"
        "h2 { font-size: 17pt; margin: 6mm 0 3mm; page-break-before: always; }\n"
        "h2.first { page-break-before: auto; }\n"
        "table { border-collapse: collapse; width: 100%; }\n"
        "thead { display: table-header-group; }\n"
        "tr { page-break-inside: avoid; }\n"
        "th, td { border-bottom: 0.3mm solid #999; padding: 1.2mm 2mm; text-align: left; vertical-align: top; }\n"
        "th { border-bottom: 0.6mm solid #000; font-size: 12pt; }\n"
        "td.n, th.n { width: 22mm; white-space: nowrap; }\n"
        "td.n { font-family: monospace; font-size: 17pt; font-weight: bold; }\n"
        "td.t { font-weight: bold; }\n"
        ".p { color: #a00; font-weight: normal; font-size: 11pt; }\n"
        ".k { color: #06c; font-weight: normal; font-size: 11pt; }\n"
        "</style>\n</head>\n<body>\n"
        "<h1>\xEB\x85\xB8\xEB\x9E\x98\xEB\xB0\xA9 \xEA\xB3\xA1\xEB\xAA\xA9\xEC\xA7\x91</h1>\n"
        "<p>" + std::to_string(playing) + "\xEA\xB3\xA1</p>\n"
        "<h2 class=\"first\">\xEB\xB2\x88\xED\x98\xB8\xEC\x88\x9C</h2>\n";
    // The number table comes first under the heading styled to avoid a page break; the title
    // table's plain h2 starts a new printed page.
    h += table(byNumber, false);
    h += "<h2>\xEC\xA0\x9C\xEB\xAA\xA9\xEC\x88\x9C (\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4)</h2>\n";
    h += table(byTitle, true);
    h += "</body>\n</html>\n";
    return h;
}

}  // namespace songs
