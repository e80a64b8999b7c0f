// The body of Argon2id's memory fill for one lane, included once by each
// Argon2Fill<build>.cpp, which names the function (ARGON2_FILL_NAME) and is
// compiled for its own instruction set. Everything here has internal linkage
// and uses no library code that could be emitted out of line: a copy built
// for a newer instruction set must never stand in for another build's.
//
// A block is 128 words of 64 bits, held as 16 vectors of 8 words. The
// permutation of Argon2's compression goes over the block's 8 rows of 16
// words (two rows through one set of vectors, four sets side by side), then
// over its 8 columns of 2 x 8 words (one column per lane, all at once).
#include <cstdint>
#include <cstring>

#if !defined(ARGON2_FILL_GENERIC)
// GCC 12's AVX-512 header makes its "undefined" vectors by initialising a
// variable with itself, which -Wuninitialized reports wherever they inline.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

#ifndef ARGON2_FILL_NAME
#error "define ARGON2_FILL_NAME before including this file"
#endif

#define ARGON2_INLINE inline __attribute__((always_inline))

namespace {

const uint32_t BLOCK_WORDS = 128;
const uint32_t BLOCK_VECTORS = 16;
const uint32_t SEGMENTS = 4;
const uint32_t ADDRESSES_PER_BLOCK = 128;
const uint64_t ARGON2ID = 2;

#if defined(ARGON2_FILL_GENERIC)

// Any processor: eight words at a time where a block is moved or combined,
// the permutation word by word as BLAKE2b's reference has it.
struct SVector
{
    uint64_t w[8];
};

ARGON2_INLINE SVector Load(const uint64_t* p)
{
    SVector x;
    memcpy(x.w, p, sizeof x.w);
    return x;
}
ARGON2_INLINE void Store(uint64_t* p, SVector x)
{
    memcpy(p, x.w, sizeof x.w);
}
ARGON2_INLINE SVector Xor(SVector x, SVector y)
{
    for (int i = 0; i < 8; ++i)
        x.w[i] ^= y.w[i];
    return x;
}

ARGON2_INLINE uint64_t Turned(uint64_t x, int n)
{
    return (x >> n) | (x << (64 - n));
}

ARGON2_INLINE uint64_t Mixed(uint64_t x, uint64_t y)
{
    return x + y + 2 * ((x & 0xFFFFFFFFu) * (y & 0xFFFFFFFFu));
}

ARGON2_INLINE void Quarter(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d)
{
    a = Mixed(a, b);
    d = Turned(d ^ a, 32);
    c = Mixed(c, d);
    b = Turned(b ^ c, 24);
    a = Mixed(a, b);
    d = Turned(d ^ a, 16);
    c = Mixed(c, d);
    b = Turned(b ^ c, 63);
}

// One BLAKE2b round over the sixteen words at v[n[0]] .. v[n[15]].
ARGON2_INLINE void Round(uint64_t* v, const int* n)
{
    Quarter(v[n[0]], v[n[4]], v[n[8]], v[n[12]]);
    Quarter(v[n[1]], v[n[5]], v[n[9]], v[n[13]]);
    Quarter(v[n[2]], v[n[6]], v[n[10]], v[n[14]]);
    Quarter(v[n[3]], v[n[7]], v[n[11]], v[n[15]]);
    Quarter(v[n[0]], v[n[5]], v[n[10]], v[n[15]]);
    Quarter(v[n[1]], v[n[6]], v[n[11]], v[n[12]]);
    Quarter(v[n[2]], v[n[7]], v[n[8]], v[n[13]]);
    Quarter(v[n[3]], v[n[4]], v[n[9]], v[n[14]]);
}

// The rows of sixteen words, then the columns of words 2j and 2j+1 of each
// row.
ARGON2_INLINE void Permute(SVector* r)
{
    uint64_t v[128];
    memcpy(v, r, sizeof v);
    int n[16];
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 16; ++k)
            n[k] = 16 * i + k;
        Round(v, n);
    }
    for (int j = 0; j < 8; ++j) {
        for (int k = 0; k < 16; ++k)
            n[k] = 2 * j + 16 * (k / 2) + k % 2;
        Round(v, n);
    }
    memcpy(r, v, sizeof v);
}

#elif defined(__AVX512F__)

struct SVector
{
    __m512i v;
};

