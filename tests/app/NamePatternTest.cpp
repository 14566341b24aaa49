// NAME patterns and the list filter: what a glob matches, that a name as
// written is never read as a glob, and that no pattern makes matching slow.

#include "app/EntryFilter.h"
#include "app/NamePattern.h"
#include "app/QtText.h"
#include "support/EntryKey.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace pelkora;

namespace {

struct GlobCase {
    const char16_t* pattern;
    const char16_t* name; // lower-cased, "\" between folders
    bool matches;
};

// Names that begin and end the same, with a long run in between that gives
// a backtracking matcher every way to split it among the stars.
QString longName(int run, const QString& end)
{
    return QString(run, u'a') + u'b' + QString(run, u'a') + end;
}

} // namespace

TEST(NamePatternTest, GlobsMatchTheirNamesAndWhatIsBelowTheFoldersTheyMatch)
{
    const GlobCase cases[] = {
        // "*" and "?" stay within one folder name.
        {u"*.wav", u"intro.wav", true},
        {u"*.wav", u"sound\\intro.wav", false},
        {u"*/*.wav", u"sound\\intro.wav", true},
        {u"level?.map", u"level1.map", true},
        {u"level?.map", u"level12.map", false},
        {u"a?b", u"a\\b", false},
        {u"?", u"\U0001F600", true}, // one character, two UTF-16 units
        {u"??", u"\U0001F600", false},
        // "**" crosses folders; "**/" is no folder or any.
        {u"**.wav", u"sound\\fx\\boom.wav", true},
        {u"sound/**/*.wav", u"sound\\intro.wav", true},
        {u"sound/**/*.wav", u"sound\\fx\\deep\\boom.wav", true},
        {u"sound/**/*.wav", u"soundx\\intro.wav", false},
        {u"a/**/b", u"a\\b", true},
        {u"a/**/b", u"a\\xb", false},
        {u"**/x", u"x", true},
        {u"**/x", u"ax", false},
        {u"***", u"a\\b\\c", true},
        {u"**a*a*a*a*b", u"xa\\aaaab", true},
        {u"**a*a*a*a*b", u"xa\\aaab", false},
        // Sets: characters, ranges, negation (never "\"), "]" first.
        {u"[ab]*", u"apple", true},
        {u"[ab]*", u"cat", false},
        {u"[!ab]*", u"cat", true},
        {u"[!ab]*", u"apple", false},
        {u"[^ab]x", u"cx", true},
        {u"[a-c]x", u"bx", true},
        {u"[a-c]x", u"dx", false},
        {u"[a-]x", u"-x", true},
        {u"[a-c-e]", u"-", true},
        {u"[a-c-e]", u"d", false},
        {u"[]a]x", u"]x", true},
        {u"[]a]x", u"ax", true},
        {u"[!]x", u"qx", true},
        {u"[!a]", u"\\", false},
        {u"a[/]b", u"a\\b", true},
        {u"x[!/]y", u"x\\y", false},
        {u"[\U0001F600]", u"\U0001F600", true},
        {u"[A-Z]1", u"q1", true}, // letter case never counts
        // "[" without a "]" after it is itself.
        {u"[abc", u"[abc", true},
        {u"a[b*", u"a[bcd", true},
        {u"a[b*", u"abcd", false},
        // A glob that matches a folder takes what is below it.
        {u"art/*", u"art\\ui\\button.tga", true},
        {u"data/*/", u"data\\maps\\level1.map", true},
        {u"data*", u"data\\x", true},
        {u"data*", u"dat\\x", false},
        {u"*", u"\\lead", false}, // a name starting with "\" has no folder above it
        {u"**", u"\\lead", true},
        {u"*.TXT", u"readme.txt", true},
        {u"d?ta/**/level[13].map", u"data\\maps\\old\\level3.map", true},
        {u"d?ta/**/level[13].map", u"data\\maps\\level2.map", false},
    };
    for (const GlobCase& c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(pattern.toStdString() + " / " + name.toStdString());
        const NamePattern glob(ToUtf8(pattern));
        EXPECT_TRUE(glob.isGlob());
        EXPECT_EQ(glob.matches(ToUtf8(name)), c.matches);
    }
}

