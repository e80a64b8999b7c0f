#pragma once
#include "settings/Places.h"

#include <cstdio>

// --check-config: where the settings, data and trace file are, what the
// settings turn on, and every problem of the settings file (with its line)
// and of the data files. Exit status 1 when there is any; the server would
// not start when one of the settings file's or the data files' problems is
// there.
int RunCheckConfig(std::FILE* pOutput, const SPlaces& places);
