// Where the program's files live.
#pragma once

#include <string>

namespace platform {

// The name of the settings file in the user's configuration folder.
constexpr const char* kSettingsFileName = "settings.conf";

// The native path of a file of the user's own configuration (settings,
// saved state) by its plain name.
std::string ConfigFile(const char* name);

}  // namespace platform
