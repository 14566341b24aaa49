#pragma once
// Encoder for the compressed entries of a "Big file": writes the stream that
// UnLZSS reads (see FORMAT.md beside this file).
//
// Contract: the stream never refers to a window position that the same
// stream has not written yet, so it decodes to the same bytes whatever window
// a reader starts from. It always ends with the end token. Levels run from 1
// (fastest) to 9 (smallest); a level outside that range is clamped. The only
// failure is running out of memory (std::bad_alloc). Besides the result (sized
// for the worst case, 9/8 of the input, then shrunk) the encoder holds about
// a megabyte whatever the input's size, and its time per input byte is
// bounded at every level. Safe to call from several threads at
// once.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelkora {

inline constexpr int kLzssFastestLevel = 1;
inline constexpr int kLzssDefaultLevel = 6;
inline constexpr int kLzssBestLevel = 9;

std::string EncodeLZSS(const char* data, std::size_t size, int level = kLzssDefaultLevel);
inline std::string EncodeLZSS(std::string_view content, int level = kLzssDefaultLevel)
{
    return EncodeLZSS(content.data(), content.size(), level);
}

// True when the caller wants the encoding given up (a signal, a Stop button).
using LzssStop = std::function<bool()>;

// As above, asking `stop` after every 64 KiB of input (so a stop waits for
// at most that much work, at any level); nothing once it answered true. The
// stream, when there is one, is the same as without `stop`.
std::optional<std::string> EncodeLZSS(const char* data, std::size_t size, int level, const LzssStop& stop);

// For an input too large to hold at once: the encoder reads `data` only
// from 4096 bytes before the position it last gave `advance` up to
// kLzssReadAhead bytes after it, so the caller may keep just that part in
// memory. `advance` is given 0 before anything is read, then a position every
// 64 KiB of input or so; `output` gets the stream's bytes in order as they
// are complete (the last ones at the end). Either answering false gives the
// encoding up. The stream is the same as EncodeLZSS's.
inline constexpr std::size_t kLzssReadAhead = std::size_t{1} << 17;
struct LzssStreaming {
    std::function<bool(std::size_t position)> advance;
    std::function<bool(const char* bytes, std::size_t size)> output;
};

// The stream's size, or nothing when a callback gave it up.
std::optional<std::size_t> EncodeLZSS(const char* data, std::size_t size, int level, const LzssStreaming& streaming);

} // namespace pelkora
