#pragma once
#include <cstdint>

// The limit of open files (descriptors) of this process. Every connection
// takes several, so the usual soft limit of 1024 is raised at start to the
// most the system lets the process have (its hard limit). Returns the limit
// then in force.
uint64_t RaiseDescriptorLimit();
uint64_t GetDescriptorLimit();

// Whether the process can open this many more descriptors now (they are
// opened and closed again to see); FALSE with the reason's error number.
bool CanOpenDescriptors(int nCount, int& nError);
