// Which entry has a place when several want it: the first claim in ID order,
// among the entries claimed; names compare in any letter case.

#include "app/PathClaims.h"

#include <QString>
#include <gtest/gtest.h>

#include <vector>

using namespace pelkora;

namespace {

// "" when the entry holds its path, else the kind and the holder's ID.
QString outcome(const std::optional<PathClash>& clash)
{
    // An empty QString stands for "the entry got its path", which is why the expected columns hold
    // "" for winners.
    if (!clash)
        return {};
    // Only SameName and NameIsFolder are tested for, so any other kind prints as "below". For
    // example, a NameIsFolder clash held by entry 0 gives "folder 0".
    const char* kind = clash->kind == PathClash::Kind::SameName ? "same"
        : clash->kind == PathClash::Kind::NameIsFolder          ? "folder"
                                                                : "below";
    return QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(clash->holder);
}

} // namespace

TEST(PathClaims, TheLowestIdHoldsEachPlace)
{
    struct Case {
        const char* what;
        std::vector<QString> names;  // entry IDs 0, 1, ...
        std::vector<QString> expect; // per entry
    };
    // Each case claims its names in ID order. In "an entry that lost holds nothing", entry 1 "x"
    // loses to 0, so entry 2 "x\\z" still finds its place free. "X\\Y" matches entry 0 in other
    // letters and gives "same 0", and "x\\z\\w" gives "below 2". In the last case the names that
    // are refused leave "x", "con" and "a" unclaimed.
    const Case cases[] = {
        {"a file, then an entry below it", {"x", "x\\y"}, {"", "below 0"}},
        {"an entry below, then the file", {"x\\y", "x"}, {"", "folder 0"}},
        {"a folder deep down", {"a\\b\\c\\d", "a\\b"}, {"", "folder 0"}},
        {"a file deep down", {"a\\b", "a\\b\\c\\d"}, {"", "below 0"}},
        {"the same name in other letters", {"Data\\A.txt", "data\\a.TXT"}, {"", "same 0"}},
        {"a file of a folder's name in other letters", {"Maps\\one", "MAPS"}, {"", "folder 0"}},
        {"folders shared, in any letters", {"d\\a", "D\\b", "d\\c\\e"}, {"", "", ""}},
        {"names that begin alike", {"ab", "a\\b", "abc", "a b"}, {"", "", "", ""}},
        {"an entry that lost holds nothing", {"x\\y", "x", "x\\z", "X\\Y", "x\\z\\w"},
            {"", "folder 0", "", "same 0", "below 2"}},
        {"a refused name claims nothing", {"x\\..\\y", "x", "con\\a", "con", "a\\\\b", "a"}, {"", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh PathClaims for each case keeps claims from one case out of the next.
        PathClaims claims;
        for (std::size_t id = 0; id < c.names.size(); ++id) {
            SCOPED_TRACE(c.names[id].toStdString());
            const std::optional<PathClash> clash =
                claims.claim(static_cast<std::int32_t>(id), c.names[id].toStdString());
            EXPECT_EQ(outcome(clash).toStdString(), c.expect[id].toStdString());
            if (clash) {
                // The holder's name is checked against what that holder claimed, not against the
                // name being claimed now. So "x" losing to "x\\y" reports "x\\y".
                EXPECT_EQ(clash->holderName, c.names[static_cast<std::size_t>(clash->holder)].toStdString());
            }
        }
    }
}

TEST(PathClaims, TheReportNamesBothEntries)
{
    PathClaims claims;
    // Entries 3 and 4 must win their places, since IDs 7 to 9 below are judged against them.
    ASSERT_FALSE(claims.claim(3, "100%1\\a"));
    ASSERT_FALSE(claims.claim(4, "b"));
    const struct {
        std::int32_t id;
        QString name;
        const char* text;
    } cases[] = {
        {7, "100%1", "\"100%1\" (entry 7): skipped, entry 3 (\"100%1\\a\") has it as a folder."},
        {8, "B\\%2.txt", "\"B\\%2.txt\" (entry 8): skipped, entry 4 has its folder \"b\" as a file."},
        {9, "100%1\\A", "\"100%1\\A\" (entry 9): skipped, entry 3 has the same name."},
    };
    for (const auto& c : cases) {
        const std::optional<PathClash> clash = claims.claim(c.id, c.name.toStdString());
        ASSERT_TRUE(clash) << c.text;
        EXPECT_EQ(PathClashText(c.name.toStdString(), c.id, *clash), c.text);
    }
}
