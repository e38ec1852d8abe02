/*
 * Computes an MD5 digest incrementally. Input passes through a 64-byte buffer, and each full block
 * is folded into four 32-bit state words by 64 steps expanded at compile time. Finalizing sends
 * the padding and the bit count through the same update path, then stores the state as digest
 * bytes, so the hex text exists only after that call. The salted helper at the end runs the whole
 * sequence over salt, data and second salt.
 */
#include "engine/core/cMD5.h"

#include "engine/core/cBytes.h"

#include <cstring>
#include <utility>

namespace
{

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// Rotation per step: each row of sixteen steps repeats its own four amounts. They all lie between
// 4 and 23, so rotl never shifts by 0 or 32, and a 32-bit shift would be undefined.
constexpr int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

inline uint32_t rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

} // namespace

cMD5::cMD5() : mState{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

namespace
{
// One step of a round; the round function, message word, constant and shift are fixed per step,
// so the 64 steps unroll into straight-line code.
template <int Round> inline uint32_t roundFunction(uint32_t b, uint32_t c, uint32_t d)
{
    // Bitwise choice without a branch: where a bit of b is set the result takes c's bit, elsewhere
    // d's.
    if constexpr (Round == 0)
        return d ^ (b & (c ^ d));
    else if constexpr (Round == 1)
        return c ^ (d & (b ^ c));
    else if constexpr (Round == 2)
        return b ^ c ^ d;
    else
        return c ^ (b | ~d);
}

template <int I> inline void step(uint32_t (&v)[4], const uint32_t (&m)[16])
{
    constexpr int round = I / 16;
    // Message word for this step; the mask keeps it in 0..15. Step 16 gives 5 * 16 + 1 = 81, and
    // 81 & 15 = 1; step 17 gives 86 & 15 = 6.
    constexpr int g = round == 0 ? I : round == 1 ? (5 * I + 1) & 15 : round == 2 ? (3 * I + 5) & 15 : (7 * I) & 15;
    // The state rotates by one word per step: a is v[(64 - I) % 4], b the next, and so on.
    uint32_t& a = v[(64 - I) % 4];
    uint32_t b = v[(65 - I) % 4], c = v[(66 - I) % 4], d = v[(67 - I) % 4];
    // Only a is written. Step 0 writes v[0] and step 1 writes v[3], which reads the fresh v[0] as
    // its b, so no words need to be moved between steps.
    a = b + rotl(a + roundFunction<round>(b, c, d) + kSine[I] + m[g], kShift[I]);
}

// The comma fold runs the steps strictly from left to right, which matters because each one uses
// the result of the one before.
template <int... I> inline void allSteps(uint32_t (&v)[4], const uint32_t (&m)[16], std::integer_sequence<int, I...>)
{
    (step<I>(v, m), ...);
}
} // namespace

void cMD5::transform(const uint8_t block[64])
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = Tesk::loadLE32(block + i * 4);
    uint32_t v[4] = {mState[0], mState[1], mState[2], mState[3]};
    allSteps(v, m, std::make_integer_sequence<int, 64>());
    // The block's result is added to the previous state, not stored over it, so the digest depends
    // on all earlier blocks.
    for (int i = 0; i < 4; ++i)
        mState[i] += v[i];
}

void cMD5::update(const uint8_t* bytes, uint32_t length)
{
    if (mFinished || length == 0)
        return;
    uint32_t used = (mCount[0] >> 3) & 63;
    // The shift drops the top three bits of the byte length; length >> 29 adds them to the high
    // word below. For 0x40000000 bytes the low word gains 0 and the high word 2, which is 2^33
    // bits.
    uint32_t low = mCount[0] + (length << 3);
    if (low < mCount[0])
        ++mCount[1];
    mCount[0] = low;
    mCount[1] += length >> 29;

    uint32_t i = 0;
    // Fill the partly used buffer first, then hash whole blocks straight from the input. With 10
    // bytes buffered and 150 arriving, 54 complete the buffer, 64 are hashed in place and 32 are
    // left for the next call.
    if (used + length >= 64)
    {
        i = 64 - used;
        std::memcpy(mBuffer + used, bytes, i);
        transform(mBuffer);
        for (; i + 63 < length; i += 64)
            transform(bytes + i);
        used = 0;
    }
    std::memcpy(mBuffer + used, bytes + i, length - i);
}

void cMD5::finalize()
{
    if (mFinished)
        return;
    // The bit count is saved before padding, because update counts the padding bytes too.
    uint8_t bits[8];
    Tesk::storeLE32(bits, mCount[0]);
    Tesk::storeLE32(bits + 4, mCount[1]);
    uint32_t used = (mCount[0] >> 3) & 63;
    static const uint8_t padding[64] = {0x80};
    // Pads to 56 bytes modulo 64, leaving room for the 8 count bytes. 3 used bytes take 53 of
    // padding; 60 used bytes take 60 and spill into another block. At least one byte, the 0x80
    // marker, is added even at 55.
    update(padding, used < 56 ? 56 - used : 120 - used);
    update(bits, 8);
    for (int i = 0; i < 4; ++i)
        Tesk::storeLE32(mDigest + i * 4, mState[i]);
    std::memset(mBuffer, 0, sizeof mBuffer);
    mCount[0] = mCount[1] = 0;
    // Set last, since update ignores its input once this flag is true and the padding above would
    // be lost.
    mFinished = true;
}

std::string cMD5::hexDigest() const
{
    if (!mFinished)
        return std::string();
    static const char digits[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i)
    {
        out[size_t(i) * 2] = digits[mDigest[i] >> 4];
        out[size_t(i) * 2 + 1] = digits[mDigest[i] & 15];
    }
    return out;
}

namespace Tesk
{

std::string saltedDigest(const std::string& salt, const uint8_t* data, size_t size, const std::string& salt2)
{
    cMD5 md5;
    md5.update(salt.data(), uint32_t(salt.size()));
    // update takes 32-bit lengths; feed larger blobs in pieces.
    for (size_t done = 0; done < size;)
    {
        uint32_t piece = uint32_t(size - done > 0x40000000u ? 0x40000000u : size - done);
        md5.update(data + done, piece);
        done += piece;
    }
    md5.update(salt2.data(), uint32_t(salt2.size()));
    md5.finalize();
    return md5.hexDigest();
}

} // namespace Tesk
