/*
 * Tests SplitAtLast on table rows and MakeDirs against real folders. Each MakeDirs test works in a
 * fresh QTemporaryDir and then uses entriesBelow to list every entry under it, so the test checks
 * exactly what was created and not just that the target exists. Paths are handed over with native
 * separators. Empty and relative paths run under inCurrentDir, which moves the process's current
 * folder for the block.
 */
#include "support/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pelkora;

namespace {

// One table row: the text, the separator, and the parts expected before and after the last
// separator.
struct SplitCase {
    const char* text;
    char separator;
    const char* left;
    const char* right;
};

// Lists folders, files and hidden entries as paths relative to root, joined by '/', with each
// folder named before what lies below it.
QStringList entriesBelow(const QString& root)
{
    QStringList all;
    QDir dir(root);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        all << info.fileName();
        if (info.isDir())
            for (const QString& below : entriesBelow(info.filePath()))
                all << info.fileName() + u'/' + below;
    }
    return all;
}

// Turns '/' into the platform's separator, so MakeDirs sees the path form it would get in real
// use.
std::string native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdString();
}

// Runs a block with the current folder set to `dir`, then restores it.
template <typename Fn> void inCurrentDir(const QString& dir, Fn fn)
{
    const QString before = QDir::currentPath();
    // If the folder can't be entered, the assertion returns from this helper before fn runs.
    ASSERT_TRUE(QDir::setCurrent(dir));
    fn();
    // Restored so that later tests don't resolve relative paths inside a removed temporary folder.
    QDir::setCurrent(before);
}

} // namespace

class SplitAtLastTable : public ::testing::TestWithParam<SplitCase> { };

TEST_P(SplitAtLastTable, GivesBothParts)
{
    const SplitCase& c = GetParam();
    // false asks for the part before the last separator, true for the part after.
    EXPECT_EQ(SplitAtLast(c.text, false, c.separator), c.left) << c.text;
    EXPECT_EQ(SplitAtLast(c.text, true, c.separator), c.right) << c.text;
}

// With no separator the left part is empty and the right is the whole text; "a\\\\b" splits at the
// second backslash, so the left keeps the first.
INSTANTIATE_TEST_SUITE_P(Table, SplitAtLastTable,
    ::testing::Values(SplitCase{"data\\art\\tree.tga", '\\', "data\\art", "tree.tga"},
        SplitCase{"tree.tga", '\\', "", "tree.tga"}, SplitCase{"tree.tga", '.', "tree", "tga"},
        SplitCase{"readme", '.', "", "readme"}, SplitCase{"\\tree.tga", '\\', "", "tree.tga"},
        SplitCase{"C:\\out\\data\\", '\\', "C:\\out\\data", ""}, SplitCase{"archive.tar.gz", '.', "archive.tar", "gz"},
        SplitCase{"", '\\', "", ""}, SplitCase{"\\", '\\', "", ""}, SplitCase{"a\\\\b", '\\', "a\\", "b"}));

TEST(SplitAtLast, SeparatorIsCaseSensitiveAndExact)
{
    EXPECT_EQ(SplitAtLast("fooXbarxbaz", true, 'x'), "baz");
    EXPECT_EQ(SplitAtLast("fooXbar", true, 'x'), "fooXbar");
    EXPECT_EQ(SplitAtLast("a/b\\c", false, '/'), "a");
}

TEST(MakeDirs, CreatesNestedFoldersOutermostFirst)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string target = native(tmp.path() + "/out/data/art");
    MakeDirs(target);
    EXPECT_TRUE(QFileInfo(tmp.path() + "/out/data/art").isDir());
    EXPECT_EQ(entriesBelow(tmp.path()), (QStringList{"out", "out/data", "out/data/art"}));
}

TEST(MakeDirs, TrailingSeparatorMakesTheSameFolders)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    MakeDirs(native(tmp.path() + "/out/data/art/"));
    EXPECT_EQ(entriesBelow(tmp.path()), (QStringList{"out", "out/data", "out/data/art"}));
}

TEST(MakeDirs, ExistingFolderIsLeftAlone)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir(tmp.path()).mkpath("keep/inner"));
    ASSERT_TRUE(QFile(tmp.path() + "/keep/inner/file.txt").open(QIODevice::WriteOnly));
    MakeDirs(native(tmp.path() + "/keep"));
    // A trailing separator on an existing folder must not disturb the file inside it.
    MakeDirs(native(tmp.path() + "/keep/inner/"));
    EXPECT_EQ(entriesBelow(tmp.path()), (QStringList{"keep", "keep/inner", "keep/inner/file.txt"}));
}

TEST(MakeDirs, FileInTheWayCreatesNothingAndDoesNotFail)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    {
        QFile blocker(tmp.path() + "/blocker");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("x");
    }
    MakeDirs(native(tmp.path() + "/blocker"));
    MakeDirs(native(tmp.path() + "/blocker/below/deeper/"));
    // Only the file remains: no folder below it was made.
    EXPECT_EQ(entriesBelow(tmp.path()), QStringList{"blocker"});
    EXPECT_TRUE(QFileInfo(tmp.path() + "/blocker").isFile());
}

TEST(MakeDirs, EmptyPathDoesNothing)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Run inside the empty temporary folder, so anything created would show in the listing.
    inCurrentDir(tmp.path(), [] { MakeDirs(std::string()); });
    EXPECT_TRUE(entriesBelow(tmp.path()).isEmpty());
}

TEST(MakeDirs, RelativePathIsCreatedUnderTheCurrentFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    inCurrentDir(tmp.path(), [] { MakeDirs(native("rel/sub/leaf/")); });
    EXPECT_EQ(entriesBelow(tmp.path()), (QStringList{"rel", "rel/sub", "rel/sub/leaf"}));
}

TEST(MakeDirs, UnwritablePlaceCreatesNothingAndDoesNotFail)
{
    // Nobody, not even root, may create folders in /proc.
    if (!QFileInfo(QStringLiteral("/proc")).isDir())
        GTEST_SKIP() << "no /proc";
    MakeDirs(native(QStringLiteral("/proc/pelkora-nowhere/a/b/")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/pelkora-nowhere")));
}
