#pragma once
#include <string>

// Replaces a file as a whole or not at all: the content goes to a temporary
// file in the same folder, is flushed to disk, and is then renamed over the
// old file. On failure the old file is left as it was and FALSE comes back.
bool ReplaceFileAtomically(const std::string& strPath, const std::string& strContent);

// Reads a whole file; FALSE if it cannot be opened or read.
bool ReadWholeFile(const std::string& strPath, std::string& strContent);
