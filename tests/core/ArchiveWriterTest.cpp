// The archive writer on its own: the names and sizes it refuses before
// writing, and a failed write that leaves nothing behind.

#include "LzssBytes.h"
#include "app/QtText.h"
#include "archive/ArchiveNames.h"
#include "archive/ArchiveWriter.h"
#include "archive/BigRuntimeError.h"
#include "archive/cBig.h"
#include "lzss/UnLZSS.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace pelkora;
using testsupport::UnLZSS;

namespace {

// Gives the marker "<missing>" for a file that can't be opened, so a comparison with expected
// bytes fails instead of an absent file passing as empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The ASSERTs here return from this helper only; gtest records the failure and the calling test
// carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The number a call raises, or 0.
template <typename Call> int raised(Call call)
{
    // Only BigRuntimeError is caught, so any other exception reaches the test and fails it. Each
    // caught error must also report "Write" as its source and a non-empty description.
    try {
        call();
    } catch (const BigRuntimeError& e) {
        EXPECT_EQ(e.source(), "Write");
        EXPECT_FALSE(ToQString(e.description()).isEmpty());
        return e.number();
    }
    return 0;
}

// Writes the file at `path` as entry `slot`, as the packer does once it has
// opened it.
void addFile(ArchiveWriter& writer, std::int32_t slot, const QString& name, const QString& path, int level)
{
    // The writer gets an open descriptor rather than a path. This helper owns the descriptor and
    // closes it whether AddFile returns or throws.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path.toStdString();
    try {
        writer.AddFile(slot, ToUtf8(name), fd, ToUtf8(path), level);
    } catch (...) {
        ::close(fd);
        // Rethrown after closing, so raised() still sees the writer's error.
        throw;
    }
    ::close(fd);
}

QStringList folderEntries(const QString& path)
{
    // Hidden entries are listed too, so a leftover of any name shows up. A QDir built from a path
    // sorts by name, which lets the tests compare against a sorted list.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(ArchiveNames, NamesAreStoredInWindows1252OrRefused)
{
    struct Case {
        QString name;
        QByteArray stored; // empty: refused
    };
    const std::vector<Case> cases = {
        {"data\\caf\u00e9.txt", "data\\caf\xe9.txt"},
        {"Stra\u00dfe\\\u20ac.bin",
            "Stra\xdf"
            "e\\\x80.bin"},
        {"plain", "plain"}, {"\u65e5\u672c.txt", {}}, // no Windows-1252 spelling
        {"a\\..\\b.txt", {}},                         // would leave the destination
        {"..", {}}, {"\\absolute.txt", {}}, {"/absolute.txt", {}}, {"C:\\drive.txt", {}}, {"folder\\\\empty-part", {}},
        {"con.txt", {}},                                           // a device name
        {"tab\there", {}}, {"", {}}, {QString(0x10000, u'x'), {}}, // past the name-length field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.left(40).toStdString());
        // An empty expected spelling marks a name that must be refused with BadName.
        if (c.stored.isEmpty()) {
            EXPECT_EQ(raised([&] { ArchiveNameBytes(ToUtf8(c.name)); }), failure::BadName);
        } else {
            EXPECT_EQ(ToQByteArray(ArchiveNameBytes(ToUtf8(c.name))), c.stored);
        }
    }
    // A name of 0xFFFF characters is still stored at full length, while the 0x10000-character case
    // above is refused.
    EXPECT_EQ(ArchiveNameBytes(ToUtf8(QString(0xFFFF, u'x'))).size(), 0xFFFFu);
}

TEST(ArchiveNames, SizesPastTheInt32FieldsAreRefused)
{
    struct Case {
        qint64 entries;
        qint64 areas;
        bool fits;
    };
    // The header takes 16 bytes and each entry 32. With one entry, kLargestArchive - 48 area bytes
    // give exactly kLargestArchive and fit, while one byte more is refused. Two entries with 3 GiB
    // of areas are over the limit on their own.
    const std::vector<Case> cases = {
        {0, 0, true}, {1, kLargestArchive - 16 - 32, true}, {1, kLargestArchive - 16 - 32 + 1, false},
        {2, qint64(3) << 30, false}, {qint64(1) << 26, qint64(1) << 30, false}, // the directory alone is 2 GiB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries, " + std::to_string(c.areas) + " area bytes");
        // CheckArchiveSize throws TooLarge for a size past the limit, and raised() turns a pass
        // into 0.
        const int number = raised([&] { CheckArchiveSize(ArchiveSize(c.entries, c.areas)); });
        EXPECT_EQ(number, c.fits ? 0 : failure::TooLarge);
    }
    // 3 entries and 100 area bytes give 16 + 96 + 100 = 212.
    EXPECT_EQ(ArchiveSize(3, 100), 16 + 3 * 32 + 100);
    EXPECT_EQ(AreaSize(5, 10), 16);
}

// A file that would carry the archive past 2 GiB (a sparse one: nothing of it
// is read) is refused before any of it is written, and the temporary file
// goes with the writer.
TEST(ArchiveWriter, AFilePastTheLimitIsRefusedAndNothingStays)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString big = tmp.filePath("sparse.bin");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing extends the file without writing its bytes. Its size alone reaches
        // kLargestArchive, so the header, two entries and small.txt's area carry the archive past
        // the limit.
        ASSERT_TRUE(f.resize(kLargestArchive));
    }
    const QString target = tmp.filePath("out.big");
    writeFile(target, "OLD");
    writeFile(tmp.filePath("small.txt"), "small");
    {
        ArchiveWriter writer(ToUtf8(target), 2);
        // Slot 0 is added first, so the refusal comes after part of the archive is already in the
        // temporary file.
        addFile(writer, 0, "small.txt", tmp.filePath("small.txt"), 6);
        EXPECT_EQ(raised([&] { addFile(writer, 1, "sparse.bin", big, 6); }), failure::TooLarge);
        // The temporary file exists while the writer lives. Leaving this block destroys the
        // writer, and the folder check below shows the file gone.
        EXPECT_TRUE(QFile::exists(ToQString(writer.TemporaryPath())));
    }
    // Commit never ran, so the old target keeps its bytes.
    EXPECT_EQ(readAll(target), "OLD");
    EXPECT_EQ(folderEntries(tmp.path()), QStringList({"out.big", "small.txt", "sparse.bin"}));
}

