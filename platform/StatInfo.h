#pragma once
#include "platform/FileSystem.h"

#include <sys/stat.h>

// The system's description of an entry in our terms; for the files of
// platform/ that look at entries.
void DescribeStat(const struct stat& status, SPathInfo& info);
