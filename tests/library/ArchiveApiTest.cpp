// libpelkora's public API as another program sees it: only <pelkora/...>
// and the shared library, with archives written by the test kit.

#include "BigWriter.h"

#include <pelkora/Archive.h>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>

using pelkora::Archive;
using pelkora::Entry;
using pelkora::Failure;
using pelkora::Result;
using pelkora::testsupport::BuildBigArchive;
using pelkora::testsupport::TestEntry;
namespace failure = pelkora::failure;

namespace {

// Cycles through six characters, shifted by (i / 500) % 3; for i = 1003 that is the cycle's second
// character plus 2. The repetition makes the compressed entry pack smaller than its size, which
// the listing test checks.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>("abcabd"[i % 6] + (i / 500) % 3);
    return bytes;
}

// The length is passed explicitly, so zero bytes inside the data are kept in the comparison.
std::string text(const std::vector<std::byte>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Gives written fixtures the same type as read-back bytes so that EXPECT_EQ compares whole
// contents.
std::string text(const QByteArray& bytes)
{
    return bytes.toStdString();
}

// The archive most tests read: a stored entry in a folder, a compressed one,
// an empty one, a name outside ASCII, a time before 1970.
std::vector<TestEntry> sample()
{
    // Entry IDs follow this order, and tests index `written[id]` against what is read back by ID.
    return {TestEntry{.name = "Data\\Readme.txt", .data = "hello", .timestamp = 86400},
        TestEntry{.name = "maps\\big.map", .data = pattern(5000), .compress = true, .timestamp = 1000000000},
        TestEntry{.name = "empty", .data = {}, .timestamp = -60},
        TestEntry{.name = QString::fromUtf8("sons\\Éclair.wav"), .data = pattern(70), .timestamp = 5}};
}

class ArchiveApi : public ::testing::Test {
protected:
    // Without a name, every call writes "a.big" and replaces the previous file; tests that keep
    // several files open pass distinct names.
    std::string write(const QByteArray& bytes, const char* name = "a.big")
    {
        const QString path = mDir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(pelkora::testsupport::WriteFile(path, bytes));
        return path.toStdString();
    }
    std::string write(const std::vector<TestEntry>& entries) { return write(BuildBigArchive(entries)); }

    // A failed open is reported through EXPECT so the helper can still return; callers use it only
    // on archives meant to open.
    Archive open(const std::string& path)
    {
        Result<Archive> opened = Archive::open(path);
        EXPECT_TRUE(opened.ok()) << opened.failure().description;
        return std::move(opened).value();
    }

    // Expects `result` to have failed with `number` and a description.
    template <typename T> void expectFailure(const Result<T>& result, int number, const std::string& subject)
    {
        // ASSERT returns from this helper only; the test continues, so the checks below run only
        // on results that really failed.
        ASSERT_FALSE(result.ok());
        EXPECT_FALSE(static_cast<bool>(result));
        EXPECT_EQ(result.failure().number, number) << result.failure().description;
        EXPECT_FALSE(result.failure().source.empty());
        EXPECT_FALSE(result.failure().description.empty());
        EXPECT_EQ(result.failure().subject, subject);
    }

    // Removed with everything in it when the fixture is destroyed, so each test starts from an
    // empty folder.
    QTemporaryDir mDir;
};

TEST_F(ArchiveApi, FailuresAreValuesNotExceptions)
{
    // open returns a Result instead of throwing, and there is no default constructor, so every
    // Archive comes from open or from another Archive.
    static_assert(std::is_same_v<decltype(Archive::open("")), Result<Archive>>);
    static_assert(!std::is_default_constructible_v<Archive>);
    // A success carries number 0, so tests can tell a success from a failure by the number alone.
    const Result<int> good = 5;
    EXPECT_TRUE(good.ok());
    EXPECT_EQ(good.failure().number, 0);
    // A failure value without a number still reads as a failure.
    const Result<int> bad = Failure{};
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.failure().number, 0);
}

