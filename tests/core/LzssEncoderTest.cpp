#include "LiteralUnLZSS.h"
#include "LzssBytes.h"
#include "LzssEncoder.h"
#include "lzss/LzssEncoder.h"
#include "lzss/UnLZSS.h"
#include "support/Crc.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace pelkora;
using pelkora::testsupport::LiteralUnLZSS;
using testsupport::EncodeLZSS;
using testsupport::UnLZSS;

namespace {

QByteArray randomBytes(std::uint32_t seed, qsizetype size, unsigned alphabet = 256)
{
    std::mt19937 rng(seed);
    QByteArray bytes(size, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(rng() % alphabet);
    return bytes;
}

QByteArray repeated(const QByteArray& unit, qsizetype size)
{
    QByteArray out;
    while (out.size() < size)
        out.append(unit);
    return out.left(size);
}

QByteArray text(qsizetype size)
{
    static const char* const words[] = {"unit", "armor", "weapon", "speed", "=", "12", "0.75", "<model>", "</model>",
        "\n", "range", "sight", "build_time", "cost", "\t", "upgrade"};
    std::mt19937 rng(3);
    QByteArray out;
    while (out.size() < size) {
        out.append(words[rng() % std::size(words)]);
        out.append(' ');
    }
    return out.left(size);
}

// Records of small integers with runs and a little noise.
QByteArray binaryLike(qsizetype size)
{
    std::mt19937 rng(4);
    QByteArray out;
    while (out.size() < size) {
        const quint32 id = static_cast<quint32>(out.size() / 32);
        out.append(reinterpret_cast<const char*>(&id), 4);
        out.append(QByteArray(static_cast<qsizetype>(rng() % 12), '\0'));
        for (int i = 0; i < 6; ++i)
            out.append(static_cast<char>(rng() % 8));
        if (rng() % 5 == 0)
            out.append(randomBytes(rng(), 5));
    }
    return out.left(size);
}

// The only long earlier copy of a piece starts at input byte 4095, which is
// window position 0 when the copy is wanted: a reference there would read as
// the end token.
QByteArray sourceAtWindowPositionZero()
{
    const QByteArray piece = "0123456789abcdefghijklmnop";
    QByteArray out = randomBytes(21, 4095);
    out.append(piece);
    out.append(randomBytes(22, 5000 - out.size()));
    out.append(piece);
    out.append(randomBytes(23, 300));
    return out;
}

struct EncoderCase {
    const char* name;
    QByteArray plain;
    bool compressible;
};

const std::vector<EncoderCase>& encoderCases()
{
    static const std::vector<EncoderCase> cases = {
        {"Empty", QByteArray(), false},
        {"OneByte", QByteArray("x"), false},
        {"TwoBytes", QByteArray("xy"), false},
        {"RunLongerThanTheWindow", QByteArray(100000, 'x'), true},
        // A naive encoder copies these from the zero window it starts with.
        {"LeadingZeros", QByteArray(5000, '\0') + "tail", true},
        {"Text", text(3000), true},
        {"TextLongerThanTheWindow", text(70000), true},
        {"BinaryLike", binaryLike(70000), true},
        {"Random", randomBytes(1, 10000), false},
        {"TwoByteRepeats", repeated("ab", 9000), true},
        {"ThreeByteRepeats", repeated("abc", 9000), true},
        {"SmallAlphabet", randomBytes(2, 20000, 3), true},
        // Periods at and around the window size reach back 4096 bytes.
        {"PeriodOfTheWindowSize", repeated(randomBytes(5, 4096), 13000), true},
        {"PeriodJustBelowTheWindow", repeated(randomBytes(6, 4095), 13000), true},
        // Out of reach: nothing to copy, but nothing to get wrong either.
        {"PeriodJustAboveTheWindow", repeated(randomBytes(7, 4097), 13000), false},
        {"SourceAtWindowPositionZero", sourceAtWindowPositionZero(), false},
    };
    return cases;
}

QByteArray junkWindow()
{
    QByteArray window = randomBytes(99, 4096);
    for (auto& c : window)
        c = static_cast<char>(c | 1); // never the zero a fresh window holds
    return window;
}

} // namespace

class LzssEncoderRoundTrip : public ::testing::TestWithParam<std::tuple<std::size_t, int>> { };

TEST_P(LzssEncoderRoundTrip, DecodesBackWithEitherDecoderAndFromAnyWindow)
{
    const EncoderCase& c = encoderCases()[std::get<0>(GetParam())];
    const int level = std::get<1>(GetParam());
    const QByteArray stream = EncodeLZSS(c.plain, level);

    EXPECT_EQ(UnLZSS(stream), c.plain);
    EXPECT_EQ(LiteralUnLZSS(stream), c.plain);
    // Only bytes the stream wrote itself are copied.
    EXPECT_EQ(LiteralUnLZSS(stream, junkWindow()), c.plain);
    // The stream ends with its own end token, not with the end of the input.
    EXPECT_EQ(UnLZSS(stream + QByteArray(8, '\xFF')), c.plain);
    if (c.compressible) {
        EXPECT_LT(stream.size(), c.plain.size() * 3 / 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LzssEncoderRoundTrip,
    ::testing::Combine(::testing::Range<std::size_t>(0, encoderCases().size()),
        ::testing::Range(kLzssFastestLevel, kLzssBestLevel + 1)),
    [](const ::testing::TestParamInfo<std::tuple<std::size_t, int>>& p) {
        return std::string(encoderCases()[std::get<0>(p.param)].name) + "_Level" + std::to_string(std::get<1>(p.param));
    });

class LzssEncoderLevels : public ::testing::TestWithParam<std::size_t> { };

TEST_P(LzssEncoderLevels, BestLevelIsNeverLargerThanFastestOrTheTestKitEncoder)
{
    const EncoderCase& c = encoderCases()[GetParam()];
    const qsizetype best = EncodeLZSS(c.plain, kLzssBestLevel).size();
    EXPECT_LE(best, EncodeLZSS(c.plain, kLzssFastestLevel).size());
    EXPECT_LE(best, EncodeLZSS(c.plain, kLzssDefaultLevel).size());
    EXPECT_LE(best, testsupport::LzssEncode(c.plain).size());
}

INSTANTIATE_TEST_SUITE_P(Table, LzssEncoderLevels, ::testing::Range<std::size_t>(0, encoderCases().size()),
    [](const ::testing::TestParamInfo<std::size_t>& p) { return std::string(encoderCases()[p.param].name); });

TEST(LzssEncoder, LevelsOutsideTheRangeAreClamped)
{
    const QByteArray plain = text(20000);
    EXPECT_EQ(EncodeLZSS(plain, 0), EncodeLZSS(plain, kLzssFastestLevel));
    EXPECT_EQ(EncodeLZSS(plain, -5), EncodeLZSS(plain, kLzssFastestLevel));
    EXPECT_EQ(EncodeLZSS(plain, 42), EncodeLZSS(plain, kLzssBestLevel));
}

TEST(LzssEncoder, RoundTripsRandomSmallAlphabetInputsFromAnyWindow)
{
    // Short alphabets give many equal-length candidates, references that
    // overlap the write position and matches at every distance.
    std::mt19937 rng(77);
    const QByteArray window = junkWindow();
    for (int round = 0; round < 60; ++round) {
        const QByteArray plain = randomBytes(rng(), static_cast<qsizetype>(rng() % 12000), 1 + rng() % 5);
        for (int level = kLzssFastestLevel; level <= kLzssBestLevel; ++level) {
            const QByteArray stream = EncodeLZSS(plain, level);
            ASSERT_EQ(LiteralUnLZSS(stream, window), plain) << "level " << level << " size " << plain.size();
            ASSERT_EQ(UnLZSS(stream), plain) << "level " << level << " size " << plain.size();
        }
    }
}

namespace {

// The streams of levels 1-6 as they have always been written: archives made
// at those levels stay byte for byte the same as the encoder changes around
// them. A change here is deliberate or a fault.
TEST(LzssEncoder, LevelsOneToSixWriteTheStreamsTheyAlwaysWrote)
{
    struct Pinned {
        const char* name;
        QByteArray plain;
        std::array<std::uint32_t, 6> crcs; // levels 1..6
    };
    const Pinned pinned[] = {
        {"text", text(70000), {0xF512F46E, 0xCCBD4910, 0x411163A0, 0xB8055FA9, 0x7C5E143F, 0xC87428E6}},
        {"binary", binaryLike(70000), {0xA615EA32, 0x1BCFA8A2, 0x1C5CCEC0, 0x49862630, 0x4D7ED6E2, 0x769B3049}},
        {"two letters", randomBytes(8, 70000, 2),
            {0x6878C0D4, 0x56E16FA3, 0x61025A7B, 0xECFEE6B3, 0x4436BDF7, 0x065C0360}},
        {"run", QByteArray(100000, 'x'), {0x50B6425A, 0x50B6425A, 0x50B6425A, 0x50B6425A, 0x50B6425A, 0x50B6425A}},
        {"source at position 0", sourceAtWindowPositionZero(),
            {0xE1923432, 0xE1923432, 0xE1923432, 0xCE7D120D, 0xCE7D120D, 0xCE7D120D}},
    };
    for (const Pinned& p : pinned) {
        for (int level = 1; level <= 6; ++level) {
            const QByteArray stream = EncodeLZSS(p.plain, level);
            EXPECT_EQ(Crc32Bytes(stream.constData(), static_cast<std::size_t>(stream.size())),
                p.crcs[static_cast<std::size_t>(level - 1)])
                << p.name << ", level " << level;
        }
    }
}

// The shortest stream the format allows for `plain` within one parse block:
// the longest match at every position found by trying every distance (all
// but the one that starts at window position 0), then the cheapest path.
qsizetype optimalStreamSize(const QByteArray& plain)
{
    const auto n = static_cast<std::size_t>(plain.size());
    const auto* p = reinterpret_cast<const unsigned char*>(plain.constData());
    std::vector<std::uint64_t> bits(n + 1, 0);
    for (std::size_t at = n; at-- > 0;) {
        const std::size_t limit = std::min<std::size_t>(17, n - at);
        std::size_t longest = 0;
        for (std::size_t distance = 1; distance <= std::min<std::size_t>(4096, at); ++distance) {
            if (distance == (at & 4095) + 1)
                continue;
            std::size_t length = 0;
            while (length < limit && p[at - distance + length] == p[at + length])
                ++length;
            longest = std::max(longest, length);
            if (longest == limit)
                break;
        }
        bits[at] = bits[at + 1] + 9;
        for (std::size_t length = 2; length <= longest; ++length)
            bits[at] = std::min(bits[at], bits[at + length] + 17);
    }
    return static_cast<qsizetype>((bits[0] + 13 + 7) / 8);
}

// Level 9 parses over the longest match at every position: on inputs that
// make many equal candidates and deep searches, its stream is the shortest
// there is.
TEST(LzssEncoder, BestLevelWritesTheShortestStream)
{
    const std::pair<const char*, QByteArray> cases[] = {
        {"two letters", randomBytes(11, 12000, 2)},
        {"three letters", randomBytes(12, 12000, 3)},
        {"text", text(12000)},
        {"binary", binaryLike(12000)},
        {"source at position 0", sourceAtWindowPositionZero()},
        {"period of the window size", repeated(randomBytes(5, 4096), 13000)},
    };
    for (const auto& [name, plain] : cases) {
        const QByteArray stream = EncodeLZSS(plain, kLzssBestLevel);
        EXPECT_EQ(stream.size(), optimalStreamSize(plain)) << name;
        EXPECT_EQ(UnLZSS(stream), plain) << name;
    }
}

// Seconds for the fastest of three runs.
double encodeSeconds(const QByteArray& plain, int level)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        const QByteArray stream = EncodeLZSS(plain, level);
        best = std::min(best, static_cast<double>(clock.nsecsElapsed()) / 1e9);
        EXPECT_FALSE(stream.isEmpty());
    }
    return best;
}

// Inputs whose every position has hundreds of candidates (two random
// letters), or that make a search tree's walks long (numbers that climb in
// two interleaved runs), cost the best level a bounded few times the default
// level's time, never tens of times.
TEST(LzssEncoder, BestLevelTimeIsBoundedOnLowEntropyInput)
{
    QByteArray climbing;
    for (int round = 0; climbing.size() < (1 << 20); ++round) {
        for (const int base : {0x8000, 0}) {
            for (int i = 0; i < 1024; ++i) {
                const int value = base + i * 16 + round % 16;
                climbing.append("XY").append(static_cast<char>(value >> 8)).append(static_cast<char>(value));
            }
        }
    }
    const std::pair<const char*, QByteArray> cases[] = {
        {"two letters", randomBytes(13, 1 << 20, 2)},
        {"climbing numbers", climbing.left(1 << 20)},
    };
    for (const auto& [name, plain] : cases) {
        const double defaultLevel = encodeSeconds(plain, kLzssDefaultLevel);
        const double bestLevel = encodeSeconds(plain, kLzssBestLevel);
        EXPECT_LT(bestLevel, 20 * defaultLevel + 0.05)
            << name << ": " << bestLevel << " s at level 9, " << defaultLevel << " s at level " << kLzssDefaultLevel;
    }
}

// A stop is asked for at least every 64 KiB of input, at every level; once
// it says stop, the encoder gives up at once. A stop that never fires leaves
// the stream as it is without one.
TEST(LzssEncoder, StopsBetweenBlocksWhenAsked)
{
    const QByteArray plain = randomBytes(14, 1 << 19, 2);
    for (int level = kLzssFastestLevel; level <= kLzssBestLevel; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        int asked = 0;
        const std::optional<std::string> whole =
            EncodeLZSS(plain.constData(), static_cast<std::size_t>(plain.size()), level, [&asked] {
                ++asked;
                return false;
            });
        ASSERT_TRUE(whole.has_value());
        EXPECT_EQ(testsupport::QBytes(*whole), EncodeLZSS(plain, level));
        EXPECT_GE(asked, (1 << 19) / (1 << 16) - 1);

        asked = 0;
        const std::optional<std::string> stopped = EncodeLZSS(plain.constData(), static_cast<std::size_t>(plain.size()),
            level, [&asked] { return ++asked == 3; });
        EXPECT_FALSE(stopped.has_value());
        EXPECT_EQ(asked, 3);
    }
}

// A streamed encoding sees only the part of the input it may read: every
// byte outside 4096 before the last position it was given and kLzssReadAhead
// after it is turned into another, so a read there would change the stream.
// The stream must still be the whole-buffer encoder's, handed on in order.
TEST(LzssEncoder, StreamedEncodingReadsOnlyAroundItsPositionAndWritesTheSameStream)
{
    const std::pair<const char*, QByteArray> contents[] = {
        {"text", text(700000)},
        {"binary-like", binaryLike(500000)},
        {"two random letters", randomBytes(15, 400000, 2)},
        {"period of the window size", repeated(randomBytes(16, 4096), 300000)},
        {"short", QByteArray("abcabcabc")},
        {"empty", QByteArray()},
    };
    for (const auto& [name, plain] : contents) {
        const auto size = static_cast<std::size_t>(plain.size());
        for (int level = kLzssFastestLevel; level <= kLzssBestLevel; ++level) {
            SCOPED_TRACE(std::string(name) + ", level " + std::to_string(level));
            std::string seen(size, '\0');
            for (std::size_t i = 0; i < size; ++i)
                seen[i] = static_cast<char>(~plain[static_cast<qsizetype>(i)]);
            std::size_t from = 0, to = 0, last = 0;
            int advances = 0;
            std::string stream;
            const LzssStreaming streaming{[&](std::size_t position) {
                                              EXPECT_GE(position, last);
                                              last = position;
                                              ++advances;
                                              for (std::size_t i = from; i < to; ++i)
                                                  seen[i] = static_cast<char>(~seen[i]);
                                              from = position > 4096 ? position - 4096 : 0;
                                              to = std::min(size, position + kLzssReadAhead);
                                              for (std::size_t i = from; i < to; ++i)
                                                  seen[i] = static_cast<char>(~seen[i]);
                                              return true;
                                          },
                [&](const char* bytes, std::size_t n) {
                    stream.append(bytes, n);
                    return true;
                }};
            const std::optional<std::size_t> written = EncodeLZSS(seen.data(), size, level, streaming);
            ASSERT_TRUE(written.has_value());
            EXPECT_EQ(*written, stream.size());
            EXPECT_EQ(testsupport::QBytes(stream), EncodeLZSS(plain, level));
            EXPECT_GE(advances, static_cast<int>(size >> 16));
        }
    }
}

TEST(LzssEncoder, StreamedEncodingGivesUpWhenEitherSideSaysSo)
{
    const QByteArray plain = text(300000);
    for (const bool byOutput : {false, true}) {
        int calls = 0;
        const LzssStreaming streaming{[&](std::size_t) { return byOutput || ++calls < 3; },
            [&](const char*, std::size_t) { return !byOutput || ++calls < 2; }};
        EXPECT_FALSE(EncodeLZSS(plain.constData(), static_cast<std::size_t>(plain.size()), 6, streaming).has_value());
        EXPECT_LE(calls, 3);
    }
}

} // namespace
