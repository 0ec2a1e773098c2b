// Reading a whole song file into memory, with a size limit so that a wrong
// file (a disc image named .cdg) is refused instead of filling the memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kinds {

// False with a reason (ASCII) when the file cannot be opened or read, is a
// folder, or is larger than maxBytes.
bool ReadFileBytes(const char* cp949Path, uint64_t maxBytes, std::vector<uint8_t>& out, std::string& error);

}  // namespace kinds
