// What the GTK module (libsobrel_gtk.so) needs from the program that loads
// it: the program's own text and path conversions, which carry its state
// (the folders relative paths map to), so the module keeps no copy of them.
#pragma once

#include <string>

#include "platform/windef.h"

namespace platform {

// The window a standard dialog belongs to: the chooser stays over it and
// opens centred on it.
struct GtkDialogOwner {
    unsigned long x11Window = 0;  // 0: none known
    RECT rect{0, 0, 0, 0};        // screen; empty: centre on the screen
};

struct GtkModuleText {
    std::string (*nativePath)(const char* cp949Path);
    std::string (*cp949ToUtf8)(const std::string& cp949);
    std::string (*utf8ToCp949)(const std::string& utf8);
};

}  // namespace platform