TEST_F(ArchiveApi, ListsEveryEntryAsItsRecordStatesIt)
{
    const std::string path = write(sample());
    const Archive archive = open(path);
    EXPECT_EQ(archive.path(), path);
    ASSERT_EQ(archive.entryCount(), 4u);
    const Result<std::vector<Entry>> entries = archive.entries();
    ASSERT_TRUE(entries.ok()) << entries.failure().description;
    ASSERT_EQ(entries->size(), 4u);
    const std::vector<TestEntry> written = sample();
    for (std::uint32_t id = 0; id < 4; ++id) {
        const Entry& e = (*entries)[id];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.id, id);
        EXPECT_EQ(e.name, written[id].name.toStdString());
        EXPECT_EQ(e.size, static_cast<std::uint64_t>(written[id].data.size()));
        EXPECT_EQ(e.compressed, written[id].compress);
        EXPECT_EQ(e.modifiedSeconds, written[id].timestamp);
        EXPECT_EQ(e.modified().time_since_epoch(), std::chrono::seconds(written[id].timestamp));
        // Compressed entries have a packed size equal to their encoded length, so only stored ones
        // are compared with size.
        if (!e.compressed) {
            EXPECT_EQ(e.packed, e.size);
        }
        // entry() gives the same as the list.
        const Result<Entry> one = archive.entry(id);
        ASSERT_TRUE(one.ok());
        EXPECT_EQ(one->name, e.name);
        EXPECT_EQ(one->packed, e.packed);
    }
    EXPECT_LT((*entries)[1].packed, (*entries)[1].size); // the pattern compresses
    // The literal is split because a hex escape takes every hex digit that follows, and the 'c' of
    // "clair" would be absorbed into \x89.
    EXPECT_EQ((*entries)[3].name,
        "sons\\\xC3\x89"
        "clair.wav");
    using namespace std::chrono;
    // 1000000000 seconds after the epoch falls on 9 September 2001 UTC; flooring to days turns the
    // time point into a date.
    EXPECT_EQ(year_month_day(floor<days>((*entries)[1].modified())), year(2001) / September / 9);
}

TEST_F(ArchiveApi, ReadsDecodedBytesIntoAVectorAndACallerBuffer)
{
    const Archive archive = open(write(sample()));
    const std::vector<TestEntry> written = sample();
    for (std::uint32_t id = 0; id < written.size(); ++id) {
        SCOPED_TRACE(id);
        const Result<std::vector<std::byte>> content = archive.read(id);
        ASSERT_TRUE(content.ok()) << content.failure().description;
        EXPECT_EQ(text(*content), text(written[id].data));

        // A buffer of exactly the size, and a larger one whose rest is kept.
        std::vector<std::byte> exact(static_cast<std::size_t>(written[id].data.size()));
        const Result<std::size_t> n = archive.read(id, exact);
        ASSERT_TRUE(n.ok()) << n.failure().description;
        EXPECT_EQ(*n, exact.size());
        EXPECT_EQ(text(exact), text(written[id].data));
        std::vector<std::byte> larger(exact.size() + 8, std::byte{0x5A});
        // value() is read directly; the earlier exact-size read has already shown this entry reads
        // without failing.
        ASSERT_EQ(archive.read(id, larger).value(), exact.size());
        EXPECT_EQ(text(larger), text(written[id].data) + std::string(8, 'Z'));
    }
}

TEST_F(ArchiveApi, ABufferTooSmallIsRefusedBeforeAnythingIsWritten)
{
    const Archive archive = open(write(sample()));
    // Only entries 0 and 1 are used because their sizes are nonzero; entry 2 has size 0, and size
    // - 1 would wrap around.
    for (const std::uint32_t id : {0u, 1u}) {
        const std::size_t size = archive.entry(id)->size;
        std::vector<std::byte> small(size - 1, std::byte{0x5A});
        expectFailure(archive.read(id, small), failure::TooLarge, archive.entry(id)->name);
        // The filler survives intact, which shows the refusal came before any byte was copied.
        EXPECT_EQ(text(small), std::string(size - 1, 'Z'));
    }
}

TEST_F(ArchiveApi, FindsANameInAnyCaseWithEitherSeparator)
{
    // Entries 0 and 2 differ only in case, so "A/B.txt" matches both; the expected ID 0 is the
    // earlier one.
    const Archive archive = open(write({TestEntry{.name = "a\\b.txt", .data = "1"},
        TestEntry{.name = QString::fromUtf8("Dossier\\Été.txt"), .data = "2"},
        TestEntry{.name = "A\\B.TXT", .data = "3"}}));
    const struct {
        const char* name;
        std::uint32_t id;
    } found[] = {{"a\\b.txt", 0}, {"A/B.txt", 0}, {"dossier/ÉTÉ.TXT", 1}, {"DOSSIER\\été.txt", 1}};
    for (const auto& c : found) {
        const Result<std::uint32_t> id = archive.find(c.name);
        ASSERT_TRUE(id.ok()) << c.name << ": " << id.failure().description;
        EXPECT_EQ(*id, c.id) << c.name;
    }
    // Prefixes, extensions of a stored name and the empty string must all miss, and each failure
    // names the query it was given.
    for (const char* missing : {"b.txt", "a\\b", "a\\b.txt\\c", ""}) {
        SCOPED_TRACE(missing);
        expectFailure(archive.find(missing), failure::NotInArchive, missing);
    }
}

