/*
 * Loads named modules on first request and looks up symbols in them. ModuleSymbol checks a
 * mutex-guarded map; for an unseen name it calls Open, which tries the executable's folder, the
 * installed module folder relative to it, then the build folder, and the map keeps whatever handle
 * results. ModuleLoaded reports whether a name has been tried.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::string ExecutableDir() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // An unreadable link gives an empty folder, which makes Open skip both the executable's folder
    // and the installed one.
    if (n <= 0) return {};
    std::string path(buffer, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void* Open(const char* name) {
    const std::string file = std::string("libsobrel_") + name + ".so";
    std::string errors;
    const std::string exe = ExecutableDir();
    // Beside the program, where it is installed (bin/ and lib/.../sobrelmp3/
    // under one prefix), then where it was built.
    const std::string installed = exe.empty() ? std::string() : exe + "/../" + SOBREL_MODULE_SUBDIR;
    for (const std::string& dir : {exe, installed, std::string(SOBREL_MODULE_DIR)}) {
        if (dir.empty()) continue;
        const std::string path = dir + "/" + file;
        // An absent file is skipped silently; only a file that exists but fails to load adds
        // dlerror's reason.
        if (access(path.c_str(), F_OK) != 0) continue;
        if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
        errors += std::string("; ") + dlerror();
    }
    std::fprintf(stderr, "sobrelmp3: cannot load %s%s\n", file.c_str(), errors.empty() ? " (not found)" : errors.c_str());
    return nullptr;
}

}  // namespace

namespace {
std::mutex g_lock;
std::map<std::string, void*> g_loaded;
}  // namespace

void* ModuleSymbol(const char* name, const char* symbol) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto& loaded = g_loaded;
    auto it = loaded.find(name);
    // A null handle is stored too, so a module that failed is neither searched for nor reported
    // again.
    if (it == loaded.end()) it = loaded.emplace(name, Open(name)).first;
    return it->second ? dlsym(it->second, symbol) : nullptr;
}

bool ModuleLoaded(const char* name) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_loaded.count(name) != 0;
}

}  // namespace platform
