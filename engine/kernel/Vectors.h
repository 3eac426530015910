// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The vector types the kernel's methods are written in: one pixel or one
// cell per byte lane. The compiler turns them into the instructions of the
// translation unit's instruction set (plain 64-bit code without one).
// Internal to the fast kernel.

#include "engine/kernel/Isa.h"
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/kernel/Limits.h"

ORBELT_KERNEL_BEGIN

using Bytes32 = std::uint8_t __attribute__((vector_size(kLanes)));
using Signed32 = std::int8_t __attribute__((vector_size(kLanes)));
static_assert(sizeof(Bytes32) == kLanes);

inline Bytes32 LoadBytes(const std::uint8_t* p)
{
    Bytes32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void StoreBytes(std::uint8_t* p, Bytes32 v)
{
    std::memcpy(p, &v, sizeof v);
}

// Copies `count` bytes to `to` with stores that bypass the caches (plain
// copies for the bytes before its first and after its last 16-byte
// boundary), for results that no one reads again soon. Stores made so are
// ordered with others only after StreamFence.
inline void StreamBytes(std::uint8_t* to, const std::uint8_t* from, int count)
{
#if defined(__SSE2__)
    constexpr int kBlock = 16;
    const int head = std::min(count, static_cast<int>(-reinterpret_cast<std::uintptr_t>(to) & (kBlock - 1)));
    std::memcpy(to, from, static_cast<std::size_t>(head));
    int q = head;
    for (; q + kBlock <= count; q += kBlock)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + q),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + q)));
    std::memcpy(to + q, from + q, static_cast<std::size_t>(count - q));
#else
    std::memcpy(to, from, static_cast<std::size_t>(count));
#endif
}
inline void StreamFence()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Sixteen counts: 16 byte counts, or 16 wider ones.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Counts16 = std::uint16_t __attribute__((vector_size(32)));

inline Bytes16 LoadBytes16(const std::uint8_t* p)
{
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void StoreBytes16(std::uint8_t* p, Bytes16 v)
{
    std::memcpy(p, &v, sizeof v);
}
inline Counts16 Widened16(Bytes16 bytes)
{
#if defined(__AVX2__)
    // One widening instruction (the generic conversion takes four).
    return reinterpret_cast<Counts16>(_mm256_cvtepu8_epi16(reinterpret_cast<__m128i>(bytes)));
#else
    return __builtin_convertvector(bytes, Counts16);
#endif
}
inline Counts16 LoadWidened(const std::uint8_t* p)
{
    return Widened16(LoadBytes16(p));  // one load-and-widen instruction on AVX2
}

// A count per lane, up to 2^15 - 1, in two halves of sixteen words: words
// as wide as the instruction set's vectors, and signed, as the vector units
// compare signed words only (a wider or unsigned one is taken apart lane by
// lane by the compiler).
using Words16 = std::int16_t __attribute__((vector_size(32)));
using Signed16 = std::int8_t __attribute__((vector_size(16)));
struct LaneCounts {
    Words16 low{};   // lanes 0 .. 15
    Words16 high{};  // lanes 16 .. 31
};
static_assert(kLanes == 32, "two halves of sixteen lanes");

inline LaneCounts Widened(Bytes32 v)
{
    const Bytes16 low = __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const Bytes16 high = __builtin_shufflevector(v, v, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    return LaneCounts{__builtin_convertvector(low, Words16), __builtin_convertvector(high, Words16)};
}

inline LaneCounts operator+(LaneCounts a, LaneCounts b)
{
    return LaneCounts{a.low + b.low, a.high + b.high};
}

inline LaneCounts Halved(LaneCounts a)
{
    return LaneCounts{a.low >> 1, a.high >> 1};
}

// All ones in the lanes where a <= b, 0 in the others.
inline Signed32 NotAbove(LaneCounts a, LaneCounts b)
{
    const Signed16 low = __builtin_convertvector(a.low <= b.low, Signed16);
    const Signed16 high = __builtin_convertvector(a.high <= b.high, Signed16);
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                   21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
}

// All ones in the lanes whose count is 0.
inline Signed32 IsZero(LaneCounts a)
{
    return NotAbove(a, LaneCounts{});
}

// Four words as one vector, put together in registers: stored and loaded
// as one vector, the four would wait for one another's stores.
using Words4 = std::uint64_t __attribute__((vector_size(32)));
static_assert(sizeof(Words4) == kLanes);

// Lane i all ones where bit i of `lanes` is set.
inline Bytes32 LaneMask(std::uint32_t lanes)
{
    static_assert(kLanes == 32, "one bit per lane in a 32-bit mask");
    // Byte i of the result looks at bit i % 8 of byte i / 8 of the mask:
    // each mask byte copied into eight, each copy keeping its own bit.
    const auto spread = [&](int word) {
        return ((lanes >> (8 * word)) & 0xFFu) * 0x0101010101010101ull & 0x8040201008040201ull;
    };
    const Words4 words{spread(0), spread(1), spread(2), spread(3)};
    return reinterpret_cast<Bytes32>(reinterpret_cast<Bytes32>(words) != 0);
}

// The bits (Run::lanes style) and the lane mask of lanes 0 .. count - 1,
// count from 0 to kLanes.
inline std::uint32_t FirstLaneBits(int count)
{
    return count >= kLanes ? ~std::uint32_t{0} : (std::uint32_t{1} << count) - 1;
}
inline Bytes32 FirstLanes(int count)
{
    return LaneMask(FirstLaneBits(count));
}

// The bit mask of the lanes whose byte has its top bit set (a comparison's true).
inline std::uint32_t LanesOf(Bytes32 v)
{
#if defined(__AVX2__)
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(v)));
#elif defined(__SSE2__)
    __m128i low, high;
    std::memcpy(&low, &v, 16);
    std::memcpy(&high, reinterpret_cast<const char*>(&v) + 16, 16);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(low)) | static_cast<std::uint32_t>(_mm_movemask_epi8(high))
                                                                    << 16;
