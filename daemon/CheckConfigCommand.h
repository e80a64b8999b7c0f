#pragma once
#include <cstdio>

// quorix-ftpd --check-config: what the settings turn on and why not, one
// line each. Exit status 0 with no problems, 1 with any.
int RunCheckConfig(std::FILE* pOutput);
