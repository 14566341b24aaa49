#include "app/Glob.h"

#include "support/Utf8.h"

#include <algorithm>

namespace pelkora {
namespace {

constexpr char32_t kSeparator = U'\\';
constexpr char32_t kAsciiEnd = 0x80;

// The code point at `i` of `text`, moving `i` past it. A byte that starts
// no valid sequence stands for itself, apart from every character (0x110000
// and up).
char32_t nextCodePoint(std::string_view text, std::size_t& i)
{
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
        ++i;
        return byte;
    }
    const std::size_t at = i;
    const char32_t c = DecodeUtf8(text, i);
    return c == kInvalidUtf8 ? 0x110000 + static_cast<unsigned char>(text[at]) : c;
}

} // namespace

Glob::Glob(std::string_view pattern)
{
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '*' && i + 1 < pattern.size() && pattern[i + 1] == '*') {
            i += 2;
            if (i < pattern.size() && pattern[i] == '\\') {
                ++i;
                mJumps.push_back({mSteps.size(), mSteps.size() + 3});
                mSteps.push_back({.kind = Kind::Empty});
                mSteps.push_back({.kind = Kind::Any, .star = true});
                mSteps.push_back({.kind = Kind::Char, .c = kSeparator});
            } else {
                mSteps.push_back({.kind = Kind::Any, .star = true});
            }
        } else if (c == '*' || c == '?') {
            ++i;
            mSteps.push_back({.kind = Kind::NotSeparator, .star = c == '*'});
        } else if (c == '[' && i + 2 < pattern.size() && pattern.find(']', i + 2) != std::string_view::npos) {
            // The first character after "[" is in the set even when it is
            // "]". No byte of a character of several bytes is "]", so the
            // search may start within the first character.
            const std::size_t end = pattern.find(']', i + 2);
            std::string_view set = pattern.substr(i + 1, end - i - 1);
            Step step{.kind = Kind::Set};
            if (set.starts_with('!') || set.starts_with('^')) {
                step.negated = true;
                set.remove_prefix(1);
            }
            step.rangesBegin = mRanges.size();
            std::size_t k = 0;
            while (k < set.size()) {
                const char32_t first = nextCodePoint(set, k);
                char32_t last = first;
                // A "-" between two characters makes a range; first or last
                // it is itself.
                if (k + 1 < set.size() && set[k] == '-') {
                    ++k;
                    last = nextCodePoint(set, k);
                }
                mRanges.push_back({first, last});
            }
            step.rangesEnd = mRanges.size();
            mSteps.push_back(step);
            i = end + 1;
        } else {
            mSteps.push_back({.kind = Kind::Char, .c = nextCodePoint(pattern, i)});
        }
    }

    const std::size_t states = mSteps.size() + 1;
    mWords = (states + 63) / 64;
    mPassOne.assign(mWords, 0);
    for (std::size_t s = 0; s < mSteps.size(); ++s) {
        if (mSteps[s].star || mSteps[s].kind == Kind::Empty)
            mPassOne[s / 64] |= std::uint64_t(1) << (s % 64);
    }
    mAsciiMoving.assign(kAsciiEnd * mWords, 0);
    mAsciiStaying.assign(kAsciiEnd * mWords, 0);
    for (char32_t c = 0; c < kAsciiEnd; ++c)
        masksFor(c, &mAsciiMoving[c * mWords], &mAsciiStaying[c * mWords]);
}

bool Glob::takes(const Step& step, char32_t c) const
{
    switch (step.kind) {
    case Kind::Char:
        return c == step.c;
    case Kind::NotSeparator:
        return c != kSeparator;
    case Kind::Any:
        return true;
    case Kind::Empty:
        return false;
    case Kind::Set:
        break;
    }
    const auto begin = mRanges.begin() + static_cast<std::ptrdiff_t>(step.rangesBegin);
    const auto end = mRanges.begin() + static_cast<std::ptrdiff_t>(step.rangesEnd);
    const bool in = std::any_of(begin, end, [c](const Range& r) { return r.first <= c && c <= r.last; });
    return step.negated ? !in && c != kSeparator : in;
}

void Glob::masksFor(char32_t c, std::uint64_t* moving, std::uint64_t* staying) const
{
    std::fill(moving, moving + mWords, 0);
    std::fill(staying, staying + mWords, 0);
    for (std::size_t s = 0; s < mSteps.size(); ++s) {
        if (!takes(mSteps[s], c))
            continue;
        // A named pointer, not a conditional indexed in place: GCC 12 under
        // -fsanitize=address,undefined at -O0 miscompiles the latter.
        std::uint64_t* const into = mSteps[s].star ? staying : moving;
        into[s / 64] |= std::uint64_t(1) << (s % 64);
    }
}

void Glob::passOn(std::uint64_t* states) const
{
    // Passing on only ever goes forward, so this ends after at most one
    // round per state.
    for (;;) {
        bool grew = false;
        std::uint64_t carry = 0;
        for (std::size_t w = 0; w < mWords; ++w) {
            const std::uint64_t passing = states[w] & mPassOne[w];
            const std::uint64_t reached = (passing << 1) | carry;
            carry = passing >> 63;
            if ((reached & ~states[w]) != 0) {
                states[w] |= reached;
                grew = true;
            }
        }
        for (const Jump& jump : mJumps) {
            const std::uint64_t to = std::uint64_t(1) << (jump.to % 64);
            if ((states[jump.from / 64] >> (jump.from % 64) & 1) != 0 && (states[jump.to / 64] & to) == 0) {
                states[jump.to / 64] |= to;
                grew = true;
            }
        }
        if (!grew)
            return;
    }
}

bool Glob::run(std::string_view name, bool orFolder) const
{
    // Four sets of states: the current, the next, and the two masks of a
    // character outside ASCII. A pattern of up to 255 steps needs no heap.
    constexpr std::size_t kLocalWords = 4;
    std::uint64_t local[4 * kLocalWords];
    std::vector<std::uint64_t> heap;
    std::uint64_t* states = local;
    if (mWords > kLocalWords) {
        heap.resize(4 * mWords);
        states = heap.data();
    }
    std::uint64_t* next = states + mWords;
    std::uint64_t* moving = next + mWords;
    std::uint64_t* staying = moving + mWords;

    std::fill(states, states + mWords, 0);
    states[0] = 1;
    passOn(states);
    const std::size_t last = mSteps.size(); // the state after the last step: a match
    const auto matched = [&] { return (states[last / 64] >> (last % 64) & 1) != 0; };
    std::size_t i = 0;
    while (i < name.size()) {
        if (orFolder && name[i] == '\\' && matched())
            return true;
        const char32_t c = nextCodePoint(name, i);
        const std::uint64_t* move = moving;
        const std::uint64_t* stay = staying;
        if (c < kAsciiEnd) {
            move = &mAsciiMoving[c * mWords];
            stay = &mAsciiStaying[c * mWords];
        } else {
            masksFor(c, moving, staying);
        }
        std::uint64_t carry = 0;
        std::uint64_t any = 0;
        for (std::size_t w = 0; w < mWords; ++w) {
            const std::uint64_t moved = states[w] & move[w];
            next[w] = (states[w] & stay[w]) | (moved << 1) | carry;
            carry = moved >> 63;
            any |= next[w];
        }
        if (any == 0)
            return false;
        passOn(next);
        std::swap(states, next);
    }
    return matched();
}

} // namespace pelkora
