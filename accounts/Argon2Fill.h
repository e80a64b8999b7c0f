#pragma once
#include <cstdint>
#include <vector>

// Argon2id's memory fill for one lane (version 0x13), built for several
// instruction sets: one for any processor and, on x86-64, AVX2 and AVX-512
// builds, each a copy of the same code compiled for its own set. (An SSE2
// build was slower than the one for any processor: 46 against 20 ms.)
enum class EArgon2Build
{
    Generic,
    Avx2,
    Avx512,
};

// The builds this processor runs, the fastest last.
std::vector<EArgon2Build> RunnableArgon2Builds();
EArgon2Build FastestArgon2Build();
const char* Argon2BuildName(EArgon2Build build);

// Fills nBlocks blocks of 128 words (a multiple of 4, at least 8) over
// nPasses passes, the first two blocks given; the build must be runnable.
void FillArgon2Lane(EArgon2Build build, uint64_t* pBlocks, uint32_t nBlocks, uint32_t nPasses);
