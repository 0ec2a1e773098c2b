// The table of backends and the choice among them.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/backend.h"

namespace platform {
namespace {

// One row of the backend table: the name that SelectBackend matches with strcmp, a description,
// and the constructor, which may return null when its backend cannot start.
struct BackendEntry {
    const char* name;
    const char* description;
    Backend* (*create)();
};

// Built with SOBREL_HAVE_SDL the table has an "sdl" row; without it, asking for "sdl" finds no row
// and fails.
const BackendEntry kBackends[] = {
#ifdef SOBREL_HAVE_SDL
    {"sdl", "SDL2 windows on the desktop", CreateSdlBackend},
#endif
    {"headless", "no display: the test instrument", CreateHeadlessBackend},
};

// Owns the backend in use; a successful SelectBackend with another name replaces and destroys it.
std::unique_ptr<Backend> gBackend;

// A display counts as available when DISPLAY or WAYLAND_DISPLAY is set and non-empty.
bool DisplayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

// Asking for the backend already in use succeeds without building a new one, and a null name
// matches nothing. The first row with the name decides: if its constructor returns null the search
// ends with false and the current backend stays.
bool SelectBackend(const char* name) {
    if (gBackend && name && std::strcmp(gBackend->Name(), name) == 0) return true;
    for (const auto& entry : kBackends) {
        if (!name || std::strcmp(entry.name, name) != 0) continue;
        if (Backend* b = entry.create()) {
            gBackend.reset(b);
            return true;
        }
        return false;
    }
    return false;
}

// Tries in order the name in SOBREL_BACKEND, then "sdl" when a display is available, then
// "headless", so an unknown or failing name in the variable falls back to the automatic choice.
Backend& CurrentBackend() {
    if (!gBackend) {
        const char* chosen = std::getenv("SOBREL_BACKEND");
        if (!(chosen && SelectBackend(chosen))) {
            if (!(DisplayAvailable() && SelectBackend("sdl"))) SelectBackend("headless");
        }
    }
    return *gBackend;
}

}  // namespace platform
