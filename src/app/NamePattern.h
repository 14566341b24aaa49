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

#include <QString>
#include <optional>

namespace pelkora {

class NamePattern {
public:
    explicit NamePattern(const QString& text);

    // `lowerName`: a full name already lower-cased.
    bool matches(QStringView lowerName) const;
    // Whether the text holds wildcard characters and is read as a glob.
    bool isGlob() const { return mGlob.has_value() && !mAsWritten; }
    const QString& text() const { return mText; }

    // Whether the text, read as written, is `lowerName` or a folder above
    // it; when it is, the text is read as written from then on.
    bool namesAsWritten(QStringView lowerName);

private:
    bool matchesAsWritten(QStringView lowerName) const;

    QString mText;
    QString mRawLower;         // the text lower-cased as given
    QString mLower;            // lower-cased, "\" separators, no trailing "\"
    QString mGlobLead;         // a glob's text before its first wildcard: every match starts with it
    std::optional<Glob> mGlob; // when the text holds wildcard characters
    bool mAsWritten = false;   // a name found as written: the text is no glob
};

} // namespace pelkora