ARGON2_INLINE SVector Load(const uint64_t* p)
{
    return {_mm512_loadu_si512(p)};
}
ARGON2_INLINE void Store(uint64_t* p, SVector x)
{
    _mm512_storeu_si512(p, x.v);
}
ARGON2_INLINE SVector Xor(SVector x, SVector y)
{
    return {_mm512_xor_si512(x.v, y.v)};
}
ARGON2_INLINE SVector Add(SVector x, SVector y)
{
    return {_mm512_add_epi64(x.v, y.v)};
}
// The products of the low 32 bits of each word.
ARGON2_INLINE SVector MultiplyLow(SVector x, SVector y)
{
    return {_mm512_mul_epu32(x.v, y.v)};
}
template <int N> ARGON2_INLINE SVector RotateRight(SVector x)
{
    return {_mm512_ror_epi64(x.v, N)};
}
// Words 0-3 of x then words 0-3 of y; words 4-7 of both.
ARGON2_INLINE SVector LowQuarters(SVector x, SVector y)
{
    return {_mm512_shuffle_i64x2(x.v, y.v, 0x44)};
}
ARGON2_INLINE SVector HighQuarters(SVector x, SVector y)
{
    return {_mm512_shuffle_i64x2(x.v, y.v, 0xEE)};
}
// Each group of four words turned left by N places (word 0 takes word N).
template <int N> ARGON2_INLINE SVector TurnGroups(SVector x)
{
    return {_mm512_permutex_epi64(x.v, N == 1 ? 0x39 : N == 2 ? 0x4E : 0x93)};
}
// The even words of each pair of x and y, interleaved; the odd ones.
ARGON2_INLINE SVector EvenWords(SVector x, SVector y)
{
    return {_mm512_unpacklo_epi64(x.v, y.v)};
}
ARGON2_INLINE SVector OddWords(SVector x, SVector y)
{
    return {_mm512_unpackhi_epi64(x.v, y.v)};
}

#elif defined(__AVX2__)

struct SVector
{
    __m256i lo, hi;
};

ARGON2_INLINE SVector Load(const uint64_t* p)
{
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4))};
}
ARGON2_INLINE void Store(uint64_t* p, SVector x)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x.lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4), x.hi);
}
ARGON2_INLINE SVector Xor(SVector x, SVector y)
{
    return {_mm256_xor_si256(x.lo, y.lo), _mm256_xor_si256(x.hi, y.hi)};
}
ARGON2_INLINE SVector Add(SVector x, SVector y)
{
    return {_mm256_add_epi64(x.lo, y.lo), _mm256_add_epi64(x.hi, y.hi)};
}
ARGON2_INLINE SVector MultiplyLow(SVector x, SVector y)
{
    return {_mm256_mul_epu32(x.lo, y.lo), _mm256_mul_epu32(x.hi, y.hi)};
}
template <int N> ARGON2_INLINE __m256i RotateHalf(__m256i x)
{
    if constexpr (N == 63) {
        return _mm256_xor_si256(_mm256_srli_epi64(x, 63), _mm256_add_epi64(x, x));
    } else if constexpr (N == 32) {
        return _mm256_shuffle_epi32(x, 0xB1);
    } else if constexpr (N == 24) {
        const __m256i bytes = _mm256_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10, 3, 4, 5, 6, 7, 0,
                                               1, 2, 11, 12, 13, 14, 15, 8, 9, 10);
        return _mm256_shuffle_epi8(x, bytes);
    } else if constexpr (N == 16) {
        const __m256i bytes = _mm256_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9, 2, 3, 4, 5, 6, 7,
                                               0, 1, 10, 11, 12, 13, 14, 15, 8, 9);
        return _mm256_shuffle_epi8(x, bytes);
    } else {
        return _mm256_xor_si256(_mm256_srli_epi64(x, N), _mm256_slli_epi64(x, 64 - N));
    }
}
template <int N> ARGON2_INLINE SVector RotateRight(SVector x)
{
    return {RotateHalf<N>(x.lo), RotateHalf<N>(x.hi)};
}
ARGON2_INLINE SVector LowQuarters(SVector x, SVector y)
{
    return {x.lo, y.lo};
}
ARGON2_INLINE SVector HighQuarters(SVector x, SVector y)
{
    return {x.hi, y.hi};
}
template <int N> ARGON2_INLINE SVector TurnGroups(SVector x)
{
    constexpr int nOrder = N == 1 ? 0x39 : N == 2 ? 0x4E : 0x93;
    return {_mm256_permute4x64_epi64(x.lo, nOrder), _mm256_permute4x64_epi64(x.hi, nOrder)};
}
ARGON2_INLINE SVector EvenWords(SVector x, SVector y)
{
    return {_mm256_unpacklo_epi64(x.lo, y.lo), _mm256_unpacklo_epi64(x.hi, y.hi)};
}
ARGON2_INLINE SVector OddWords(SVector x, SVector y)
{
    return {_mm256_unpackhi_epi64(x.lo, y.lo), _mm256_unpackhi_epi64(x.hi, y.hi)};
}

#else
#error "the fill is built for AVX-512, AVX2 or any processor (ARGON2_FILL_GENERIC)"
#endif

#if !defined(ARGON2_FILL_GENERIC)