// The target itself as an input, a folder as one and a slot left empty fail
// the write; the old target keeps its bytes.
TEST(ArchiveWriter, FailuresKeepTheOldTarget)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString target = tmp.filePath("out.big");
    writeFile(target, "OLD");
    writeFile(tmp.filePath("a.txt"), "a");
    struct Case {
        const char* what;
        std::function<void(ArchiveWriter&)> run;
        int number;
    };
    // Every writer here has two slots. A Commit with only slot 0 filled fails with FileAccess, and
    // so does filling slot 0 twice.
    const std::vector<Case> cases = {
        {"the output as an input", [&](ArchiveWriter& w) { addFile(w, 0, "out.big", target, 6); }, failure::FileAccess},
        {"a folder as an input", [&](ArchiveWriter& w) { addFile(w, 0, "folder", tmp.path(), 6); }, failure::NoInput},
        {"a slot never filled",
            [&](ArchiveWriter& w) {
                addFile(w, 0, "a.txt", tmp.filePath("a.txt"), 6);
                w.Commit();
            },
            failure::FileAccess},
        {"one slot twice",
            [&](ArchiveWriter& w) {
                addFile(w, 0, "a.txt", tmp.filePath("a.txt"), 6);
                addFile(w, 0, "b.txt", tmp.filePath("a.txt"), 6);
            },
            failure::FileAccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Each case gets a fresh writer, and the block ends before the checks so the writer's
            // destructor has run.
            ArchiveWriter writer(ToUtf8(target), 2);
            EXPECT_EQ(raised([&] { c.run(writer); }), c.number);
        }
        EXPECT_EQ(readAll(target), "OLD");
        // Only the two files written above remain: no temporary file and no partial output.
        EXPECT_EQ(folderEntries(tmp.path()), QStringList({"a.txt", "out.big"}));
    }
}

