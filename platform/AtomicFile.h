#pragma once
#include <string>

// Replaces a file as a whole or not at all: the content goes to a temporary
// file in the same folder, is flushed to disk, and is then renamed over the
// old file. On failure the old file is left as it was and FALSE comes back.
// Leftovers of earlier saves that were cut off (see RemoveInterruptedSaves)
// are removed first. *pnError gets the system's error number of a failure.
bool ReplaceFileAtomically(const std::string& strPath, const std::string& strContent, int* pnError = nullptr);

// Removes what saves of this file that were killed half-way left behind:
// the temporary files the replacement names "<file>.tmp-" followed by six
// letters or digits, when they are regular files that no save still holds.
// Nothing else is touched.
void RemoveInterruptedSaves(const std::string& strPath);

// Reads a whole file; FALSE if it cannot be opened or read, with the system's
// error number in *pnError (ENOENT: there is no such file).
bool ReadWholeFile(const std::string& strPath, std::string& strContent, int* pnError = nullptr);
