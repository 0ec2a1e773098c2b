// mpktool: command-line access to the song library, lyrics, pictures and
// sound of the karaoke player.
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "platform/codepage.h"

#ifndef SOBREL_VERSION
#define SOBREL_VERSION "0"
#endif

namespace mpktool {
namespace {

std::vector<const Command*>& Registry() {
    static std::vector<const Command*> commands;
    return commands;
}

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: mpktool COMMAND ARGS...\n"
                 "       mpktool --help | --version\n"
                 "       mpktool COMMAND --help\n"
                 "Works on the karaoke player's files: songs, lyrics, pictures and sound.\n\n");
    for (const Command* c : Registry()) std::fprintf(to, "  mpktool %s %s\n      %s\n", c->name, c->usage, c->summary);
}

void CommandUsage(const Command* c, std::FILE* to) {
    std::fprintf(to, "usage: mpktool %s %s\n%s\n", c->name, c->usage, c->summary);
}

bool IsHelp(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

// An argument that looks like an option: a dash and a letter, or two dashes.
// A lone dash and negative numbers are values.
bool LooksLikeOption(const char* arg) {
    return arg[0] == '-' && (std::isalpha(static_cast<unsigned char>(arg[1])) || arg[1] == '-');
}

// Whether the usage line names the option as a word of its own.
bool Names(const char* usage, const char* option) {
    const size_t n = std::strlen(option);
    for (const char* p = std::strstr(usage, option); p; p = std::strstr(p + 1, option)) {
        const bool startOk = p == usage || p[-1] == ' ' || p[-1] == '[';
        const bool endOk = p[n] == '\0' || p[n] == ' ' || p[n] == ']';
        if (startOk && endOk) return true;
    }
    return false;
}

}  // namespace

Command::Command(const char* n, const char* u, const char* s, Run r) : name(n), usage(u), summary(s), run(r) {
    Registry().push_back(this);
}

bool ToCp949(const char* utf8, std::string& cp949) {
    cp949 = platform::Utf8ToCp949(utf8);
    return platform::Cp949ToUtf8(cp949) == utf8;
}

int BadUsage(const char* usage) {
    std::fprintf(stderr, "%s\n", usage);
    return 2;
}

int Fail(const char* cp949Message) {
    std::fprintf(stderr, "mpktool: %s\n", platform::Cp949ToUtf8(cp949Message).c_str());
    return 1;
}

}  // namespace mpktool

int main(int argc, char** argv) {
    using namespace mpktool;
    // A file size limit (ulimit -f) then fails the write that passes it, as a
    // full disk does, and the command keeps the old file and says so, instead
    // of being killed half-way through.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) {
        Usage(stderr);
        return 2;
    }
    if (IsHelp(argv[1])) {
        Usage(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("mpktool %s\n", SOBREL_VERSION);
        return 0;
    }
    const Command* command = nullptr;
    for (const Command* c : Registry())
        if (std::strcmp(c->name, argv[1]) == 0) command = c;
    if (!command) {
        if (LooksLikeOption(argv[1]))
            std::fprintf(stderr, "mpktool: unknown option '%s'\n", argv[1]);
        else
            std::fprintf(stderr, "mpktool: unknown command '%s'\n", argv[1]);
        Usage(stderr);
        return 2;
    }
    for (int i = 2; i < argc; ++i)
        if (IsHelp(argv[i])) {
            CommandUsage(command, stdout);
            return 0;
        }
    // An option the command does not know is refused before it runs, so a
    // mistyped option is never taken for a file name.
    for (int i = 2; i < argc; ++i)
        if (LooksLikeOption(argv[i]) && !Names(command->usage, argv[i])) {
            std::fprintf(stderr, "mpktool %s: unknown option '%s'\n", command->name, argv[i]);
            CommandUsage(command, stderr);
            return 2;
        }
    return command->run(argc - 1, argv + 1);
}
