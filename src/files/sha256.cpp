/*
 * Computes SHA-256 over byte streams and whole files. Sha256::update collects bytes until a
 * 64-byte block is full and hands blocks to blocks(), which uses the processor's SHA instructions
 * if the check at program start found them and the portable loop otherwise. Both work on the same
 * eight-word state in the same order, so either can carry on from the other. hex_digest pads
 * through update itself, which alters the state, so it comes once, after the last update.
 */
#include "files/sha256.h"

#include <cstdio>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace untra {

namespace {

// One constant per round, in round order: the portable loop reads them singly and blocks_sha loads
// four neighbours at a time.
const uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` must lie in 1..31, since a shift by 32 is undefined; the callers pass constants from 2 to
// 25.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

Sha256::Sha256()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void sha256_blocks_portable(uint32_t st[8], const unsigned char* p, size_t n) {
    for (; n > 0; --n, p += 64) {
        uint32_t w[64];
        // Words are read big-endian byte by byte, whatever the host's order or the alignment of
        // `p`: 61 62 63 80 becomes 0x61626380.
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t(p[4 * i]) << 24) | (uint32_t(p[4 * i + 1]) << 16) | (uint32_t(p[4 * i + 2]) << 8) |
                   uint32_t(p[4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = st[0], b = st[1], c = st[2], d = st[3], e = st[4], f = st[5], g = st[6], h = st[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The shift runs from h down to a, so that each variable is copied before it is
            // overwritten.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        st[0] += a;
        st[1] += b;
        st[2] += c;
        st[3] += d;
        st[4] += e;
        st[5] += f;
        st[6] += g;
        st[7] += h;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

// Leaf 1 reports SSSE3 and SSE4.1 in ecx, leaf 7 the SHA extensions in ebx. The first two are
// saved before the second query overwrites the registers.
bool has_sha_instructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & (1u << 29));
}

// Four rounds at a time, the message schedule in groups of four words.
__attribute__((target("sha,sse4.1,ssse3"))) void blocks_sha(uint32_t h[8], const unsigned char* p, size_t n) {
    // Reverses the bytes within each 32-bit lane, the vector form of the big-endian read.
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The round instruction wants the state split as ABEF and CDGH, not in the order of `h`, so it
    // is rearranged once here and back after the last block.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);  // CDAB
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);  // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);     // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);          // CDGH
    for (; n > 0; --n, p += 64) {
        const __m128i abef = state0, cdgh = state1;
        __m128i w[16];
        for (int i = 0; i < 16; ++i) {
            if (i < 4) {
                w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), swap);
            } else {
                // w[i] holds schedule words 4i to 4i+3. The shifted pair supplies the words seven
                // places back: for i = 4, words 9 to 12 for words 16 to 19.
                __m128i x = _mm_sha256msg1_epu32(w[i - 4], w[i - 3]);
                x = _mm_add_epi32(x, _mm_alignr_epi8(w[i - 1], w[i - 2], 4));
                w[i] = _mm_sha256msg2_epu32(x, w[i - 1]);
            }
            __m128i m = _mm_add_epi32(w[i], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * i)));
            state1 = _mm_sha256rnds2_epu32(state1, state0, m);
            // Each call does two rounds with the two low lanes of `m`, so the high pair is moved
            // down for the second. The two state variables swap roles between the calls and are
            // back in place after both.
            m = _mm_shuffle_epi32(m, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, m);
        }
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }
    tmp = _mm_shuffle_epi32(state0, 0x1B);                // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);             // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);          // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);             // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), state1);
}

// Still false while earlier static initialisers run; a digest made then takes the portable code
// and comes out the same.
const bool g_sha_instructions = has_sha_instructions();

}  // namespace

bool sha256_blocks_accelerated(uint32_t h[8], const unsigned char* p, size_t n) {
    if (!g_sha_instructions) return false;
    blocks_sha(h, p, n);
    return true;
}

#else

bool sha256_blocks_accelerated(uint32_t*, const unsigned char*, size_t) { return false; }

#endif

namespace {

void blocks(uint32_t h[8], const unsigned char* p, size_t n) {
    if (!sha256_blocks_accelerated(h, p, n)) sha256_blocks_portable(h, p, n);
}

}  // namespace

void Sha256::update(const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    length_ += size;
    if (buffered_ > 0) {
        const size_t take = size < 64 - buffered_ ? size : 64 - buffered_;
        std::memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        size -= take;
        // Without this return, the copy at the end would reset buffered_ to 0 and lose the partial
        // block.
        if (buffered_ < 64) return;
        blocks(h_, buffer_, 1);
        buffered_ = 0;
    }
    blocks(h_, p, size / 64);
    p += size / 64 * 64;
    size %= 64;
    std::memcpy(buffer_, p, size);
    buffered_ = size;
}

std::string Sha256::hex_digest() {
    // Taken before padding, because update counts the padding bytes in length_ too.
    const uint64_t bits = length_ * 8;
    const unsigned char one = 0x80;
    update(&one, 1);
    const unsigned char zero[64] = {};
    // Zeros bring the block to 56 bytes, leaving 8 for the length. A 3-byte message has 4 buffered
    // and gets 52; a 60-byte one has 61 and gets 59, which spills into a second block. The most
    // needed is 63, within the array.
    update(zero, buffered_ <= 56 ? 56 - buffered_ : 120 - buffered_);
    unsigned char tail[8];
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    update(tail, 8);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (uint32_t v : h_)
        for (int shift = 28; shift >= 0; shift -= 4) out += digits[(v >> shift) & 0xf];
    return out;
}

std::optional<std::string> sha256_of_file(const std::string& path, uint64_t& size) {
    size = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    Sha256 h;
    // A multiple of 64, so full reads are compressed straight from the chunk without passing
    // through the buffer.
    char chunk[1 << 16];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
        h.update(chunk, got);
        size += got;
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must
    // be asked before the stream is closed.
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return std::nullopt;
    return h.hex_digest();
}

}  // namespace untra
