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

} // namespace pelkora
