/*
 * Finds which builds of Argon2's lane fill can run here and passes a fill on to the one asked for.
 * The list of runnable builds is in rising order of speed, so the fastest is its last element. The
 * dispatcher doesn't test the processor itself and relies on its caller to pick from that list.
 */
#include "accounts/Argon2Fill.h"

// One per build, each in a source of its own compiled for its set.
void FillArgon2LaneGeneric(uint64_t* pBlocks, uint32_t nBlocks, uint32_t nPasses);
#if defined(__x86_64__)
void FillArgon2LaneAvx2(uint64_t* pBlocks, uint32_t nBlocks, uint32_t nPasses);
void FillArgon2LaneAvx512(uint64_t* pBlocks, uint32_t nBlocks, uint32_t nPasses);
#endif

std::vector<EArgon2Build> RunnableArgon2Builds()
{
    std::vector<EArgon2Build> builds{EArgon2Build::Generic};
#if defined(__x86_64__)
    // The processor's and the system's word (the registers' state is saved).
    if (__builtin_cpu_supports("avx2"))
        builds.push_back(EArgon2Build::Avx2);
    if (__builtin_cpu_supports("avx512f"))
        builds.push_back(EArgon2Build::Avx512);
#endif
    return builds;
}

EArgon2Build FastestArgon2Build()
{
    // Generic is always in the list, so back() has an element. The processor is asked once, at the
    // first call.
    static const EArgon2Build s_Fastest = RunnableArgon2Builds().back();
    return s_Fastest;
}

const char* Argon2BuildName(EArgon2Build build)
{
    switch (build) {
    case EArgon2Build::Avx2:
        return "AVX2";
    case EArgon2Build::Avx512:
        return "AVX-512";
    case EArgon2Build::Generic:
        break;
    }
    return "generic";
}

void FillArgon2Lane(EArgon2Build build, uint64_t* pBlocks, uint32_t nBlocks, uint32_t nPasses)
{
    // Off x86-64 the two AVX cases vanish and every value reaches the generic build.
    switch (build) {
#if defined(__x86_64__)
    case EArgon2Build::Avx2:
        return FillArgon2LaneAvx2(pBlocks, nBlocks, nPasses);
    case EArgon2Build::Avx512:
        return FillArgon2LaneAvx512(pBlocks, nBlocks, nPasses);
#endif
    default:
        return FillArgon2LaneGeneric(pBlocks, nBlocks, nPasses);
    }
}
