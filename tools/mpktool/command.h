// mpktool's commands register themselves from their own files:
//   static const mpktool::Command kCommand{"image", "IN OUT.bmp", "decode a picture", RunImage};
#pragma once

#include <string>

namespace mpktool {

struct Command {
    // argv[0] is the command's name; returns the process exit status.
    typedef int (*Run)(int argc, char** argv);
    Command(const char* name, const char* usage, const char* summary, Run run);
    const char* name;
    const char* usage;
    const char* summary;
    Run run;
};

// A command-line path (UTF-8) as the system spells it; false when code page
// 949 cannot spell it, so that no command opens a garbled name.
bool ToCp949(const char* utf8, std::string& cp949);

// Prints the usage line to standard error and returns 2, the status of a
// command line that cannot be run.
int BadUsage(const char* usage);

// Prints "mpktool: <message>" to standard error (UTF-8; the message is CP949)
// and returns 1, for `return Fail(...)`.
int Fail(const char* cp949Message);

}  // namespace mpktool
