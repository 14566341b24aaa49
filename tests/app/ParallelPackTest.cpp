// Packing on several threads: the archive is byte for byte the one a
// single thread wrote before files were encoded in parallel, at every level,
// for new archives and updates; a file that fails midway, and a stop between
// two entries, leave nothing behind.

#include "BigWriter.h"
#include "app/PackArchive.h"
#include "app/PackInputs.h"
#include "app/QtText.h"
#include "app/UpdateArchive.h"
#include "archive/BigDirectory.h"
#include "archive/BigRuntimeError.h"
#include "support/Crc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

using namespace pelkora;
using namespace pelkora::testsupport;

namespace {

// Every file's modification time: 2020-01-02 03:04:05 UTC.
constexpr std::int64_t kModified = 1577934245;

// The same bytes on every run and machine.
class Bytes {
public:
    explicit Bytes(std::uint64_t seed)
        : mState(seed)
    {
    }
    std::uint64_t next()
    {
        mState += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = mState;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Words of a small vocabulary: compresses as text does.
    QByteArray text(int size)
    {
        static const char* const kWords[] = {"the ", "archive ", "entry ", "of ", "packed ", "stream ", "and ",
            "window ", "folder ", "name ", "data\n", "bytes ", "level ", "a ", "to ", "reference, "};
        QByteArray out;
        while (out.size() < size)
            out += kWords[next() % 16];
        out.truncate(size);
        return out;
    }
    QByteArray noise(int size)
    {
        QByteArray out(size, '\0');
        for (char& c : out)
            c = static_cast<char>(next());
        return out;
    }
    // Runs of one byte: long references.
    QByteArray runs(int size)
    {
        QByteArray out;
        while (out.size() < size)
            out += QByteArray(static_cast<int>(next() % 300) + 1, static_cast<char>('a' + next() % 4));
        out.truncate(size);
        return out;
    }

private:
    std::uint64_t mState;
};

void Put(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    const struct timespec times[2] = {{kModified, 0}, {kModified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// The trees packed, each made from its own seed below `root`.
void MakeTree(const QString& kind, const QString& root)
{
    std::uint64_t seed = 1469598103934665603ull; // FNV-1a of the kind's name
    for (const char c : kind.toUtf8())
        seed = (seed ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    Bytes bytes(seed);
    if (kind == "empty files") {
        for (int i = 0; i < 5; ++i)
            Put(root + QStringLiteral("/e%1").arg(i), {});
    } else if (kind == "one large file") {
        Put(root + "/large.txt", bytes.text(700'000));
    } else if (kind == "many small") {
        for (int i = 0; i < 300; ++i) {
            const int size = static_cast<int>(bytes.next() % 600);
            Put(root + QStringLiteral("/d%1/f%2.txt").arg(i % 7).arg(i), i % 3 ? bytes.text(size) : bytes.runs(size));
        }
    } else { // mixed
        Put(root + "/empty.txt", {});
        Put(root + "/big/story.txt", bytes.text(300'000));
        Put(root + "/big/noise.bin", bytes.noise(40'000));
        for (int i = 0; i < 120; ++i) {
            const int size = static_cast<int>(bytes.next() % 4000);
            const QByteArray content = i % 3 == 0 ? bytes.text(size)
                : i % 3 == 1                      ? bytes.noise(size)
                                                  : bytes.runs(size);
            Put(root + QStringLiteral("/many/f%1.dat").arg(i, 3, 10, QChar('0')), content);
        }
    }
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::uint32_t Crc(const QString& path)
{
    const QByteArray bytes = FileBytes(path);
    return Crc32Bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

Failure Raised(const std::function<void()>& write)
{
    try {
        write();
    } catch (const BigRuntimeError& e) {
        return e.failure();
    }
    return {};
}

std::vector<PackInput> Collect(const QString& tree)
{
    std::vector<PackInput> inputs;
    QStringList lines;
    EXPECT_TRUE(CollectPackInputs(
        {tree}, false, [&](const QString& w, const QString& r) { lines << w + ": " + r; }, inputs))
        << lines.join('\n').toStdString();
    return inputs;
}

class ParallelPackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTmp.isValid());
        // Entries keep wall-clock times: one zone, whatever the machine's.
        const char* zone = std::getenv("TZ");
        mZone = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (mZone)
            ::setenv("TZ", mZone->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    QString path(const QString& name) const { return mTmp.filePath(name); }
    QTemporaryDir mTmp;
    std::optional<std::string> mZone;
};

} // namespace

// Each tree at each level, written with one thread and with several: both
// are the archive that one thread wrote before encoding went parallel
// (its CRC-32, from `pelkora-cli create -N OUT.big TREE` of that time).
TEST_F(ParallelPackTest, ArchivesAreTheOnesOneThreadWrote)
{
    struct Case {
        QString tree;
        std::array<std::uint32_t, 10> crcByLevel; // levels 0-9
    };
    const std::vector<Case> cases = {
        {"empty files",
            {0x80590aa6, 0x80590aa6, 0x80590aa6, 0x80590aa6, 0x80590aa6, 0x80590aa6, 0x80590aa6, 0x80590aa6, 0x80590aa6,
                0x80590aa6}},
        {"one large file",
            {0x30705d94, 0x4f0c52d8, 0x28764fd9, 0x4622a15e, 0x60f670fc, 0xa24adf11, 0xcfd597f0, 0x89f356f4, 0x8a7fe602,
                0x8a7fe602}},
        {"many small",
            {0x84b8bec3, 0x92b2995b, 0x4c31ecc8, 0x442bd344, 0xc4559a4e, 0x750a6a15, 0x19a441d6, 0x267cde82, 0x267cde82,
                0x267cde82}},
        {"mixed",
            {0x81813241, 0x6e16642e, 0x980f05da, 0x5efb401f, 0x42260568, 0x404b53c5, 0x53239faf, 0x3b42e0f0, 0xe3e462d0,
                0xe3e462d0}},
    };
    for (const Case& c : cases) {
        const QString tree = path(c.tree);
        MakeTree(c.tree, tree);
        const std::vector<PackInput> inputs = Collect(tree);
        ASSERT_FALSE(inputs.empty());
        for (int level = 0; level <= 9; ++level) {
            for (const int threads : {1, 2, 5}) {
                SCOPED_TRACE(
                    QStringLiteral("%1, level %2, %3 threads").arg(c.tree).arg(level).arg(threads).toStdString());
                const QString out = path(QStringLiteral("out-%1-%2.big").arg(level).arg(threads));
                ASSERT_TRUE(WriteNewArchive(out, inputs, level, {}, {}, threads));
                EXPECT_EQ(Crc(out), c.crcByLevel[static_cast<std::size_t>(level)]);
                ASSERT_TRUE(QFile::remove(out));
            }
        }
    }
}

// An update that replaces entries, adds files and keeps the rest, at each
// level: several threads write what one does.
TEST_F(ParallelPackTest, UpdatesAreTheSameOnAnyNumberOfThreads)
{
    const QString tree = path("tree");
    MakeTree("mixed", tree);
    const QString old = path("old.big");
    std::vector<TestEntry> entries;
    for (int i = 0; i < 40; ++i)
        entries.push_back({.name = QStringLiteral("many\\f%1.dat").arg(i * 5, 3, 10, QChar('0')),
            .data = QByteArray(i * 37, static_cast<char>('a' + i % 26)),
            .compress = i % 2 == 1});
    entries.push_back({.name = "kept\\only.txt", .data = "kept as it lies"});
    entries.push_back({.name = "kept\\removed.txt", .data = "dropped"});
    ASSERT_TRUE(WriteBigArchive(old, entries));
    const BigDirectory::Opened opened = BigDirectory::Open(ToUtf8(old));
    ASSERT_TRUE(opened.directory);
    const std::vector<PackInput> inputs = Collect(tree);
    UpdatePlan plan;
    QStringList messages;
    ASSERT_TRUE(PlanUpdate(
        *opened.directory, old, inputs, {"kept\\removed.txt"},
        [&](const QString& what, const QString& why) { messages << what + ": " + why; }, plan))
        << messages.join('\n').toStdString();
    ASSERT_GT(plan.replaced, 0);
    ASSERT_GT(plan.added, 0);
    for (const int level : {0, 1, 5, 6, 9}) {
        SCOPED_TRACE(level);
        QByteArray first;
        for (const int threads : {1, 2, 5}) {
            const QString out = path(QStringLiteral("new-%1-%2.big").arg(level).arg(threads));
            ASSERT_TRUE(WriteUpdatedArchive(out, *opened.directory, plan, level, {}, {}, threads));
            const QByteArray bytes = FileBytes(out);
            if (threads == 1)
                first = bytes;
            EXPECT_TRUE(bytes == first) << threads << " threads";
        }
    }
}

// A file gone after the files were collected fails the write when its turn
// comes, whichever thread read ahead: nothing is left beside the target and
// an old target keeps its bytes. A stop between two entries returns with
// nothing left either, after the entries before it were announced.
TEST_F(ParallelPackTest, AFailureOrAStopMidwayLeavesNothing)
{
    const QString tree = path("tree");
    MakeTree("mixed", tree);
    const std::vector<PackInput> inputs = Collect(tree);
    ASSERT_GT(inputs.size(), 100u);
    const QString out = path("out");
    ASSERT_TRUE(QDir().mkpath(out));
    const QString existing = out + "/existing.big";
    ASSERT_TRUE(WriteBigArchive(existing, {{.name = "old.txt", .data = "old archive"}}));
    const QByteArray existingBytes = FileBytes(existing);
    const std::size_t gone = 70;
    ASSERT_TRUE(QFile::remove(inputs[gone].path));

    for (const int level : {0, 6}) {
        for (const int threads : {1, 2, 5}) {
            SCOPED_TRACE(QStringLiteral("level %1, %2 threads").arg(level).arg(threads).toStdString());
            for (const QString& target : {out + "/new.big", existing}) {
                int announced = 0;
                const Failure failure = Raised([&] {
                    WriteNewArchive(
                        target, inputs, level, [&](int, int, const QString&) { ++announced; }, {}, threads);
                });
                EXPECT_EQ(failure.number, failure::NoInput);
                EXPECT_TRUE(ToQString(failure.description).contains(inputs[gone].path)) << failure.description;
                EXPECT_EQ(announced, static_cast<int>(gone) + 1);
                EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"existing.big"});
                EXPECT_EQ(FileBytes(existing), existingBytes);
            }

            // Stopped before entry 30 is written.
            int announced = 0;
            int asked = 0;
            const PackStop stop = [&] { return ++asked > 30; };
            EXPECT_FALSE(WriteNewArchive(
                existing, inputs, level, [&](int, int, const QString&) { ++announced; }, stop, threads));
            EXPECT_EQ(announced, 30);
            EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"existing.big"});
            EXPECT_EQ(FileBytes(existing), existingBytes);
        }
    }
}
