#include "lzss/LzssEncoder.h"

#include "lzss/LzssBitSink.h"
#include "lzss/LzssMatchFinder.h"
#include "lzss/LzssTreeFinder.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace pelkora {

using lzss::kMaxReference;
using lzss::kMinReference;
using lzss::kWindowSize;
using lzss::LzssBitSink;
using lzss::LzssMatch;
using lzss::LzssMatchFinder;
using lzss::LzssTreeFinder;

namespace {

constexpr int kLiteralBits = 9;
constexpr int kReferenceBits = 17;
constexpr int kEndBits = 13;

// How much input is encoded between two asks whether to stop.
constexpr std::size_t kStopInterval = std::size_t{1} << 16;

enum class Parse {
    Greedy,  // take the longest match found
    Lazy,    // as deflate: a literal first when a longer match starts one byte on
    Optimal, // cheapest literal/reference sequence over a block, on a search tree
};

struct LevelSettings {
    int maxChain; // candidates compared per search: chain links, or tree nodes for Optimal
    Parse parse;
    // Lazy: look one byte on only for a match shorter than this, and with a
    // quarter of the chain once the match in hand is at least `goodLength`.
    int lazyBelow = 0;
    int goodLength = 0;
};

// Index: level - 1. The chain depth buys ratio for time; from level 7 on the
// parse is exact for the matches found, and the tree finds the longest match
// in the window unless its walk is cut off first. A walk is a few dozen nodes
// on text and on two random letters alike; only inputs made for it need
// more, and the cut keeps those to about a second for 4 MB at level 9.
constexpr LevelSettings kLevels[] = {
    {4, Parse::Greedy},
    {8, Parse::Greedy},
    {16, Parse::Greedy},
    {16, Parse::Lazy, 8, 6},
    {32, Parse::Lazy, 12, 8},
    {48, Parse::Lazy, 17, 8},
    {16, Parse::Optimal},
    {48, Parse::Optimal},
    {256, Parse::Optimal},
};

// Output byte `at` was written to window position (at + 1) mod 4096.
void putLiteral(LzssBitSink& sink, unsigned char byte)
{
    sink.put(0x100u | byte, kLiteralBits);
}

void putReference(LzssBitSink& sink, std::size_t at, const LzssMatch& match)
{
    const auto position = static_cast<std::uint32_t>((at + 1 - match.distance) & (kWindowSize - 1));
    assert(position != 0 && match.length >= kMinReference && match.length <= kMaxReference);
    sink.put((position << 4) | static_cast<std::uint32_t>(match.length - kMinReference), kReferenceBits);
}

// Passed between blocks of kStopInterval bytes of input: asks `stop`, and
// for a streamed encoding hands on the bytes written and says where the
// input is read next. Each encoder returns false when it said so; what it
// wrote so far is then of no use.
struct Checkpoint {
    const LzssStop* stop = nullptr;
    const LzssStreaming* streaming = nullptr;
    char* buffer = nullptr; // where the sink writes when streaming

    bool pass(std::size_t position, LzssBitSink& sink) const
    {
        if (stop != nullptr && *stop && (*stop)())
            return false;
        if (streaming == nullptr)
            return true;
        return drain(sink) && streaming->advance(position);
    }

