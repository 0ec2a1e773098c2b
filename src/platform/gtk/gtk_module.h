// What the GTK module (libsobrel_gtk.so) needs from the program that loads
// it: the program's own text and path conversions, which carry its state
// (the folders relative paths map to), so the module keeps no copy of them.
#pragma once

#include <string>

namespace platform {

struct GtkModuleText {
    std::string (*nativePath)(const char* cp949Path);
    std::string (*cp949ToUtf8)(const std::string& cp949);
    std::string (*utf8ToCp949)(const std::string& utf8);
};

}  // namespace platform