// Content is stored as a stream only when the stream is smaller; level 0
// always stores. Either way it reads back whole.
TEST(ArchiveWriter, StreamsOnlyWhenSmaller)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QByteArray noise(4096, '\0');
    std::uint32_t x = 12345;
    for (char& c : noise) {
        // The linear congruential step keeps the top byte of each state, so the bytes are the same
        // on every run.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    const std::vector<std::pair<QString, QByteArray>> files = {
        {"zeros.bin", QByteArray(100000, '\0')}, {"noise.bin", noise}, {"empty.txt", {}}, {"one.txt", "1"}};
    // Level 0 must store every entry. The empty and one-byte files test the smallest inputs.
    for (const int level : {0, 1, 6, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const QString target = tmp.filePath(QStringLiteral("level%1.big").arg(level));
        {
            ArchiveWriter writer(ToUtf8(target), static_cast<std::int32_t>(files.size()));
            for (std::size_t i = 0; i < files.size(); ++i) {
                writeFile(tmp.filePath(files[i].first), files[i].second);
                addFile(writer, static_cast<std::int32_t>(i), files[i].first, tmp.filePath(files[i].first), level);
            }
            writer.Commit();
        }
        // InitLZSS runs before each cBig load.
        InitLZSS();
        cBig big;
        ASSERT_TRUE(big.Load(ToUtf8(target)));
        ASSERT_EQ(big.FileCount(), static_cast<int>(files.size()));
        for (std::int32_t id = 0; id < big.FileCount(); ++id) {
            const QByteArray& content = files[static_cast<std::size_t>(id)].second;
            EXPECT_EQ(ToQString(big.GetFileName(id)), files[static_cast<std::size_t>(id)].first);
            EXPECT_EQ(big.data_uncompressed_size(id), content.size());
            const QByteArray stored = ToQByteArray(big.GetFileBlob(id));
            // A compressed entry is accepted only when the level is above 0 and its stream is
            // shorter than the content. UnLZSS is given the uncompressed size to decode it.
            if (big.data_compressed_flag(id)) {
                EXPECT_GT(level, 0);
                EXPECT_LT(stored.size(), content.size());
                EXPECT_EQ(UnLZSS(stored, content.size()), content);
            } else {
                EXPECT_EQ(stored, content);
            }
        }
    }
}

// A file larger than kStreamedAbove is encoded while it is written; the
// archive must be the one that reading it whole gives, byte for byte, both
// when the stream is smaller (text) and when it is not (noise, stored).
TEST(ArchiveWriter, ALargeFileEncodedAsItIsWrittenGivesTheBytesOfOneReadWhole)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Being 300001 bytes above kStreamedAbove, text.txt and noise.bin take the
    // encode-while-writing path, while small.txt does not.
    const auto size = static_cast<qsizetype>(ArchiveWriter::kStreamedAbove) + 300001;
    QByteArray text;
    text.reserve(size);
    std::uint32_t x = 7;
    // The lines carry numbers below 5000 and repeat often, so this content compresses. The last
    // append overshoots and is cut back by the resize.
    while (text.size() < size) {
        x = x * 1103515245u + 12345u;
        text.append("line ").append(QByteArray::number((x >> 16) % 5000)).append(" of the big text\n");
    }
    text.resize(size);
    QByteArray noise(size, '\0');
    for (char& c : noise) {
        // x carries on from the text loop, so the noise uses later states of the same sequence.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    writeFile(tmp.filePath("text.txt"), text);
    writeFile(tmp.filePath("noise.bin"), noise);
    writeFile(tmp.filePath("small.txt"), "small");
    const QStringList names = {"text.txt", "noise.bin", "small.txt"};
    for (const int level : {1, 7}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const QString streamed = tmp.filePath(QStringLiteral("streamed%1.big").arg(level));
        const QString whole = tmp.filePath(QStringLiteral("whole%1.big").arg(level));
        {
            ArchiveWriter writer(ToUtf8(streamed), 3);
            for (std::int32_t i = 0; i < 3; ++i)
                addFile(writer, i, names[i], tmp.filePath(names[i]), level);
            writer.Commit();
        }
        {
            ArchiveWriter writer(ToUtf8(whole), 3);
            for (std::int32_t i = 0; i < 3; ++i) {
                const int fd = ::open(QFile::encodeName(tmp.filePath(names[i])).constData(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                // PrepareFile reads the whole file and AddPrepared stores the result. This is the
                // whole-buffer path that the streamed archive is compared against, and the
                // descriptor is closed only after PrepareFile has returned.
                writer.AddPrepared(i, writer.PrepareFile(ToUtf8(names[i]), fd, ToUtf8(tmp.filePath(names[i])), level));
                ::close(fd);
            }
            writer.Commit();
        }
        const QByteArray archive = readAll(streamed);
        // EXPECT_TRUE on == keeps a mismatch from printing megabytes of bytes.
        EXPECT_TRUE(archive == readAll(whole));
        InitLZSS();
        cBig big;
        ASSERT_TRUE(big.Load(ToUtf8(streamed)));
        // The text is smaller as a stream, so entry 0 is compressed; the noise is not, so entry 1
        // is stored as it is.
        EXPECT_TRUE(big.data_compressed_flag(0));
        EXPECT_FALSE(big.data_compressed_flag(1));
        EXPECT_TRUE(UnLZSS(ToQByteArray(big.GetFileBlob(0)), size) == text);
        EXPECT_TRUE(ToQByteArray(big.GetFileBlob(1)) == noise);
        // filter matches ".tmp" anywhere in a name, so neither writer may leave a temporary file
        // behind.
        EXPECT_EQ(folderEntries(tmp.path()).filter(".tmp").size(), 0);
    }
}
