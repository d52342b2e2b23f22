// Files that hold secrets (account hashes, saved recording passwords): read
// with a size limit, written through a temporary file of mode 0600 that
// replaces the old one in a single rename, so the file is never readable by
// others and never half written.
#pragma once
#include <string>

bool WritePrivateFile(const std::string& path, const std::string& bytes);
// False when the file cannot be read or is larger than maxBytes.
bool ReadPrivateFile(const std::string& path, std::string& bytes, size_t maxBytes);
