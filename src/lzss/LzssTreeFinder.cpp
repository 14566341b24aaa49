#include "lzss/LzssTreeFinder.h"

#include <algorithm>
#include <cassert>

namespace pelkora::lzss {

namespace {

// Far from any position a search starts at: an empty root or child fails the
// distance check.
constexpr std::uint32_t kNoPosition = 0x80000000u;

} // namespace

LzssTreeFinder::LzssTreeFinder(const unsigned char* data, std::size_t size, int depth)
    : mData(data)
    , mSize(size)
    , mDepth(std::max(depth, 1))
    , mRoot(std::size_t{1} << 16, kNoPosition)
{
}

LzssMatch LzssTreeFinder::find(std::size_t at, int limit)
{
    assert(at == mNext++);
    LzssMatch best;
    const std::size_t rest = mSize - at;
    if (rest < static_cast<std::size_t>(kMinReference))
        return best; // no pair to file it under, and nothing after it searches

    // The tree orders positions by up to this many bytes, whatever `limit`
    // the caller asks for, so that every insertion orders alike.
    const int treeLimit = static_cast<int>(std::min<std::size_t>(kMaxReference, rest));
    const unsigned char* current = mData + at;
    const auto at32 = static_cast<std::uint32_t>(at);
    const auto reach = static_cast<std::uint32_t>(std::min<std::size_t>(kWindowSize, at));

    // The byte before each 4096-byte block of the input lies at window
    // position 0 all the while a reference from that block could reach it,
    // so it is never a source: it stays out of the tree, searched from but
    // not inserted, and hides no other position.
    const bool insert = (at & (kWindowSize - 1)) != kWindowSize - 1;
    std::uint32_t& root = mRoot[(std::uint32_t{current[0]} << 8) | current[1]];
    std::uint32_t candidate = root;
    // Where the next node that sorts before (after) `current` is linked, and
    // how many leading bytes every node on that side shares with it: the
    // whole tree shares the pair. A search that does not insert links into
    // scratch cells.
    std::array<std::uint32_t, 2> scratch{};
    std::uint32_t* before = insert ? &mChildren[2 * (at32 & (kSlots - 1))] : scratch.data();
    std::uint32_t* after = before + 1;
    if (insert)
        root = at32;
    int beforeLength = kMinReference;
    int afterLength = kMinReference;
    for (int depth = mDepth;; --depth) {
        const std::uint32_t distance = at32 - candidate;
        if (depth == 0 || distance > reach) {
            // Out of the window, or deep enough: cut the rest off.
            *before = kNoPosition;
            *after = kNoPosition;
            break;
        }
        std::uint32_t* node = &mChildren[2 * (candidate & (kSlots - 1))];
        const unsigned char* source = current - distance;
        int length = std::min(beforeLength, afterLength);
        length += MatchLength(source + length, current + length, treeLimit - length);
        if (length > best.length)
            best = {length, distance};
        if (length == treeLimit) {
            // Equal as far as the tree looks: the new position, nearer,
            // takes the old one's place and its subtrees.
            *before = node[0];
            *after = node[1];
            break;
        }
        if (source[length] < current[length]) {
            *before = candidate;
            before = insert ? node + 1 : scratch.data();
            candidate = node[1];
            beforeLength = length;
        } else {
            *after = candidate;
            after = insert ? node : scratch.data() + 1;
            candidate = node[0];
            afterLength = length;
        }
    }
    assert(best.length == 0 || best.distance != (at & (kWindowSize - 1)) + 1);

    if (best.length == 0)
        return best;
    // Measured again from the first byte: a match returned is always true,
    // whatever the tree holds.
    best.length = MatchLength(current - best.distance, current, std::min(limit, treeLimit));
    if (best.length < kMinReference)
        best = {};
    return best;
}

} // namespace pelkora::lzss
