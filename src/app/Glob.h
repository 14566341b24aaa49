#pragma once
// A glob over lower-cased full names with "\" between folders, matched by
// following every way through the pattern at once, one name character at a
// time: time is bounded by the name's length times the pattern's, whatever
// the pattern (a matcher that backtracks takes time exponential in the
// number of stars).
//
//   *      any characters within one folder name (never "\")
//   ?      one character other than "\"
//   **     any characters, "\" included
//   **\    no folders, or any folders: "a\**\b" takes "a\b" and "a\x\y\b"
//   [set]  one character of the set: characters and ranges ("a-z"); "!" or
//          "^" first negates it, and a negated set never takes "\". The
//          character right after "[" (or after the negation) belongs to the
//          set, so "[]a]" takes "]" or "a"; a "[" without a "]" after it is
//          itself. A range whose ends are reversed takes nothing.
//
// Every other character is itself. Text is UTF-8 and characters are code
// points: a character of several bytes is one for "?", "*" and sets. A byte
// that starts no valid sequence is a character of its own.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pelkora {

class Glob {
public:
    // `pattern`: lower-cased, with "\" between folders.
    explicit Glob(std::string_view pattern);

    // Whether the glob matches all of `name`.
    bool matches(std::string_view name) const { return run(name, false); }
    // Whether it matches all of `name`, or a folder above it: the part of
    // `name` before one of its "\".
    bool matchesNameOrFolder(std::string_view name) const { return run(name, true); }

private:
    enum class Kind : std::uint8_t { Char, NotSeparator, Any, Set, Empty };
    struct Range {
        char32_t first;
        char32_t last;
    };
    // One state of the pattern: it takes one character of its kind, and
    // either moves on to the next state or, for a star, stays. An Empty step
    // takes none and passes on.
    struct Step {
        Kind kind = Kind::Char;
        bool star = false;                          // zero or more: also passes on without a character
        bool negated = false;                       // a set's "!"
        char32_t c = 0;                             // Kind::Char
        std::size_t rangesBegin = 0, rangesEnd = 0; // Kind::Set: its ranges in mRanges
    };

    bool takes(const Step& step, char32_t c) const;
    // Adds to `states` every state reached from them without a character.
    void passOn(std::uint64_t* states) const;
    // The states that take `c` and move on, and those that take it and stay.
    void masksFor(char32_t c, std::uint64_t* moving, std::uint64_t* staying) const;
    bool run(std::string_view name, bool orFolder) const;

    std::vector<Step> mSteps;
    std::vector<Range> mRanges;
    std::size_t mWords = 1;              // 64-bit words per set of states (states: mSteps.size() + 1)
    std::vector<std::uint64_t> mPassOne; // states that may pass on to the next without a character
    // "**\" is an Empty step that may also jump past the two after it (any
    // characters, then "\"), so that it takes no folder or whole folders.
    struct Jump {
        std::size_t from;
        std::size_t to;
    };
    std::vector<Jump> mJumps;
    // The two masks of masksFor for each ASCII character, worked out once.
    std::vector<std::uint64_t> mAsciiMoving;
    std::vector<std::uint64_t> mAsciiStaying;
};

} // namespace pelkora
