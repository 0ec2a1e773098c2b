#include "platform/userfolders.h"

namespace platform {

std::string ConfigFile(const char* name) { return name ? name : ""; }

}  // namespace platform
