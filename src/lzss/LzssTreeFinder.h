#pragma once
// Finds the longest earlier occurrence at every position of the input, for
// the exact parse: the positions of the last 4096 bytes that begin with the
// same two bytes are kept as a binary search tree ordered by the bytes that
// follow them (up to the longest reference), so a search walks one path
// down that tree instead of every candidate, and inserts the position on the
// way. The walk stops after `depth` nodes, which bounds the time per byte
// whatever the input.
//
// The same rules as LzssMatchFinder: a match lies 1..4096 bytes back, never
// starts at window position 0, and is measured against the bytes
// themselves before it is returned. Memory is fixed whatever the input size.

#include "lzss/LzssMatchFinder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelkora::lzss {

class LzssTreeFinder {
public:
    LzssTreeFinder(const unsigned char* data, std::size_t size, int depth);

    // The longest match at `at`, at most `limit` bytes long. Every position
    // is searched once, in increasing order from 0.
    LzssMatch find(std::size_t at, int limit);

private:
    // Twice the window: a slot is reused only after its position has left
    // the window, never while the tree may still reach it.
    static constexpr std::uint32_t kSlots = 2 * kWindowSize;

    const unsigned char* mData;
    std::size_t mSize;
    int mDepth;
#ifndef NDEBUG
    std::size_t mNext = 0; // the position the next search must be at
#endif
    std::vector<std::uint32_t> mRoot; // the newest position of each 2-byte pair, the root of its tree
    // Per slot (position mod kSlots): the subtree of smaller, then of larger
    // followers.
    std::array<std::uint32_t, 2 * kSlots> mChildren{};
};

} // namespace pelkora::lzss
