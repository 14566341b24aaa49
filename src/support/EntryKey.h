#pragma once
// How an entry is known: by its full name in any letter case. Lookups hash
// and compare this key, and of entries that share it the lowest ID is the
// entry (later ones are shadowed: extraction and updates pass them over).

#include <string>
#include <string_view>

namespace pelkora {

// `fullName` (UTF-8) lower-cased: every capital letter the archive's code
// page holds (A-Z, À-Þ but ×, Š, Œ, Ž, Ÿ) becomes its small letter. Other
// characters, which no name of an archive can hold, stay as they are.
std::string EntryKey(std::string_view fullName);

} // namespace pelkora