// BlaMka: x + y + 2 * lo(x) * lo(y).
ARGON2_INLINE SVector Mix(SVector x, SVector y)
{
    SVector product = MultiplyLow(x, y);
    return Add(Add(x, y), Add(product, product));
}

// a = Mix(a, b) and d = (d ^ a) turned right by N bits, for four
// independent sets of vectors at once (so that their chains overlap).
ARGON2_INLINE void MixInto(SVector* a, const SVector* b)
{
#pragma GCC unroll 4
    for (int n = 0; n < 4; ++n)
        a[n] = Mix(a[n], b[n]);
}

template <int N> ARGON2_INLINE void XorTurn(SVector* d, const SVector* a)
{
#pragma GCC unroll 4
    for (int n = 0; n < 4; ++n)
        d[n] = RotateRight<N>(Xor(d[n], a[n]));
}

// BLAKE2b's quarter round with BlaMka's mixing.
ARGON2_INLINE void QuarterRound(SVector* a, SVector* b, SVector* c, SVector* d)
{
    MixInto(a, b);
    XorTurn<32>(d, a);
    MixInto(c, d);
    XorTurn<24>(b, c);
    MixInto(a, b);
    XorTurn<16>(d, a);
    MixInto(c, d);
    XorTurn<63>(b, c);
}

// Rows: row i is r[2i] (words 0-7) and r[2i+1] (words 8-15); rows 2p and
// 2p+1 share the vectors a[p] .. d[p], each holding four words of each.
ARGON2_INLINE void PermuteRows(SVector* r)
{
    SVector a[4], b[4], c[4], d[4];
#pragma GCC unroll 4
    for (size_t p = 0; p < 4; ++p) {
        a[p] = LowQuarters(r[4 * p], r[4 * p + 2]);
        b[p] = HighQuarters(r[4 * p], r[4 * p + 2]);
        c[p] = LowQuarters(r[4 * p + 1], r[4 * p + 3]);
        d[p] = HighQuarters(r[4 * p + 1], r[4 * p + 3]);
    }
    QuarterRound(a, b, c, d);
#pragma GCC unroll 4
    for (size_t p = 0; p < 4; ++p) {
        b[p] = TurnGroups<1>(b[p]);
        c[p] = TurnGroups<2>(c[p]);
        d[p] = TurnGroups<3>(d[p]);
    }
    QuarterRound(a, b, c, d);
#pragma GCC unroll 4
    for (size_t p = 0; p < 4; ++p) {
        b[p] = TurnGroups<3>(b[p]);
        c[p] = TurnGroups<2>(c[p]);
        d[p] = TurnGroups<1>(d[p]);
        r[4 * p] = LowQuarters(a[p], b[p]);
        r[4 * p + 2] = HighQuarters(a[p], b[p]);
        r[4 * p + 1] = LowQuarters(c[p], d[p]);
        r[4 * p + 3] = HighQuarters(c[p], d[p]);
    }
}

// Columns: column j is words 2j and 2j+1 of every row. w[2m] holds word 2j
// of row m for every column j, one column per lane, w[2m+1] word 2j+1 (in
// the lane order in-lane unpacking gives, the same for every vector).
ARGON2_INLINE void PermuteColumns(SVector* r)
{
    SVector a[4], b[4], c[4], d[4];
#pragma GCC unroll 4
    for (int n = 0; n < 4; ++n) {
        a[n] = n % 2 ? OddWords(r[n - 1], r[n]) : EvenWords(r[n], r[n + 1]);
        b[n] = n % 2 ? OddWords(r[n + 3], r[n + 4]) : EvenWords(r[n + 4], r[n + 5]);
        c[n] = n % 2 ? OddWords(r[n + 7], r[n + 8]) : EvenWords(r[n + 8], r[n + 9]);
        d[n] = n % 2 ? OddWords(r[n + 11], r[n + 12]) : EvenWords(r[n + 12], r[n + 13]);
    }
    QuarterRound(a, b, c, d);
    // The diagonal step: b, c and d taken one, two and three columns on.
    SVector b2[4] = {b[1], b[2], b[3], b[0]}, c2[4] = {c[2], c[3], c[0], c[1]}, d2[4] = {d[3], d[0], d[1], d[2]};
    QuarterRound(a, b2, c2, d2);
    const SVector w[16] = {a[0],  a[1],  a[2],  a[3],  b2[3], b2[0], b2[1], b2[2],
                           c2[2], c2[3], c2[0], c2[1], d2[1], d2[2], d2[3], d2[0]};
#pragma GCC unroll 8
    for (size_t m = 0; m < 8; ++m) {
        r[2 * m] = EvenWords(w[2 * m], w[2 * m + 1]);
        r[2 * m + 1] = OddWords(w[2 * m], w[2 * m + 1]);
    }
}

