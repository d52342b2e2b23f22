// Files that hold secrets (account hashes, saved recording passwords): read
// with a size limit, written through a temporary file of mode 0600 that
// replaces the old one in a single rename, so the file is never readable by
// others and never half written.
#pragma once
#include <string>

bool WritePrivateFile(const std::string& path, const std::string& bytes);
// False when the file cannot be read, is not a regular file (a link, a
// folder, a FIFO: refused at once, the open never blocks) or is larger than
// maxBytes; missing, when given, then tells whether nothing is there at all.
bool ReadPrivateFile(const std::string& path, std::string& bytes, size_t maxBytes, bool* missing = nullptr);