// Letter case never counts, beyond ASCII too: the code page's capitals, and
// the few other characters whose small letter is one of its letters, meet
// the names lower-cased as EntryKey lower-cases them.
TEST(NamePatternTest, LetterCaseNeverCountsBeyondAscii)
{
    const struct {
        const char* text;
        const char* name; // as the archive has it
        bool matches;
    } cases[] = {
        {"\u00C9T\u00C9/*", "\u00e9t\u00e9\\a.txt", true}, // ÉTÉ/* and été\a.txt
        {"\u0152UVRE", "\u0153uvre", true},                // Œ and œ
        {"\u212Aey?", "KEY1", true},                       // the Kelvin sign
        {"\u212Bngstr*m", "\u00c5ngstr\u00f6m", true},     // the Angstrom sign and Å
        {"stra\u1E9Ee", "STRA\u00dfE", true},              // capital sharp s and ß
        {"caf\u00e9", "CAFE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const NamePattern pattern(c.text);
        EXPECT_EQ(pattern.matches(EntryKey(std::string(c.name))), c.matches) << c.name;
    }
}

// The text as written first: only a NAME that names nothing so is a glob.
TEST(NamePatternTest, ANameAsWrittenIsTakenAsWritten)
{
    const struct {
        const char* text;
        std::vector<const char*> names; // every lower-cased name, noticed first
        std::vector<bool> selected;
    } cases[] = {
        {"q[1]*?", {"q1xy", "q[1]*?"}, {false, true}}, {"Q[1]*?", {"q1xy", "q[1]*?"}, {false, true}},
        {"dir[1]", {"dir1\\b", "dir[1]\\a", "dir[1]x"}, {false, true, false}},
        {"dir[1]/", {"dir1\\b", "dir[1]\\a"}, {false, true}}, {"q[1]*", {"q1xy", "q[1]*?"}, {true, false}},
        {"a*", {"a*\\b", "ab"}, {true, false}}, {"a*", {"a*b", "ab"}, {true, true}}, // "a*" names neither as written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        NamePattern pattern(c.text);
        for (const char* name : c.names)
            pattern.namesAsWritten(name);
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(pattern.matches(c.names[i]), c.selected[i]) << c.names[i];
    }
}

// Text with "*" or "?" keeps the names that hold it as typed, and also those
// the glob matches.
TEST(NamePatternTest, TheFilterKeepsANameThatHoldsItsTextAndTheGlobsMatches)
{
    EntryFilter filter;
    const QStringList names = {"q[1]*?", "q1xy", "Star*.txt", "starry.txt", "data\\q[1]*?x"};
    for (const QString& name : names) {
        const qsizetype slash = name.lastIndexOf(u'\\');
        filter.addEntry(ToUtf8(QStringView(name).left(slash + 1)), ToUtf8(QStringView(name).mid(slash + 1)));
    }
    const struct {
        const char* text;
        std::vector<int> kept;
    } cases[] = {
        {"q[1]*?", {0, 1, 4}},
        {"Q[1]*", {0, 1, 4}},
        {"q1*", {1}},
        {"star*.txt", {2, 3}},
        {"STAR*", {2, 3}},
        {"[1]", {0, 4}},
        {"**x*", {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(filter.matching(c.text), c.kept);
    }
}

// Many stars over long names: a matcher that backtracks tries every way to
// split the names among the stars and would run for hours here; this one
// takes each name's characters once per pattern step.
TEST(NamePatternTest, ManyStarsOverLongNamesFinish)
{
    const struct {
        QString name;
        bool matches;
    } cases[] = {
        {longName(1000, QString()), false},
        {longName(1000, QStringLiteral("b")), true},
        {longName(1000, QStringLiteral("\\x")), false},
        {QString(2000, u'a') + u'b', true},
    };
    EntryFilter filter;
    for (const auto& c : cases)
        filter.addEntry({}, ToUtf8(c.name));
    for (const char* text : {"**a*a*a*a*b", "*a*a*a*a*b", "*a*a*a*a*a*a*a*b*"}) {
        SCOPED_TRACE(text);
        const NamePattern pattern(text);
        std::vector<int> expected;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const bool matches = cases[i].matches || text[std::strlen(text) - 1] == '*';
            EXPECT_EQ(pattern.matches(ToUtf8(cases[i].name)), matches) << i;
            if (matches)
                expected.push_back(static_cast<int>(i));
        }
        EXPECT_EQ(filter.matching(text), expected);
    }
}
