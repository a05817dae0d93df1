// The scrambling of the embedded text records and images: the constants and
// key functions shared by the preparing tool (which scrambles) and the
// start-up (which unscrambles). Both sides must use exactly these.
#pragma once

#include <cmath>
#include <cstdint>

namespace qx::assets {

// Key constants. The multiplier is 6949403065 / 2^32 (the golden ratio to 33
// significant bits), so n * multiplier is exact in double precision for every
// n below 2^20 and the keys do not depend on the precision the FPU happens to
// be set to (a host may leave the x87 unit at 53 bits); with the scale 2^32
// the key is then the low 32 bits of n * 6949403065.
constexpr double keyMultiplier = 6949403065.0 / 4294967296.0;
constexpr double keyScale = 4294967296.0;
constexpr int32_t keyLimit = 1 << 20;  // offsets and pixel indices stay below

// Text substitution constants (see unscrambleChar for the order of the steps).
constexpr signed char pointCharacter = 0x7f;                    // becomes '.'
constexpr signed char spaceRangeLow = 0x01, spaceRangeHigh = 0x1f;  // become ' '
constexpr signed char raiseRangeLow = -128, raiseRangeHigh = -65;   // go up by one
constexpr signed char shiftRangeLow = -127, shiftRangeHigh = -1;    // go down by key
constexpr int32_t shiftOffset = 101;
constexpr int32_t keyModulus = 10;

// Size of one text record: up to 39 characters and the terminating zero.
constexpr int32_t recordBytes = 40;

// Key of pixel word n: the low 32 bits of trunc(frac(n * multiplier) * scale).
inline uint32_t pixelKey(int32_t n) {
    const double x = static_cast<double>(n) * keyMultiplier;
    const double f = x - std::trunc(x);
    return static_cast<uint32_t>(static_cast<uint64_t>(f * keyScale));
}

// Key digit of the byte at offset k of a text block, computed in extended
// precision as the record format prescribes.
inline int32_t recordKeyDigit(int32_t k) {
    const long double x = static_cast<long double>(k) * static_cast<long double>(keyMultiplier);
    const long double f = x - std::trunc(x);
    const uint32_t raw = static_cast<uint32_t>(static_cast<uint64_t>(f * static_cast<long double>(keyScale)));
    return static_cast<int32_t>(raw % static_cast<uint32_t>(keyModulus));
}

inline bool inRange(signed char c, signed char low, signed char high) { return c >= low && c <= high; }

// The four substitution steps, each seeing the result of the one before.
inline signed char unscrambleChar(signed char c, int32_t digit) {
    if (c == pointCharacter) c = '.';
    if (inRange(c, spaceRangeLow, spaceRangeHigh)) c = ' ';
    if (inRange(c, raiseRangeLow, raiseRangeHigh)) c = static_cast<signed char>(c + 1);
    if (inRange(c, shiftRangeLow, shiftRangeHigh)) {
        c = static_cast<signed char>(static_cast<uint8_t>(static_cast<uint8_t>(c) - digit - shiftOffset));
    }
    return c;
}

// The characters a stored line may hold: printable ASCII.
inline bool isScramblable(char c) { return c >= 0x20 && c <= 0x7e; }

// The stored byte that unscrambleChar turns into `plain` under `digit`, never
// zero; 0 when `plain` is not scramblable. A space is stored in the space
// range and a point as the point character; every other character goes
// through the key shift (undoing the raise step where its result lies there).
inline signed char scrambleChar(char plain, int32_t digit) {
    if (!isScramblable(plain)) return 0;
    if (plain == ' ') return static_cast<signed char>(spaceRangeLow + digit);
    if (plain == '.') return pointCharacter;
    signed char shifted = static_cast<signed char>(static_cast<uint8_t>(plain + digit + shiftOffset));
    if (inRange(static_cast<signed char>(shifted - 1), raiseRangeLow, raiseRangeHigh)) {
        shifted = static_cast<signed char>(shifted - 1);
    }
    return shifted;
}

// Scrambles a block of records in place, each record's text up to its zero
// byte, with the key of each byte's offset in the block. Returns the offset
// of the first byte that cannot be stored, or -1 when the whole block could.
inline int32_t scrambleRecords(char* block, int32_t recordCount) {
    for (int32_t r = 0; r < recordCount; ++r) {
        for (int32_t i = 0; i < recordBytes && block[recordBytes * r + i] != 0; ++i) {
            const int32_t k = recordBytes * r + i;
            const signed char stored = scrambleChar(block[k], recordKeyDigit(k));
            if (stored == 0) return k;
            block[k] = static_cast<char>(stored);
        }
    }
    return -1;
}

// XORs every pixel word with its key; applying it twice restores the words.
inline void scramblePixels(uint32_t* words, int32_t count) {
    for (int32_t n = 0; n < count; ++n) words[n] ^= pixelKey(n);
}

}  // namespace qx::assets
