// Collecting files to pack and reading them again: what is packed is what
// was collected, whatever is swapped in between; folders reached on several
// ways through links are walked once; deep trees pack whole.

#include "BigWriter.h"
#include "app/PackArchive.h"
#include "app/PackInputOpener.h"
#include "app/PackInputs.h"
#include "app/QtText.h"
#include "app/UpdateArchive.h"
#include "archive/BigDirectory.h"
#include "archive/BigRuntimeError.h"
#include "archive/cBig.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace pelkora;
using namespace pelkora::testsupport;

namespace {

const QByteArray kSecret = "SECRET-0600-BYTES";

void Put(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

void Link(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

void Rename(const QString& from, const QString& to)
{
    ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0)
        << from.toStdString();
}

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether any file below `root` holds the secret.
bool SecretBelow(const QString& root)
{
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (Bytes(it.next()).contains(kSecret))
            return true;
    return false;
}

// The messages the walk gives, as "what: reason" lines.
struct Messages {
    QStringList lines;
    PackMessage sink()
    {
        return [this](const QString& what, const QString& reason) { lines << what + ": " + reason; };
    }
};

// The failure a write raises, or an empty one.
Failure Raised(const std::function<void()>& write)
{
    try {
        write();
    } catch (const BigRuntimeError& e) {
        return e.failure();
    }
    return {};
}

class PackInputsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mTmp.isValid()); }
    QString path(const QString& name) const { return mTmp.filePath(name); }
    QTemporaryDir mTmp;
};

// A file, a folder, a folder above one and the argument itself, swapped
// after the walk for a link to a secret, for another file or for another
// folder: the write (new archive and update) fails naming what changed, and
// the secret is nowhere in the output folder. Without a swap the same
// inputs pack.
TEST_F(PackInputsTest, InputsSwappedAfterTheWalkAreRefused)
{
    struct Case {
        const char* label;
        bool follow;
        std::function<void(const QString& tree, const QString& secrets)> swap; // empty: none
        QString named;                                                         // below the tree, in the failure
    };
    const std::vector<Case> cases = {
        {"no swap", false, {}, {}},
        {"a file for a link", false,
            [](const QString& tree, const QString& secrets) {
                ASSERT_TRUE(QFile::remove(tree + "/a.txt"));
                Link(secrets + "/b.txt", tree + "/a.txt");
            },
            "/a.txt"},
        {"a folder for a link", false,
            [](const QString& tree, const QString& secrets) {
                Rename(tree + "/sub", tree + "/sub.old");
                Link(secrets, tree + "/sub");
            },
            "/sub"},
        {"a file for another file", false,
            [](const QString& tree, const QString&) {
                Put(tree + "/other", kSecret);
                Rename(tree + "/other", tree + "/sub/b.txt");
            },
            "/sub/b.txt"},
        {"a folder above a file for another folder", false,
            [](const QString& tree, const QString&) {
                Rename(tree + "/sub", tree + "/sub.old");
                Put(tree + "/sub/b.txt", kSecret);
                Put(tree + "/sub/deep/c.txt", kSecret);
            },
            "/sub"},
        {"the argument for a link", false,
            [](const QString& tree, const QString& secrets) {
                Rename(tree, tree + ".old");
                Link(secrets, tree);
            },
            ""},
        {"a followed link led elsewhere", true,
            [](const QString& tree, const QString& secrets) {
                ASSERT_TRUE(QFile::remove(tree + "/link.txt"));
                Link(secrets + "/b.txt", tree + "/link.txt");
            },
            "/link.txt"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString root = path(QStringLiteral("case%1").arg(++n));
        const QString tree = root + "/tree";
        const QString secrets = root + "/secrets";
        const QString out = root + "/out";
        Put(tree + "/a.txt", "plain a");
        Put(tree + "/sub/b.txt", "plain b");
        Put(tree + "/sub/deep/c.txt", "plain c");
        Put(root + "/good.txt", "good");
        Link(root + "/good.txt", tree + "/link.txt");
        Put(secrets + "/b.txt", kSecret);
        Put(secrets + "/deep/c.txt", kSecret);
        ASSERT_EQ(::chmod(QFile::encodeName(secrets + "/b.txt").constData(), 0600), 0);
        ASSERT_TRUE(QDir().mkpath(out));
        const QString old = out + "/old.big";
        ASSERT_TRUE(WriteBigArchive(old, {{.name = "kept.txt", .data = "kept"}}));
        const QByteArray oldBytes = Bytes(old);

        Messages messages;
        std::vector<PackInput> inputs;
        ASSERT_TRUE(CollectPackInputs({tree}, c.follow, messages.sink(), inputs))
            << messages.lines.join('\n').toStdString();
        ASSERT_EQ(inputs.size(), c.follow ? 4u : 3u);
        if (c.swap)
            c.swap(tree, secrets);

        const Failure created = Raised([&] { WriteNewArchive(out + "/new.big", inputs, 6, {}, {}); });
        UpdatePlan plan;
        const BigDirectory::Opened opened = BigDirectory::Open(ToUtf8(old));
        ASSERT_TRUE(opened.directory);
        Messages planned;
        ASSERT_TRUE(PlanUpdate(*opened.directory, old, inputs, {}, planned.sink(), plan));
        const Failure updated = Raised([&] { WriteUpdatedArchive(old, *opened.directory, plan, 6, {}, {}); });
        if (!c.swap) {
            EXPECT_TRUE(created.ok()) << created.description;
            EXPECT_TRUE(updated.ok()) << updated.description;
            EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList({"new.big", "old.big"}));
            cBig big;
            ASSERT_TRUE(big.Load(ToUtf8(out + "/new.big")));
            EXPECT_EQ(big.FileCount(), static_cast<int>(inputs.size()));
            continue;
        }
        for (const Failure& failure : {created, updated}) {
            EXPECT_EQ(failure.number, failure::NoInput);
            EXPECT_TRUE(ToQString(failure.description).contains(tree + c.named + ": ")) << failure.description;
            EXPECT_TRUE(ToQString(failure.description).contains("replaced")) << failure.description;
        }
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"old.big"});
        EXPECT_EQ(Bytes(old), oldBytes);
        EXPECT_FALSE(SecretBelow(out));
    }
}