ARGON2_INLINE void Permute(SVector* r)
{
    PermuteRows(r);
    PermuteColumns(r);
}

#endif

// state = G(state, ref), XORed over next's old content when bXor; the
// result goes to next and stays in state, the previous block of the next.
ARGON2_INLINE void CompressNext(SVector* state, const uint64_t* pRef, uint64_t* pNext, bool bXor)
{
    SVector xy[BLOCK_VECTORS];
#pragma GCC unroll 16
    for (size_t k = 0; k < BLOCK_VECTORS; ++k) {
        state[k] = Xor(state[k], Load(pRef + 8 * k));
        xy[k] = bXor ? Xor(state[k], Load(pNext + 8 * k)) : state[k];
    }
    Permute(state);
#pragma GCC unroll 16
    for (size_t k = 0; k < BLOCK_VECTORS; ++k) {
        state[k] = Xor(state[k], xy[k]);
        Store(pNext + 8 * k, state[k]);
    }
}

// The next block of pseudo-random references: G(0, G(0, input)) with the
// input's counter one up.
void NextAddresses(uint64_t* pInput, uint64_t* pAddresses)
{
    ++pInput[6];
    SVector r[BLOCK_VECTORS], once[BLOCK_VECTORS];
    for (size_t k = 0; k < BLOCK_VECTORS; ++k)
        r[k] = Load(pInput + 8 * k);
    Permute(r);
    for (size_t k = 0; k < BLOCK_VECTORS; ++k)
        once[k] = r[k] = Xor(r[k], Load(pInput + 8 * k));
    Permute(r);
    for (size_t k = 0; k < BLOCK_VECTORS; ++k)
        Store(pAddresses + 8 * k, Xor(r[k], once[k]));
}

// The block the current one refers to, from the pseudo-random word.
uint32_t ReferenceIndex(uint64_t nRandom, uint32_t nPass, uint32_t nSlice, uint32_t nIndex, uint32_t nSegment,
                        uint32_t nBlocks)
{
    // Every block made before this one but the previous: in the first pass
    // those of this lane so far, later the last three segments' worth.
    uint32_t nArea = (nPass == 0 ? nSlice * nSegment : nBlocks - nSegment) + nIndex - 1;
    uint64_t nRelative = nRandom & 0xFFFFFFFFu;
    nRelative = nRelative * nRelative >> 32;
    nRelative = nArea - 1 - (static_cast<uint64_t>(nArea) * nRelative >> 32);
    uint32_t nStart = (nPass == 0 || nSlice == SEGMENTS - 1) ? 0 : (nSlice + 1) * nSegment;
    return static_cast<uint32_t>((nStart + nRelative) % nBlocks);
}

} // namespace

void ARGON2_FILL_NAME(uint64_t* pBlocks, uint32_t nBlocks, uint32_t nPasses)
{
    const uint32_t nSegment = nBlocks / SEGMENTS;
    uint64_t input[BLOCK_WORDS];
    uint64_t addresses[BLOCK_WORDS];
    SVector state[BLOCK_VECTORS];
    for (size_t k = 0; k < BLOCK_VECTORS; ++k)
        state[k] = Load(pBlocks + BLOCK_WORDS + 8 * k);
    for (uint32_t nPass = 0; nPass < nPasses; ++nPass) {
        for (uint32_t nSlice = 0; nSlice < SEGMENTS; ++nSlice) {
            // Argon2id: the first half of the first pass takes its references
            // from the counter, everything after from the previous block.
            const bool bFromCounter = nPass == 0 && nSlice < SEGMENTS / 2;
            const uint32_t nFirst = nPass == 0 && nSlice == 0 ? 2 : 0;
            if (bFromCounter) {
                memset(input, 0, sizeof input);
                input[0] = nPass;
                input[2] = nSlice;
                input[3] = nBlocks;
                input[4] = nPasses;
                input[5] = ARGON2ID;
                if (nFirst != 0)
                    NextAddresses(input, addresses);
            }
            for (uint32_t i = nFirst; i < nSegment; ++i) {
                uint64_t nRandom;
                if (bFromCounter) {
                    if (i % ADDRESSES_PER_BLOCK == 0)
                        NextAddresses(input, addresses);
                    nRandom = addresses[i % ADDRESSES_PER_BLOCK];
                } else {
                    uint64_t first[8];
                    Store(first, state[0]);
                    nRandom = first[0];
                }
                uint32_t nReference = ReferenceIndex(nRandom, nPass, nSlice, i, nSegment, nBlocks);
                CompressNext(state, pBlocks + static_cast<size_t>(nReference) * BLOCK_WORDS,
                             pBlocks + static_cast<size_t>(nSlice * nSegment + i) * BLOCK_WORDS, nPass != 0);
            }
        }
    }
}
