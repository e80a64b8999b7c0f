#pragma once
#include "platform/FileSystem.h"

#include <string>
#include <vector>

struct SFolderEntry
{
    std::string strName;
    SPathInfo info;
};

// Every entry of a folder, in the order the folder yields them: "." and ".."
// left out, hidden entries kept. A dangling link is described as itself; an
// entry that vanished while the folder was read is left out. Nothing when the
// folder cannot be opened.
std::vector<SFolderEntry> ReadFolderEntries(const std::string& strFolder);
