// Compiles the shared lane fill under the name the dispatcher calls for AVX2.
#define ARGON2_FILL_NAME FillArgon2LaneAvx2
#include "accounts/Argon2FillBody.h"
