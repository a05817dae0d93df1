// The scrambling shared by the preparing tool and the start-up: the stored
// form must come back exactly, whatever the FPU's precision setting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "assets/scramble.h"
#include "mesh/text_records.h"

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <fpu_control.h>
// Gates the precision test further down. 64-bit Linux counts as well, because long double
// arithmetic there still runs on the x87 unit.
#define QX_HAVE_X87_CONTROL 1
#elif defined(_WIN32) && defined(__i386__)
#include <float.h>
#define QX_HAVE_X87_CONTROL 1
#endif

namespace qx {
namespace {

// The key as an integer: the low 32 bits of n * 6949403065.
uint32_t integerKey(int32_t n) { return static_cast<uint32_t>(static_cast<uint64_t>(n) * 6949403065ull); }

// The counter is an int because a char could not step past 127 to end the loop. Negative values
// matter because bytes above 0x7f are negative wherever char is signed.
TEST(Scrambling, EveryStorableCharacterComesBackUnderEveryKeyDigit) {
    for (int c = -128; c < 128; ++c) {
        const char plain = static_cast<char>(c);
        for (int32_t digit = 0; digit < assets::keyModulus; ++digit) {
            const signed char stored = assets::scrambleChar(plain, digit);
            if (!assets::isScramblable(plain)) {
                // Zero is the answer for a character that cannot be stored. It can't be mistaken
                // for a scrambled one, as the assertion below demands a nonzero result for those.
                EXPECT_EQ(stored, 0) << "character " << c;
                continue;
            }
            // A zero here would act as a terminator and cut the record short when it is read as a
            // string.
            ASSERT_NE(stored, 0) << "character " << c << " digit " << digit;
            EXPECT_EQ(assets::unscrambleChar(stored, digit), plain) << "character " << c << " digit " << digit;
        }
    }
}

// Compares the shipped key functions with plain 64-bit integer arithmetic. For n = 2 the product
// 13898806130 keeps 1013904242 in its low 32 bits, so the digit is 2. Without the cut to 32 bits
// the last digit would be 0, so the wrap must happen before the remainder is taken.
TEST(Scrambling, KeysAreTheIntegerProductAtEveryOffset) {
    for (int32_t n = 0; n < assets::keyLimit; ++n) {
        const uint32_t expected = integerKey(n);
        ASSERT_EQ(assets::pixelKey(n), expected) << n;
        ASSERT_EQ(assets::recordKeyDigit(n), static_cast<int32_t>(expected % 10u)) << n;
    }
}

#ifdef QX_HAVE_X87_CONTROL
// A host may leave the x87 unit at 53-bit precision; the extended-precision
// record key must not change with it.
TEST(Scrambling, RecordKeysDoNotDependOnTheX87PrecisionSetting) {
#if defined(__linux__)
    // The precision setting belongs to the thread and outlives this test, so the old control word
    // is kept for restoring.
    fpu_control_t saved;
    _FPU_GETCW(saved);
    // The extended setting has both bits of the precision field set, so clearing it empties the
    // field before the 53-bit value goes in. Rounding and exception bits stay as they were.
    const fpu_control_t doublePrecision = static_cast<fpu_control_t>((saved & ~_FPU_EXTENDED) | _FPU_DOUBLE);
    _FPU_SETCW(doublePrecision);
#else
    // A zero mask changes nothing and just returns the current control word.
    const unsigned int saved = _controlfp(0, 0);
    _controlfp(_PC_53, _MCW_PC);
#endif
    // Digits are collected first and compared after the restore. A failing ASSERT returns from the
    // test at once, and inside this stretch it would leave the lowered precision in force for
    // later tests.
    std::vector<int32_t> digits;
    for (int32_t k = 0; k < assets::keyLimit; k += 7) digits.push_back(assets::recordKeyDigit(k));
#if defined(__linux__)
    _FPU_SETCW(saved);
#else
    _controlfp(saved, _MCW_PC);
#endif
    for (size_t i = 0; i < digits.size(); ++i) {
        // The digits were taken at every seventh offset, so entry i belongs to offset 7 * i.
        const int32_t k = static_cast<int32_t>(7 * i);
        ASSERT_EQ(digits[i], static_cast<int32_t>(integerKey(k) % 10u)) << k;
    }
}
#endif

// A block of records from lines, zero-padded, as the tool lays it out.
std::vector<char> blockOf(const std::vector<std::string>& lines) {
    // Each record takes 40 bytes, and 4 more follow the last one, so two lines give 84 bytes with
    // the second starting at byte 40. Lines must stay within 39 characters to keep a closing zero;
    // a line over 40 would run into the next record.
    std::vector<char> block(lines.size() * 40 + 4, 0);
    for (size_t r = 0; r < lines.size(); ++r) std::memcpy(&block[40 * r], lines[r].data(), lines[r].size());
    return block;
}

TEST(Scrambling, RecordBlocksComeBackAfterTheRuntimeUnscrambles) {
    // Every printable character at many offsets, plus the line forms of the meshes.
    std::vector<std::string> lines = {"v -0.125 1.5 0.0078125", "g face_skin", "f 1 2 3 4", "", "# comment"};
    std::string all;
    for (char c = 0x20; c <= 0x7e; ++c) all += c;
    // Makes 76 lines. The starting character repeats after 19 of them (19 * 5 = 95 characters), so
    // the same text recurs at other places in the block.
    for (size_t start = 0; start < 4 * all.size(); start += 5) {
        std::string line;
        // 39 characters is the longest line that still leaves room for the zero byte.
        for (size_t i = 0; i < 39; ++i) line += all[(start + i) % all.size()];
        lines.push_back(line);
    }
    std::vector<char> block = blockOf(lines);
    const std::vector<char> plain = block;
    const int32_t count = static_cast<int32_t>(lines.size());
    ASSERT_EQ(assets::scrambleRecords(block.data(), count), -1);
    for (int32_t r = 0; r < count; ++r) {
        // Scrambled text keeps its length: no zero byte appears inside a line.
        EXPECT_EQ(std::strlen(recordText(block.data(), r)), lines[r].size()) << "record " << r;
    }
    // Without this check, a scramble and unscramble that both did nothing would pass.
    EXPECT_NE(block, plain);
    unscrambleRecords(block.data(), count);
    // Compares whole vectors, so the zero padding and the 4 bytes behind the last record must also
    // be unchanged.
    EXPECT_EQ(block, plain);
}

TEST(Scrambling, ARecordThatLostItsZeroByteIsUnscrambledWithinItself) {
    std::vector<char> block = blockOf({std::string(39, 'x'), "v 1 2 3"});
    ASSERT_EQ(assets::scrambleRecords(block.data(), 2), -1);
    // The 39 characters fill bytes 0 to 38 and byte 39 was the terminator. Overwriting it leaves
    // the first record with 40 nonzero bytes, so a loop that looks just for a zero would run on
    // into the second record.
    block[39] = static_cast<char>(assets::scrambleChar('x', assets::recordKeyDigit(39)));
    unscrambleRecords(block.data(), 2);
    // The string must end after 39 characters, so byte 39 has to be zero again after unscrambling.
    EXPECT_EQ(std::string(block.data()), std::string(39, 'x'));
    EXPECT_EQ(std::string(block.data() + 40), "v 1 2 3");
}

TEST(Scrambling, PixelWordsComeBackAndScramblingTwiceRestoresTheStoredWords) {
    std::vector<uint32_t> words(256 * 256);
    // Gives neighbouring words very different bits: word 0 is 0xff000000 and word 1 is 0x613779b1.
    for (size_t n = 0; n < words.size(); ++n) words[n] = static_cast<uint32_t>(n * 2654435761u) ^ 0xff000000u;
    const std::vector<uint32_t> plain = words;
    assets::scramblePixels(words.data(), static_cast<int32_t>(words.size()));
    EXPECT_NE(words, plain);
    const std::vector<uint32_t> stored = words;
    // XOR with the same key undoes itself, so one pass over the stored words yields the plain ones
    // and a further pass scrambles them again. Callers therefore have to unscramble a buffer
    // exactly once.
    for (size_t n = 0; n < words.size(); ++n) words[n] ^= assets::pixelKey(static_cast<int32_t>(n));
    EXPECT_EQ(words, plain);
    for (size_t n = 0; n < words.size(); ++n) words[n] ^= assets::pixelKey(static_cast<int32_t>(n));
    EXPECT_EQ(words, stored);
}

TEST(EmbeddedData, EachBlockCarriesItsRecordCountAfterItsLastRecordAndUnscramblesToText) {
    const assets::RecordBlock blocks[3] = {assets::characterBlock(0), assets::characterBlock(1),
                                           assets::ribbonBlock()};
    for (const assets::RecordBlock& stored : blocks) {
        if (stored.recordCount == 0) continue;  // the stub data
        EXPECT_EQ(storedRecordCount(stored.data, stored.recordCount), stored.recordCount);
        // Takes the records without the count behind them, and leaves the embedded data untouched
        // for the comparison at the end.
        std::vector<char> copy(stored.data, stored.data + 40 * stored.recordCount);
        unscrambleRecords(copy.data(), stored.recordCount);
        for (int32_t r = 0; r < stored.recordCount; ++r) {
            const char* text = recordText(copy.data(), r);
            // The search stops at 40 bytes, so a record that lost its terminator is reported
            // instead of being measured into its neighbour.
            const void* end = std::memchr(text, 0, 40);
            ASSERT_NE(end, nullptr) << "record " << r;
            const size_t length = static_cast<size_t>(static_cast<const char*>(end) - text);
            for (size_t i = 0; i < length; ++i) ASSERT_TRUE(assets::isScramblable(text[i])) << "record " << r;
        }
        // The copy was unscrambled, the embedded records were not.
        EXPECT_NE(std::memcmp(copy.data(), stored.data, copy.size()), 0);
    }
}

// The lines of a source file of the asset folder, or nothing when it is absent.
std::vector<std::string> sourceLines(const char* path) {
    std::vector<std::string> lines;
    // Binary mode keeps carriage returns and other bytes as they are on disk, so the comparison is
    // exact.
    FILE* file = std::fopen((std::string(QX_ASSETS_SOURCE_DIR) + "/" + path).c_str(), "rb");
    if (!file) return lines;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts. A final newline adds no empty line: "a\n"
        // gives one line, while "a\n\nb" gives three.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(EmbeddedData, UnscrambledCopiesGiveBackTheSourceFilesLineForLine) {
    const struct {
        assets::RecordBlock stored;
        const char* path;
    } blocks[3] = {{assets::characterBlock(0), "mesh/character_1.obj"},
                   {assets::characterBlock(1), "mesh/character_2.obj"},
                   {assets::ribbonBlock(), "mesh/ribbons.obj"}};
    for (const auto& block : blocks) {
        // Skipping leaves the whole test at the first empty block, unlike the continue in the test
        // above.
        if (block.stored.recordCount == 0) GTEST_SKIP() << "the stub data is embedded";
        const std::vector<std::string> lines = sourceLines(block.path);
        // Guards the indexing of lines below. A missing source file yields no lines and so fails
        // here rather than being skipped.
        ASSERT_EQ(static_cast<int32_t>(lines.size()), block.stored.recordCount) << block.path;
        std::vector<char> copy(block.stored.data, block.stored.data + 40 * block.stored.recordCount);
        unscrambleRecords(copy.data(), block.stored.recordCount);
        for (int32_t r = 0; r < block.stored.recordCount; ++r) {
            ASSERT_EQ(std::string(recordText(copy.data(), r)), lines[r]) << block.path << " line " << r + 1;
        }
    }
}

}  // namespace
}  // namespace qx
