#pragma once
#include <cstdint>
#include <string>

// TRUE when the given password satisfies an Argon2id verifier
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash", the cost written in it).
// At most one verification per core runs at once; the others wait their
// turn.
bool VerifyPassword(const std::string& strVerifier, const std::string& strGiven);

// The verifications this process has made (VerifyPassword calls), for
// tests that count them.
uint64_t VerificationsMade();