#else
    std::uint32_t bits = 0;
    for (int i = 0; i < kLanes; ++i)
        bits |= static_cast<std::uint32_t>(v[i] >> 7) << i;
    return bits;
#endif
}

// a where `mask` is all ones, b where it is 0.
inline Bytes32 Select(Bytes32 mask, Bytes32 a, Bytes32 b)
{
    return (a & mask) | (b & ~mask);
}

// table[i[k]] in every byte k, each i[k] below 16.
inline Bytes32 LookUp16(const std::uint8_t* table, Bytes32 i)
{
#if defined(__AVX2__)
    const __m256i entries = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
    return reinterpret_cast<Bytes32>(_mm256_shuffle_epi8(entries, reinterpret_cast<__m256i>(i)));
#else
    Bytes32 looked;
    for (int k = 0; k < kLanes; ++k)
        looked[k] = table[i[k] & 15];
    return looked;
#endif
}

// The largest byte of a vector.
inline int LargestByte(Bytes32 v)
{
#if defined(__AVX2__)
    __m128i m = _mm_max_epu8(_mm256_castsi256_si128(reinterpret_cast<__m256i>(v)),
                             _mm256_extracti128_si256(reinterpret_cast<__m256i>(v), 1));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 8));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 4));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 2));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 1));
    return _mm_cvtsi128_si32(m) & 0xFF;
#else
    std::uint8_t most = 0;
    for (int k = 0; k < kLanes; ++k)
        most = v[k] > most ? v[k] : most;
    return most;
#endif
}

// A cell value as a signed byte that orders as (v - 1) does unsigned: the
// vector units compare signed bytes, and a 0 becomes the largest value,
// which no count of "values below a limit" takes in.
inline Signed32 RankValue(Bytes32 bytes)
{
    return reinterpret_cast<Signed32>((bytes - 1) ^ 0x80);
}

// The limit below which exactly the RankValues of the cells holding 1 .. m lie.
inline Signed32 UpToLimit(Bytes32 m)
{
    return reinterpret_cast<Signed32>(m ^ 0x80);
}

// A RankValue that no limit counts: a cell a lane leaves out.
inline constexpr std::int8_t kNeverCounted = 0x7F;

ORBELT_KERNEL_END