    bool drain(LzssBitSink& sink) const
    {
        char* end = sink.written();
        if (end != buffer && !streaming->output(buffer, static_cast<std::size_t>(end - buffer)))
            return false;
        sink.rewind(buffer);
        return true;
    }
};

bool encodeGreedyOrLazy(const unsigned char* data, std::size_t size, const LevelSettings& settings, LzssBitSink& sink,
    const Checkpoint& checkpoint)
{
    const bool lazy = settings.parse == Parse::Lazy;
    // A 2-byte reference saves one bit over two literals, but taken greedily
    // it often hides a long match starting one byte on.
    const int shortest = lazy ? kMinReference : 3;
    LzssMatchFinder finder(data, size, lazy);
    auto findAt = [&](std::size_t at, int maxChain) {
        return at < size ? finder.find(at, kMaxReference, maxChain) : LzssMatch{};
    };
    std::size_t at = 0;
    std::size_t nextCheck = kStopInterval;
    if (checkpoint.streaming != nullptr && !checkpoint.pass(0, sink))
        return false;
    LzssMatch current = findAt(0, settings.maxChain);
    while (at < size) {
        if (at >= nextCheck) {
            if (!checkpoint.pass(at, sink))
                return false;
            nextCheck = at + kStopInterval;
        }
        if (current.length < shortest) {
            putLiteral(sink, data[at]);
            ++at;
            current = findAt(at, settings.maxChain);
            continue;
        }
        if (lazy && current.length < settings.lazyBelow) {
            const int chain = current.length >= settings.goodLength ? settings.maxChain / 4 : settings.maxChain;
            const LzssMatch next = findAt(at + 1, chain);
            if (next.length > current.length) {
                putLiteral(sink, data[at]);
                ++at;
                current = next;
                continue;
            }
        }
        putReference(sink, at, current);
        at += static_cast<std::size_t>(current.length);
        current = findAt(at, settings.maxChain);
    }
    return true;
}

// Shortest path over each block: every literal costs 9 bits and every
// reference 17 whatever its position, so the longest match at a position
// (and each of its prefixes) is all the parse needs. Blocks keep the tables
// bounded; a match is cut at its block's end.
bool encodeOptimal(const unsigned char* data, std::size_t size, const LevelSettings& settings, LzssBitSink& sink,
    const Checkpoint& checkpoint)
{
    constexpr std::size_t kBlock = kStopInterval;
    LzssTreeFinder finder(data, size, settings.maxChain);
    std::vector<LzssMatch> matches(std::min(size, kBlock));
    std::vector<std::uint32_t> bitsToEnd(matches.size() + 1);
    std::vector<std::uint8_t> step(matches.size());

    for (std::size_t start = 0; start < size; start += kBlock) {
        if ((start > 0 || checkpoint.streaming != nullptr) && !checkpoint.pass(start, sink))
            return false;
        const std::size_t count = std::min(kBlock, size - start);
        for (std::size_t i = 0; i < count; ++i)
            matches[i] = finder.find(start + i, static_cast<int>(std::min<std::size_t>(kMaxReference, count - i)));

        bitsToEnd[count] = 0;
        for (std::size_t i = count; i-- > 0;) {
            std::uint32_t best = bitsToEnd[i + 1] + kLiteralBits;
            int bestStep = 1;
            for (int length = matches[i].length; length >= kMinReference; --length) {
                const std::uint32_t bits = bitsToEnd[i + static_cast<std::size_t>(length)] + kReferenceBits;
                if (bits < best) {
                    best = bits;
                    bestStep = length;
                }
            }
            bitsToEnd[i] = best;
            step[i] = static_cast<std::uint8_t>(bestStep);
        }

        for (std::size_t i = 0; i < count;) {
            if (step[i] == 1) {
                putLiteral(sink, data[start + i]);
                ++i;
            } else {
                putReference(sink, start + i, LzssMatch{step[i], matches[i].distance});
                i += step[i];
            }
        }
    }
    return true;
}

const LevelSettings& settingsOf(int level)
{
    return kLevels[std::clamp(level, kLzssFastestLevel, kLzssBestLevel) - 1];
}

bool encodeWith(const char* data, std::size_t size, int level, LzssBitSink& sink, const Checkpoint& checkpoint)
{
    const LevelSettings& settings = settingsOf(level);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return settings.parse == Parse::Optimal ? encodeOptimal(bytes, size, settings, sink, checkpoint)
                                            : encodeGreedyOrLazy(bytes, size, settings, sink, checkpoint);
}

std::optional<std::string> encode(const char* data, std::size_t size, int level, const LzssStop* stop)
{
    // Literals only is the longest stream; 4 spare bytes for the sink's
    // whole-word writes.
    constexpr auto kMaxBytes = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    if (size > (kMaxBytes - 64) / kLiteralBits)
        throw std::bad_alloc();
    const std::size_t bound = (size * kLiteralBits + kEndBits + 7) / 8 + 4;
    std::string out(bound, '\0');

    LzssBitSink sink(out.data());
    if (!encodeWith(data, size, level, sink, Checkpoint{stop}))
        return std::nullopt;
    sink.put(0, kEndBits);
    out.resize(static_cast<std::size_t>(sink.finish() - out.data()));
    out.shrink_to_fit();
    return out;
}

} // namespace

std::string EncodeLZSS(const char* data, std::size_t size, int level)
{
    return *encode(data, size, level, nullptr);
}

std::optional<std::string> EncodeLZSS(const char* data, std::size_t size, int level, const LzssStop& stop)
{
    return encode(data, size, level, &stop);
}

std::optional<std::size_t> EncodeLZSS(const char* data, std::size_t size, int level, const LzssStreaming& streaming)
{
    // Between two checkpoints the encoder reads at most a block and a
    // reference past one (and writes 9 bits a byte at most), so this buffer
    // takes the stream of one stretch with room to spare.
    std::vector<char> buffer((kStopInterval + kMaxReference + 64) * kLiteralBits / 8 + 64);
    LzssBitSink sink(buffer.data());
    std::size_t total = 0;
    const LzssStreaming counted{streaming.advance, [&](const char* bytes, std::size_t n) {
                                    total += n;
                                    return streaming.output(bytes, n);
                                }};
    const Checkpoint counting{nullptr, &counted, buffer.data()};
    if (!encodeWith(data, size, level, sink, counting))
        return std::nullopt;
    sink.put(0, kEndBits);
    sink.finish();
    if (!counting.drain(sink))
        return std::nullopt;
    return total;
}

} // namespace pelkora
