#pragma once
// What a NAME argument of pelkora-cli's list, extract and update --remove
// selects, and what a glob typed into the window's filter matches. Names
// match without regard to letter case, and "/" stands for the archive's "\":
//   - a full name selects that entry;
//   - a folder ("data\maps", "data/maps/") selects everything below it;
//   - a glob ("*.wav", "data/*/level?.map", "[ab]*") selects the names it
//     matches, and everything below a folder it matches: "*" and "?" stay
//     within one folder name, "**" crosses folders (Glob.h has the syntax).
// Names may hold "*", "?", "[" and "]" themselves. A NAME that is, as
// written, the full name of an entry or a folder of the archive always
// selects that, as a name without wildcards would; only a NAME that names
// nothing as written is a glob. Which of the two it is depends on all the
// names, so its user asks namesAsWritten for each before matching.

#include "app/Glob.h"

#include <optional>
#include <string>
#include <string_view>

namespace pelkora {

// `text` (UTF-8) lower-cased as names and patterns are compared: as
// EntryKey lower-cases names, and also the few characters outside the
// archive's code page whose small letter is in it (the Kelvin and Angstrom
// signs, the capital sharp s).
std::string LowerText(std::string_view text);

class NamePattern {
public:
    // `text`: UTF-8.
    explicit NamePattern(std::string text);

    // `lowerName`: a full name already lower-cased (LowerText or EntryKey).
    bool matches(std::string_view lowerName) const;
    // Whether the text holds wildcard characters and is read as a glob.
    bool isGlob() const { return mGlob.has_value() && !mAsWritten; }
    const std::string& text() const { return mText; }

    // Whether the text, read as written, is `lowerName` or a folder above
    // it; when it is, the text is read as written from then on.
    bool namesAsWritten(std::string_view lowerName);

private:
    bool matchesAsWritten(std::string_view lowerName) const;

    std::string mText;
    std::string mRawLower;     // the text lower-cased as given
    std::string mLower;        // lower-cased, "\" separators, no trailing "\"
    std::string mGlobLead;     // a glob's text before its first wildcard: every match starts with it
    std::optional<Glob> mGlob; // when the text holds wildcard characters
    bool mAsWritten = false;   // a name found as written: the text is no glob
};

} // namespace pelkora
