/*
 * Opens the file through the platform code-page path, checks with fstat that it is not a folder
 * and not over the limit, then reads it in one fread. Each failure leaves out empty with an ASCII
 * reason in error.
 */
#include "kinds/FileBytes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"

namespace kinds {

bool ReadFileBytes(const char* cp949Path, uint64_t maxBytes, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    FILE* f = platform::OpenFile(cp949Path, "rb");
    if (!f) {
        error = std::string("cannot open the file: ") + std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = false;
    if (fstat(fileno(f), &st) != 0) {
        error = std::string("cannot read the file: ") + std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        error = "a folder, not a file";
    } else if (uint64_t(st.st_size) > maxBytes) {
        // The limit is shown in whole MB: 64 MB for a CD+G file.
        error = "the file is larger than " + std::to_string(maxBytes >> 20) + " MB";
    } else {
        out.resize(size_t(st.st_size));
        // An empty file reads nothing and succeeds.
        const size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
        if (got != out.size()) {
            // A short read is blamed on a stream error when one is set; otherwise the file shrank
            // after fstat.
            error = std::ferror(f) ? std::string("cannot read the file: ") + std::strerror(errno)
                                   : std::string("the file became shorter while it was read");
            out.clear();
        } else {
            ok = true;
        }
    }
    // The file is closed on every path once it has been opened.
    std::fclose(f);
    return ok;
}

}  // namespace kinds