TEST_F(ArchiveApi, OpeningFailsWithTheReadersNumbers)
{
    QByteArray cut = BuildBigArchive(sample());
    // PastEndOfFile is expected here, unlike the NotABigFile cases, because the signature is
    // intact.
    cut.truncate(30); // the header, part of the directory
    QByteArray wrongSignature = BuildBigArchive(sample());
    wrongSignature[0] = 'X';
    const std::string folder = mDir.path().toStdString();
    const struct {
        const char* label;
        std::string path;
        int number;
    } cases[] = {
        {"missing", folder + "/nothing.big", failure::FileNotFound},
        {"a folder", folder, failure::FileNotFound},
        {"another format", write(wrongSignature, "other.big"), failure::NotABigFile},
        {"an empty file", write(QByteArray(), "empty.big"), failure::NotABigFile},
        {"a cut directory", write(cut, "cut.big"), failure::PastEndOfFile},
    };
    // Every opening failure comes from Load and repeats the path in both the subject and the
    // description.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<Archive> opened = Archive::open(c.path);
        expectFailure(opened, c.number, c.path);
        EXPECT_EQ(opened.failure().source, "Load");
        EXPECT_NE(opened.failure().description.find(c.path), std::string::npos) << opened.failure().description;
    }
}

TEST_F(ArchiveApi, ADamagedEntryIsAFailureFromBothReads)
{
    // Compressed data that decodes to less, and to more, than the record
    // states; a stored entry whose data is not its size; data past the end.
    const Archive archive = open(write({
        TestEntry{.name = "short", .data = pattern(3000), .compress = true, .uncompressedSize = 3001},
        TestEntry{.name = "long", .data = pattern(3000), .compress = true, .uncompressedSize = 2999},
        TestEntry{.name = "stored", .data = "abcdef", .uncompressedSize = 5},
        TestEntry{.name = "outside", .data = "abc", .packedSize = 1 << 20},
        TestEntry{.name = "fine", .data = "ok"},
    }));
    const struct {
        const char* name;
        int number;
    } cases[] = {{"short", failure::DamagedEntry}, {"long", failure::DamagedEntry}, {"stored", failure::DamagedEntry},
        {"outside", failure::PastEndOfFile}};
    // The case index doubles as the entry ID, so cases must stay in the order the entries were
    // written; "fine" at ID 4 is checked afterwards.
    for (std::uint32_t id = 0; id < std::size(cases); ++id) {
        SCOPED_TRACE(cases[id].name);
        const Result<std::vector<std::byte>> whole = archive.read(id);
        expectFailure(whole, cases[id].number, cases[id].name);
        EXPECT_NE(whole.failure().description.find(std::string("\"") + cases[id].name + "\""), std::string::npos)
            << whole.failure().description;
        // 4096 bytes exceed every stated size here (3001, 2999, 5 and 3), so this read cannot fail
        // with TooLarge instead.
        std::vector<std::byte> buffer(4096);
        expectFailure(archive.read(id, buffer), cases[id].number, cases[id].name);
        // The entry is still listed as its record states it.
        EXPECT_TRUE(archive.entry(id).ok());
    }
    // Damaged neighbours do not stop the last entry from reading.
    EXPECT_EQ(text(archive.read(4).value()), "ok");
}

TEST_F(ArchiveApi, ARecordPromisingFarMoreThanItsDataIsDamagedWithoutThatMuchMemory)
{
    const Archive archive = open(write({TestEntry{
        .name = "huge", .data = pattern(100), .compress = true, .uncompressedSize = 0x7FFFFFFF}}));
    // The record's size is reported as written, even though the data cannot produce it.
    EXPECT_EQ(archive.entry(0)->size, 0x7FFFFFFFu);
    const Result<std::vector<std::byte>> content = archive.read(0);
    expectFailure(content, failure::DamagedEntry, "huge");
    // The description reports the 100 bytes actually decoded rather than the size the record
    // promises.
    EXPECT_NE(content.failure().description.find("decoded length 100 "), std::string::npos)
        << content.failure().description;
}

