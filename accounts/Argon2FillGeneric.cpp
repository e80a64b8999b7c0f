/*
 * Compiles the shared lane fill in plain C++, without vector intrinsics.
 */
#define ARGON2_FILL_GENERIC
#define ARGON2_FILL_NAME FillArgon2LaneGeneric
#include "accounts/Argon2FillBody.h"