// A missing input and a pipe swapped in for one are refused by name, not
// read or waited on.
TEST_F(PackInputsTest, InputsGoneOrBecomePipesAreRefused)
{
    Put(path("tree/a.txt"), "a");
    Put(path("tree/b.txt"), "b");
    Messages messages;
    std::vector<PackInput> inputs;
    ASSERT_TRUE(CollectPackInputs({path("tree")}, false, messages.sink(), inputs));
    ASSERT_TRUE(QFile::remove(path("tree/a.txt")));
    ASSERT_TRUE(QFile::remove(path("tree/b.txt")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("tree/b.txt")).constData(), 0600), 0);
    PackInputOpener opener;
    for (const PackInput& input : inputs) {
        SCOPED_TRACE(input.path.toStdString());
        try {
            opener.file(input);
            ADD_FAILURE() << "opened";
        } catch (const BigRuntimeError& e) {
            EXPECT_EQ(e.number(), failure::NoInput);
            EXPECT_TRUE(ToQString(e.description()).startsWith(input.path + ": ")) << e.description();
            EXPECT_TRUE(ToQString(e.description()).contains(input.path.endsWith("a.txt") ? "No such file" : "replaced"))
                << e.description();
        }
    }
}

// Folders that each hold two links to the next: with --follow each is
// walked once (not 2^n times), the later ways reported and skipped; a link
// back to a folder above is still reported as such. Without --follow the
// links are skipped.
TEST_F(PackInputsTest, FoldersReachedTwiceThroughLinksAreWalkedOnce)
{
    constexpr int kFolders = 14;
    for (int i = 0; i < kFolders; ++i) {
        const QString folder = path(QStringLiteral("chain/d%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(folder));
        Put(folder + "/own.txt", QByteArray::number(i));
        if (i + 1 < kFolders) {
            Link(QStringLiteral("../d%1").arg(i + 1), folder + "/a");
            Link(QStringLiteral("../d%1").arg(i + 1), folder + "/b");
        }
    }
    Link(QStringLiteral("../d%1").arg(kFolders - 2), path(QStringLiteral("chain/d%1/up").arg(kFolders - 1)));

    Messages messages;
    std::vector<PackInput> inputs;
    ASSERT_TRUE(CollectPackInputs({path("chain/d0")}, true, messages.sink(), inputs));
    EXPECT_EQ(inputs.size(), static_cast<std::size_t>(kFolders));
    const QStringList repeats = messages.lines.filter(", which is packed once.");
    EXPECT_EQ(repeats.size(), kFolders - 1) << messages.lines.join('\n').toStdString();
    // The second link of d0 names the first, through which d1 was packed.
    const QStringList second = repeats.filter(QRegularExpression("^" + QRegularExpression::escape(path("chain/d0/"))
        + "[ab]: skipped, the same folder as " + QRegularExpression::escape(path("chain/d0/")) + "[ab], which"));
    EXPECT_EQ(second.size(), 1) << repeats.join('\n').toStdString();
    EXPECT_EQ(messages.lines.filter("skipped, a link back to a folder above it.").size(), 1);

    Messages plain;
    inputs.clear();
    ASSERT_TRUE(CollectPackInputs({path("chain/d0")}, false, plain.sink(), inputs));
    EXPECT_EQ(inputs.size(), 1u);
    EXPECT_EQ(plain.lines.filter("skipped, a symbolic link").size(), 2);
}

// A tree deeper than the folders the opener holds, with files and side
// folders at every level, packs whole, and no descriptor stays open.
TEST_F(PackInputsTest, DeepTreesPackWhole)
{
    constexpr int kDepth = 3 * kHeldPackFolders;
    QString folder = path("deep");
    for (int level = 0; level < kDepth; ++level) {
        Put(folder + "/f.txt", QByteArray::number(level));
        Put(folder + "/side/s.txt", "side " + QByteArray::number(level));
        folder += "/d";
    }
    const auto openDescriptors = [] {
        return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
    };
    const qsizetype before = openDescriptors();
    Messages messages;
    std::vector<PackInput> inputs;
    ASSERT_TRUE(CollectPackInputs({path("deep")}, false, messages.sink(), inputs));
    EXPECT_EQ(messages.lines, QStringList());
    ASSERT_EQ(inputs.size(), static_cast<std::size_t>(2 * kDepth));
    const QString archive = path("deep.big");
    ASSERT_TRUE(WriteNewArchive(archive, inputs, 0, {}, {}));
    EXPECT_EQ(openDescriptors(), before);

    cBig big;
    ASSERT_TRUE(big.Load(ToUtf8(archive)));
    ASSERT_EQ(big.FileCount(), 2 * kDepth);
    for (std::int32_t id = 0; id < big.FileCount(); ++id) {
        const QString entry = ToQString(big.GetFileName(id));
        const QByteArray level = QByteArray::number(entry.count(QStringLiteral("d\\")));
        EXPECT_EQ(ToQByteArray(big.GetFileBlob(id)), entry.endsWith("f.txt") ? level : "side " + level)
            << entry.toStdString();
    }
}

} // namespace
