#pragma once
// Which archive names may be written to disk. Unsafe names are refused,
// never rewritten.

#include <string>
#include <string_view>

namespace pelkora {

// Empty when `fullName` (UTF-8, archive form, "\" between folders) is safe to
// write under a destination folder; otherwise the reason it is refused.
std::string UnsafeNameReason(std::string_view fullName);

} // namespace pelkora