TEST_F(ArchiveApi, AnUnreadableNameFailsItsEntryAndTheWholeList)
{
    // The offset places the second name's area far past the end of the file, while its neighbours
    // stay readable.
    const Archive archive = open(write({TestEntry{.name = "first", .data = "1"},
        TestEntry{.name = "second", .data = "2", .offset = 0x7FFFFFF0}, TestEntry{.name = "third", .data = "3"}}));
    ASSERT_EQ(archive.entryCount(), 3u);
    // With no readable name, the subject is the entry's ID written as text.
    expectFailure(archive.entry(1), failure::PastEndOfFile, "1");
    expectFailure(archive.entries(), failure::PastEndOfFile, "1");
    EXPECT_EQ(archive.entry(2)->name, "third");
    // Its data is named by its ID.
    const Result<std::vector<std::byte>> content = archive.read(1);
    ASSERT_FALSE(content.ok());
    EXPECT_EQ(content.failure().subject, "1");
    // A lookup passes over it.
    expectFailure(archive.find("second"), failure::NotInArchive, "second");
}

TEST_F(ArchiveApi, AnIdPastTheDirectoryAndAMovedFromArchive)
{
    Archive archive = open(write(sample()));
    std::vector<std::byte> buffer(16);
    expectFailure(archive.entry(4), failure::IdOutOfBounds, "4");
    expectFailure(archive.read(4), failure::IdOutOfBounds, "4");
    // The largest unsigned ID is printed in decimal, not as -1.
    expectFailure(archive.read(0xFFFFFFFFu, buffer), failure::IdOutOfBounds, "4294967295");

    // A copy shares the open file; a moved-from Archive answers "not loaded".
    const Archive copy = archive;
    const Archive moved = std::move(archive);
    EXPECT_EQ(text(copy.read(0).value()), "hello");
    EXPECT_EQ(text(moved.read(0).value()), "hello");
    // A moved-from Archive reports zero entries, an empty path and NotLoaded from every call that
    // returns a Result.
    EXPECT_EQ(archive.entryCount(), 0u); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(archive.path(), "");
    EXPECT_EQ(archive.read(0).failure().number, failure::NotLoaded);
    EXPECT_EQ(archive.entries().failure().number, failure::NotLoaded);
    EXPECT_EQ(archive.find("empty").failure().number, failure::NotLoaded);
}

TEST_F(ArchiveApi, ThreadsReadOneArchiveAtOnce)
{
    const Archive archive = open(write(sample()));
    const std::string expected = text(pattern(5000));
    std::vector<std::thread> threads;
    // Each thread updates only its own slot, and t is captured by value, so the threads never
    // write the same int.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                good[t] += archive.read(1).ok() && text(archive.read(1).value()) == expected;
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Four threads times 50 iterations, all expected to succeed.
    EXPECT_EQ(good, std::vector<int>(4, 50));
}

// Every prefix of an archive: each call answers a value (no exception, no
// crash), and what it gives is what the whole archive holds.
TEST_F(ArchiveApi, EveryCutOfAnArchiveGivesValues)
{
    const QByteArray whole = BuildBigArchive(sample());
    const std::vector<TestEntry> written = sample();
    // Runs from the empty file up to the whole archive inclusive.
    for (qsizetype size = 0; size <= whole.size(); ++size) {
        SCOPED_TRACE(size);
        // The same file name is reused, and WriteFile truncates it each time, so every step sees
        // exactly `size` bytes.
        const std::string path = write(whole.left(size), "cut.big");
        const Result<Archive> opened = Archive::open(path);
        if (!opened.ok()) {
            EXPECT_NE(opened.failure().number, 0);
            continue;
        }
        for (std::uint32_t id = 0; id < opened->entryCount(); ++id) {
            const Result<Entry> entry = opened->entry(id);
            if (entry.ok()) {
                EXPECT_EQ(entry->name, written[id].name.toStdString());
            }
            // A read may fail on a cut file, but any failure must carry a nonzero number.
            const Result<std::vector<std::byte>> content = opened->read(id);
            if (content.ok()) {
                EXPECT_EQ(text(*content), text(written[id].data));
            } else {
                EXPECT_NE(content.failure().number, 0);
            }
        }
    }
    // After the sweep has overwritten the file with its full contents, the compressed entry reads
    // again.
    EXPECT_TRUE(Archive::open(write(whole, "cut.big"))->read(1).ok());
}

} // namespace
