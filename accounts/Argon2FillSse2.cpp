// Names the lane fill FillArgon2LaneSse2 and includes the shared body.
#define ARGON2_FILL_NAME FillArgon2LaneSse2
#include "accounts/Argon2FillBody.h"
