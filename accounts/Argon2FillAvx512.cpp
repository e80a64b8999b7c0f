// Compiles the shared lane fill under the name the dispatcher calls for AVX-512.
#define ARGON2_FILL_NAME FillArgon2LaneAvx512
#include "accounts/Argon2FillBody.h"
