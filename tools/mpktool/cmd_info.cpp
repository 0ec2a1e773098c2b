// mpktool info FILE.mpk: a package's two lengths and its lyrics' header lines.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "platform/String.h"
#include "platform/codepage.h"

namespace {

// The header lines lie at the start of the lyrics; this much of a lyrics
// part is plenty for them.
constexpr uint32_t kLyricsPeek = 1 << 20;
constexpr int kHeaderLines = 9;

uint32_t Le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Lines 0 to 8 of a GAS 1.1 file: zero-terminated after a 28-byte header.
bool HeaderLines11(const std::string& gas, std::vector<std::string>& lines, std::string& summary) {
    if (gas.size() < 28) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(gas.data());
    int32_t offset, count;
    double scale;
    std::memcpy(&offset, p + 8, 4);
    std::memcpy(&scale, p + 12, 8);
    std::memcpy(&count, p + 20, 4);
    char buf[160];
    std::snprintf(buf, sizeof buf, "GAS 1.1, %d lines, %u timing entries, time offset %d, time scale %.17g", count,
                  Le32(p + 24) / 4, offset, scale);
    summary = buf;
    size_t at = 28;
    for (int i = 0; i < count && i < kHeaderLines && at < gas.size(); ++i) {
        size_t end = gas.find('\0', at);
        if (end == std::string::npos) end = gas.size();
        lines.push_back(gas.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

// Lines 0 to 8 of a GAS 1.0 file: the text block after a 12-byte header,
// lines ended by CR LF or a zero byte, spaces trimmed as the loader does.
bool HeaderLines10(const std::string& gas, std::vector<std::string>& lines, std::string& summary) {
    if (gas.size() < 12) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(gas.data());
    const size_t textBytes = size_t(p[8] | p[9] << 8), timingBytes = size_t(p[10] | p[11] << 8);
    char buf[120];
    std::snprintf(buf, sizeof buf, "GAS 1.0, text block %zu bytes, %zu timing entries", textBytes, timingBytes / 4);
    summary = buf;
    const size_t end = 12 + textBytes < gas.size() ? 12 + textBytes : gas.size();
    std::string line;
    for (size_t at = 12; at < end && int(lines.size()) < kHeaderLines; ++at) {
        const char c = gas[at];
        if (c == '\r' || c == '\0' || at + 1 == end) {
            if (c != '\r' && c != '\0') line += c;
            if (c == '\r') ++at;  // its LF
            const size_t first = line.find_first_not_of(' ');
            line = first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(' ') - first + 1);
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return true;
}

int RunInfo(int argc, char** argv) {
    if (argc != 2) return mpktool::BadUsage("usage: mpktool info FILE.mpk");
    const std::string path = platform::Utf8ToCp949(argv[1]);
    CString message;
    if (platform::Cp949ToUtf8(path) != argv[1]) return mpktool::Fail("the path holds characters that code page 949 cannot spell");
    FILE* f = platform::OpenFile(path.c_str(), "rb");
    struct stat st;
    if (f && (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode))) {
        std::fclose(f);
        f = nullptr;
    }
    if (!f) {
        message.Format("%s: cannot open the package", path.c_str());
        return mpktool::Fail(message);
    }
    const uint64_t size = uint64_t(st.st_size);
    unsigned char header[8];
    if (std::fread(header, 1, 8, f) != 8) {
        std::fclose(f);
        message.Format("%s: %llu bytes, too short for the two lengths", path.c_str(), (unsigned long long)size);
        return mpktool::Fail(message);
    }
    const uint32_t l1 = Le32(header), l2 = Le32(header + 4);
    const uint64_t needed = 8 + uint64_t(l1) + l2;
    std::printf("lyrics length: %u\nMP3 length: %u\nfile size: %llu", l1, l2, (unsigned long long)size);
    if (size < needed)
        std::printf(" (%llu bytes short)\n", (unsigned long long)(needed - size));
    else if (size > needed)
        std::printf(" (%llu bytes after the parts, ignored)\n", (unsigned long long)(size - needed));
    else
        std::printf("\n");

    std::string gas(l1 < kLyricsPeek ? l1 : kLyricsPeek, '\0');
    gas.resize(std::fread(gas.data(), 1, gas.size(), f));
    std::fclose(f);

    std::vector<std::string> lines;
    std::string summary;
    const std::string magic = gas.substr(0, 8);
    bool known = false;
    if (magic == std::string("GAS 1.1\0", 8))
        known = HeaderLines11(gas, lines, summary);
    else if (magic == std::string("GAS 1.0\0", 8))
        known = HeaderLines10(gas, lines, summary);
    if (known) {
        std::printf("lyrics: %s\n", summary.c_str());
        for (size_t i = 0; i < lines.size(); ++i) std::printf("  line %zu: %s\n", i, platform::Cp949ToUtf8(lines[i]).c_str());
    }
    if (size < needed) {
        message.Format("%s: the package is shorter than its lengths declare", path.c_str());
        return mpktool::Fail(message);
    }
    if (!known) {
        message.Format("%s: the lyrics part is not a GAS file", path.c_str());
        return mpktool::Fail(message);
    }
    return 0;
}

const mpktool::Command kCmd{"info", "FILE.mpk", "print a package's two lengths and its lyrics' header lines", RunInfo};

}  // namespace
