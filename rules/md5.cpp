/*
 * Computes MD5 digests. Md5 buffers input into 64-byte blocks, Transform compresses each block
 * into the four-word state, and Final pads the message with its bit length before writing the
 * digest. Update may be called any number of times before Final, and the input is hashed as one
 * joined stream. Md5OfBytes runs the constructor, Update, Final and Md5Text over one buffer.
 */
#include "rules/md5.h"

#include <string.h>

namespace {

// Reads the little-endian 32-bit word at p.
inline uint32_t LoadWord(const unsigned char* p)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // On little-endian hosts the memory order already matches MD5's word order, and memcpy reads
    // an unaligned word without undefined behaviour.
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
#else
    // Other hosts build the word byte by byte, lowest byte first.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
#endif
}

inline void StoreWord(unsigned char* p, uint32_t w)
{
    p[0] = static_cast<unsigned char>(w);
    p[1] = static_cast<unsigned char>(w >> 8);
    p[2] = static_cast<unsigned char>(w >> 16);
    p[3] = static_cast<unsigned char>(w >> 24);
}

inline uint32_t Rotate(uint32_t x, int s)
{
    // Every step passes an s between 4 and 23, so neither shift reaches 32.
    return (x << s) | (x >> (32 - s));
}

// The four auxiliary functions, in forms with fewer operations than the textbook ones.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// Equal to (x & z) | (y & ~z): where z has a 1 the result takes x, elsewhere it takes y.
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

#define MD5_STEP(f, a, b, c, d, x, t, s) \
    a += (x) + (t);                       \
    a += f(b, c, d);                      \
    a = Rotate(a, s) + (b)

// G split into two terms that don't depend on each other, so that both can be
// computed while the previous step finishes.
#define MD5_STEP_G(a, b, c, d, x, t, s) \
    a += (x) + (t);                      \
    a += (~(d) & (c));                   \
    a += ((d) & (b));                    \
    a = Rotate(a, s) + (b)

// Runs the 64 steps over count consecutive 64-byte blocks.
void Transform(uint32_t state[4], const unsigned char* data, size_t count)
{
    // The state stays in locals across all blocks and is written back once, after the last block.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count; --count, data += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = LoadWord(data + 4 * i);
        // Saved for the feed-forward addition at the end of the block.
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        // Round 1 takes the words in order 0 to 15, and each line shifts the roles of a, b, c and
        // d by one.
        MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

        // Round 2 starts at word 1 and steps by 5 (mod 16). The two G terms never share a set bit,
        // so adding them gives the same result as OR-ing them.
        MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5);
        MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9);
        MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14);
        MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20);
        MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5);
        MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9);
        MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14);
        MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20);
        MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5);
        MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9);
        MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14);
        MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20);
        MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5);
        MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9);
        MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14);
        MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20);

        // Round 3 starts at word 5 and steps by 3 (mod 16).
        MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

        // Round 4 starts at word 0 and steps by 7 (mod 16).
        MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

        // The block's result is added, word by word and mod 2^32, to the state the block started
        // from.
        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

}  // namespace

// MD5's fixed starting values, with no bytes counted or buffered yet.
Md5::Md5() : state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, bitCount(0), blockUsed(0) {}

void Md5::Update(const void* data, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // The bit count is kept mod 2^64, which is how the length field of the padding holds it.
    bitCount += uint64_t(size) << 3;
    // Bytes left from an earlier call are topped up to a full block first. For example, with 40
    // bytes buffered and a size of 10, the block holds 50 bytes and nothing is hashed yet.
    if (blockUsed) {
        size_t take = 64 - blockUsed < size ? 64 - blockUsed : size;
        memcpy(block + blockUsed, p, take);
        blockUsed += take;
        p += take;
        size -= take;
        if (blockUsed < 64)
            return;
        Transform(state, block, 1);
        blockUsed = 0;
    }
    // Whole blocks are hashed straight from the caller's buffer.
    Transform(state, p, size / 64);
    // For a size of 100 with an empty buffer, one block is hashed, p moves by 64 and the last 36
    // bytes are kept in the buffer.
    p += size & ~size_t(63);
    size &= 63;
    if (size) {
        memcpy(block, p, size);
        blockUsed = size;
    }
}

void Md5::Final(unsigned char digest[16])
{
    // The length field is the bit count as 8 bytes, lowest byte first.
    unsigned char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<unsigned char>(bitCount >> (8 * i));

    // The marker byte, zeros up to 56 bytes into a block, then the bit count.
    block[blockUsed++] = 0x80;
    // With 56 or more bytes buffered, the length no longer fits behind the marker. For 56 bytes,
    // the marker lands at 56, the rest is zeroed and hashed, and a second block of zeros and the
    // length follows. With 55 bytes, the marker fills byte 55 and one block is enough.
    if (blockUsed > 56) {
        memset(block + blockUsed, 0, 64 - blockUsed);
        Transform(state, block, 1);
        blockUsed = 0;
    }
    memset(block + blockUsed, 0, 56 - blockUsed);
    memcpy(block + 56, length, 8);
    Transform(state, block, 1);

    for (int i = 0; i < 4; ++i)
        StoreWord(digest + 4 * i, state[i]);

    // The object then holds zero state, not the constructor's starting values.
    memset(state, 0, sizeof state);
    memset(block, 0, sizeof block);
    bitCount = 0;
    blockUsed = 0;
}

std::string Md5Text(const unsigned char digest[16])
{
    static const char digits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        // The high nibble of each byte comes first, so a digest byte of 0x3a gives "3a".
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 15];
    }
    return text;
}

std::string Md5OfBytes(const void* data, size_t size)
{
    Md5 md5;
    md5.Update(data, size);
    unsigned char digest[16];
    md5.Final(digest);
    return Md5Text(digest);
}

bool Md5TextEqual(const std::string& computed, const std::string& expected)
{
    return computed == expected;
}
