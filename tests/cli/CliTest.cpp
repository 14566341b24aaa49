// pelkora-cli run as a real process on archives from the test writer.

#include "BigWriter.h"
#include "LzssEncoder.h"
#include "app/QtText.h"
#include "archive/cBig.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pelkora::testsupport;

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct CliRun {
    int code = -1;
    QString out;
    QStringList errors; // stderr lines
};

CliRun RunCli(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // In UTC an entry's seconds are its file's modification time exactly.
    environment.insert("TZ", "UTC");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PELKORA_CLI_PATH), arguments);
    CliRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

qint64 ModifiedSeconds(const QString& path)
{
    return QFileInfo(path).lastModified().toSecsSinceEpoch();
}

void SetModified(const QString& path, qint64 seconds)
{
    QFile f(path);
    if (f.open(QIODevice::ReadWrite))
        f.setFileTime(QDateTime::fromSecsSinceEpoch(seconds), QFileDevice::FileModificationTime);
}

QByteArray Pattern(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>((i % 17) * (i % 5) + i / 64));
    return bytes;
}

// Every error line comes from the tool and names what it is about.
void ExpectErrorLines(const CliRun& run, const QString& mustName)
{
    ASSERT_FALSE(run.errors.isEmpty());
    for (const QString& line : run.errors) {
        EXPECT_TRUE(line.startsWith("pelkora-cli: ")) << line.toStdString();
    }
    EXPECT_TRUE(run.errors.join(u'\n').contains(mustName)) << run.errors.join(u'\n').toStdString();
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    QString write(const std::vector<TestEntry>& entries, const WriterOptions& options = {},
        const QString& name = "archive.big")
    {
        const QString path = tmp.filePath(name);
        EXPECT_TRUE(WriteBigArchive(path, entries, options));
        return path;
    }

    QTemporaryDir tmp;
};

// In ID order; the window lists root entries first, each group by type, then
// by name, with character codes deciding ("D" before "d").
const std::vector<TestEntry> kListed = {
    {.name = "zeta.txt", .data = "zz", .timestamp = 0},
    {.name = "Data\\\u20acuro.bin", .data = Pattern(300), .compress = true, .timestamp = -1},
    {.name = "alpha.txt", .data = "alpha", .timestamp = INT32_MAX},
    {.name = "donn\u00e9es\\caf\u00e9.txt", .data = "caf\xe9", .timestamp = INT32_MIN},
    {.name = "Beta.BIN", .data = "beta", .timestamp = 86400},
};

} // namespace

TEST_F(CliTest, ListPrintsTheFieldsInTheWindowsOrder)
{
    const QString archive = write(kListed);
    const QString packed = QString::number(LzssEncode(Pattern(300)).size());
    const CliRun run = RunCli({"list", archive});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.errors, QStringList());
    EXPECT_EQ(run.out,
        "Beta.BIN\t4\t4\t0\t1970-01-02 00:00:00\n"
        "alpha.txt\t5\t5\t0\t2038-01-19 03:14:07\n"
        "zeta.txt\t2\t2\t0\t1970-01-01 00:00:00\n"
        "Data\\\u20acuro.bin\t300\t"
            + packed + "\t1\t1969-12-31 23:59:59\n"
                       "donn\u00e9es\\caf\u00e9.txt\t4\t4\t0\t1901-12-13 20:45:52\n");
}

TEST_F(CliTest, ListKeepsEveryNameOfAListingLongerThanOneBlockOfNames)
{
    // Sort keys are kept back to back in blocks of about two million
    // characters; these names fill more than one, and each must come out as
    // it went in.
    const QString folder = QStringLiteral("levels\\") + QString(50, u'x');
    std::vector<TestEntry> entries;
    for (int i = 0; i < 40000; ++i)
        entries.push_back({.name = QStringLiteral("%1\\item%2.dat").arg(folder).arg(i, 6, 10, QChar(u'0')),
            .data = "d",
            .timestamp = 0});
    const CliRun run = RunCli({"list", write(entries)});
    EXPECT_EQ(run.code, 0);
    QString expected;
    for (const TestEntry& e : entries)
        expected += e.name + QStringLiteral("\t1\t1\t0\t1970-01-01 00:00:00\n");
    EXPECT_TRUE(run.out == expected) << "the listing differs from the names written";
}

TEST_F(CliTest, ListJsonCarriesEveryField)
{
    std::vector<TestEntry> entries = kListed;
    entries[0].hash = 0x1234; // a stored hash that is not the name's
    const QString archive = write(entries);
    const CliRun run = RunCli({"list", "--json", archive});
    EXPECT_EQ(run.code, 0);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_TRUE(document.isArray());
    const QJsonArray array = document.array();

    QStringList names;
    for (const QJsonValue& value : array)
        names << value.toObject().value("name").toString();
    EXPECT_EQ(names,
        QStringList({"Beta.BIN", "alpha.txt", "zeta.txt", "Data\\\u20acuro.bin", "donn\u00e9es\\caf\u00e9.txt"}));

    const QJsonObject euro = array.at(3).toObject();
    const double packed = LzssEncode(Pattern(300)).size();
    const QJsonObject expected{{"id", 1}, {"name", "Data\\\u20acuro.bin"}, {"folder", "Data"},
        {"file", "\u20acuro.bin"}, {"type", "BIN File"}, {"size", 300}, {"packed", packed},
        {"ratio", 1.0 - packed / 300.0}, {"compressed", true}, {"timestamp", -1}, {"modified", "1969-12-31 23:59:59"},
        {"hash_matches", true}, {"format_version", 1}};
    // Every key and no other: a change to the keys is a new format_version.
    EXPECT_EQ(euro.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(euro.value(it.key()), it.value()) << it.key().toStdString();

    const QJsonObject zeta = array.at(2).toObject();
    EXPECT_EQ(zeta.value("hash_matches"), QJsonValue(false));
    EXPECT_EQ(zeta.value("folder"), QJsonValue(""));
    EXPECT_EQ(zeta.value("timestamp"), QJsonValue(0));
    EXPECT_EQ(array.at(4).toObject().value("timestamp"), QJsonValue(INT32_MIN));
    EXPECT_EQ(array.at(1).toObject().value("timestamp"), QJsonValue(INT32_MAX));
}

TEST_F(CliTest, ExtractWritesEveryEntryWithFoldersBytesAndTimes)
{
    std::vector<TestEntry> entries = kListed;
    entries.push_back({.name = "deep\\er\\empty.dat", .data = QByteArray(), .timestamp = 7});
    entries.push_back({.name = "deep\\odd hash.bin", .data = Pattern(50), .timestamp = 8, .hash = 42});
    const QString archive = write(entries);
    const QString dest = tmp.filePath("new/dest"); // created by the tool

    const CliRun run = RunCli({"extract", "-q", archive, dest});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.errors, QStringList());
    EXPECT_EQ(run.out, "");
    for (const TestEntry& e : entries) {
        SCOPED_TRACE(e.name.toStdString());
        const QString file = dest + u'/' + QString(e.name).replace(u'\\', u'/');
        EXPECT_EQ(ReadAll(file), e.data);
        EXPECT_EQ(ModifiedSeconds(file), e.timestamp);
    }
}

TEST_F(CliTest, ExtractNamedEntriesIgnoresLetterCase)
{
    const QString archive = write(kListed);
    const QString dest = tmp.filePath("dest");
    const CliRun run = RunCli({"extract", archive, dest, "DATA\\\u20acURO.BIN", "DONN\u00c9ES/CAF\u00c9.TXT"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.errors, QStringList());
    EXPECT_EQ(ReadAll(dest + "/Data/\u20acuro.bin"), Pattern(300));
    EXPECT_EQ(ReadAll(dest + "/donn\u00e9es/caf\u00e9.txt"), "caf\xe9");
    EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"Data", "donn\u00e9es"}));
}

// Each refusal fails its own entry only: exit 1, an error line naming it, and
// the other entries written.
TEST_F(CliTest, EachRefusalExitsOneAndTheOthersAreWritten)
{
    const QString outside = tmp.filePath("outside.txt");
    struct Case {
        const char* what;
        TestEntry bad;
        QString named; // in the error line
        std::function<void(const QString& dest)> prepare;
        QStringList extraArguments;
    };
    const std::vector<Case> cases = {
        {"unsafe name", {.name = "..\\outside.txt", .data = "evil"}, "..\\outside.txt", nullptr, {}},
        {"device name", {.name = "dir\\aux.txt", .data = "evil"}, "dir\\aux.txt", nullptr, {}},
        {"link at the target", {.name = "linked.txt", .data = "evil"}, "linked.txt",
            [&](const QString& dest) { QFile::link(outside, dest + "/linked.txt"); }, {}},
        {"link in a folder", {.name = "via\\outside.txt", .data = "evil"}, "via\\outside.txt",
            [&](const QString& dest) { QFile::link(tmp.path(), dest + "/via"); }, {}},
        {"read-only target", {.name = "locked.txt", .data = "evil"}, "locked.txt",
            [&](const QString& dest) {
                WriteFile(dest + "/locked.txt", "old");
                QFile::setPermissions(dest + "/locked.txt", QFileDevice::ReadOwner);
            },
            {}},
        {"same name twice", {.name = "GOOD1.TXT", .data = "evil"}, "GOOD1.TXT", nullptr, {}},
        {"below another entry's file", {.name = "Good1.txt\\under.txt", .data = "evil"},
            "Good1.txt\\under.txt\" (entry 1): skipped, entry 0 has its folder \"good1.txt\" as a file.", nullptr, {}},
        {"unreadable data", {.name = "cut.bin", .data = "evil", .packedSize = 1 << 20}, "cut.bin", nullptr, {}},
        {"C1 control in the name",
            {.name = QStringLiteral("c1") + QChar(0x81) + QStringLiteral(".txt"), .data = "evil"}, "c1\\u0081.txt",
            nullptr, {}},
        {"damaged stream over an old file",
            {.name = "damaged.txt", .data = Pattern(900), .compress = true, .uncompressedSize = 1000}, "damaged.txt",
            [&](const QString& dest) {
                WriteFile(dest + "/damaged.txt", "old");
                SetModified(dest + "/damaged.txt", 77);
            },
            {}},
        {"name not in the archive", {.name = "other.txt", .data = "fine"}, "missing.txt", nullptr,
            {"good1.txt", "dir\\good2.txt", "other.txt", "missing.txt"}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(outside, "outside"));
        const QString archive = write({{.name = "good1.txt", .data = "one", .timestamp = 11}, c.bad,
            {.name = "dir\\good2.txt", .data = Pattern(900), .compress = true, .timestamp = 22}});
        const QString dest = tmp.filePath(QStringLiteral("dest-%1").arg(QString::fromLatin1(c.what).replace(' ', '-')));
        ASSERT_TRUE(QDir().mkpath(dest));
        if (c.prepare)
            c.prepare(dest);

        const CliRun run = RunCli(QStringList({"extract", archive, dest}) + c.extraArguments);
        EXPECT_EQ(run.code, 1);
        ExpectErrorLines(run, c.named);
        EXPECT_EQ(ReadAll(dest + "/good1.txt"), "one");
        EXPECT_EQ(ModifiedSeconds(dest + "/good1.txt"), 11);
        EXPECT_EQ(ReadAll(dest + "/dir/good2.txt"), Pattern(900));
        EXPECT_EQ(ReadAll(outside), "outside");
        QFile::setPermissions(dest + "/locked.txt", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_NE(ReadAll(dest + "/locked.txt"), "evil");
        if (QFile::exists(dest + "/damaged.txt")) {
            EXPECT_EQ(ReadAll(dest + "/damaged.txt"), "old");
            EXPECT_EQ(ModifiedSeconds(dest + "/damaged.txt"), 77);
        }
        EXPECT_FALSE(QFile::exists(dest + QStringLiteral("/c1") + QChar(0x81) + QStringLiteral(".txt")));
    }
}

// The files below a folder, by their path there, with their bytes.
QHash<QString, QByteArray> TreeBelow(const QString& folder)
{
    QHash<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(folder).relativeFilePath(path), ReadAll(path));
    }
    return tree;
}

// An entry whose name another entry needs as a folder, or that needs
// another's file as its folder: the lower ID has the path and the other is
// reported, whichever thread comes to its entry first. Each pair lies a run
// of entries apart (runs are 256 entries or fewer), so that the two threads
// write them at the same time.
TEST_F(CliTest, APathThatIsOneEntrysFileAndAnothersFolderGoesToTheLowerIdEveryRun)
{
    constexpr int kPairs = 256;
    std::vector<TestEntry> entries;
    QHash<QString, QByteArray> tree; // what is written, by its path below DEST
    QStringList skipped;             // the error lines, in ID order
    const auto add = [&](const QString& name) {
        entries.push_back({.name = name, .data = name.toUtf8() + '\n', .timestamp = 0});
        return static_cast<int>(entries.size()) - 1;
    };
    const auto writes = [&](int id) { tree.insert(QString(entries[id].name).replace(u'\\', u'/'), entries[id].data); };
    // The file first, then an entry below it.
    for (int i = 0; i < kPairs; ++i)
        writes(add(QStringLiteral("f%1").arg(i)));
    for (int i = 0; i < kPairs; ++i) {
        const int below = add(QStringLiteral("f%1\\below.txt").arg(i));
        skipped << QStringLiteral("\"%1\" (entry %2): skipped, entry %3 has its folder \"%4\" as a file.")
                       .arg(entries[below].name)
                       .arg(below)
                       .arg(i)
                       .arg(entries[i].name);
    }
    // An entry below first, then a file of its folder's name, every other one
    // in other letters, which name the same place.
    for (int i = 0; i < kPairs; ++i)
        writes(add(QStringLiteral("r\\%1\\below.txt").arg(i)));
    for (int i = 0; i < kPairs; ++i) {
        const int file = add(QStringLiteral("%1\\%2").arg(i % 2 == 0 ? "r" : "R").arg(i));
        skipped << QStringLiteral("\"%1\" (entry %2): skipped, entry %3 (\"%4\") has it as a folder.")
                       .arg(entries[file].name)
                       .arg(file)
                       .arg(2 * kPairs + i)
                       .arg(entries[2 * kPairs + i].name);
    }
    const QString archive = write(entries);

    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const QString dest = tmp.filePath(QStringLiteral("dest-%1").arg(run));
        const CliRun result = RunCli({"extract", archive, dest});
        EXPECT_EQ(result.code, 1);
        QStringList expectedErrors;
        for (const QString& line : skipped)
            expectedErrors << QStringLiteral("pelkora-cli: ") + archive + QStringLiteral(": ") + line;
        EXPECT_EQ(result.errors, expectedErrors);
        EXPECT_TRUE(TreeBelow(dest) == tree) << "the tree differs from the lower IDs' files";
        std::filesystem::remove_all(QFile::encodeName(dest).toStdString()); // QDir's way takes seconds here
    }

    // The rule is among the entries extracted: an entry below a file that is
    // not extracted is written, and so is a file of a folder that is not.
    const struct {
        QStringList arguments;
        QString written;
    } selections[] = {
        {{"f7\\below.txt"}, "f7/below.txt"},
        {{"R\\7", "--exclude", "r\\7\\below.txt"}, "R/7"},
    };
    for (const auto& selection : selections) {
        SCOPED_TRACE(selection.written.toStdString());
        const QString dest = tmp.filePath("dest-named");
        const CliRun result = RunCli(QStringList{"extract", archive, dest} + selection.arguments);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.errors, QStringList());
        EXPECT_EQ(TreeBelow(dest).keys(), QStringList{selection.written});
        std::filesystem::remove_all(QFile::encodeName(dest).toStdString());
    }
}

TEST_F(CliTest, AnArchiveThatCannotBeReadExitsTwoAndWritesNothing)
{
    const std::vector<TestEntry> entries = {{.name = "a.txt", .data = "a"}, {.name = "b\\c.txt", .data = "c"}};
    write(entries, {.signature = QByteArray("RBF1.22")}, "signature.big");
    write(entries, {.fileCount = 1000}, "directory.big");
    QByteArray cut = BuildBigArchive(entries);
    cut.truncate(16 + 40); // the header and part of the directory
    ASSERT_TRUE(WriteFile(tmp.filePath("truncated.big"), cut));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("folder.big")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(tmp.filePath("fifo.big")).constData(), 0600), 0);

    // What the path is, where the reader only says "File not found.".
    const QHash<QString, QString> saysWhat = {
        {"folder.big", "it is a directory"}, {"fifo.big", "it is not a regular file"}};
    for (const char* name :
        {"missing.big", "signature.big", "directory.big", "truncated.big", "folder.big", "fifo.big"}) {
        const QString archive = tmp.filePath(QString::fromLatin1(name));
        for (const QStringList& arguments : {QStringList({"list", archive}), QStringList({"list", "--json", archive}),
                 QStringList({"test", archive}), QStringList({"extract", archive, tmp.filePath("dest")})}) {
            SCOPED_TRACE(arguments.join(' ').toStdString());
            const CliRun run = RunCli(arguments);
            EXPECT_EQ(run.code, 2);
            EXPECT_EQ(run.out, "");
            ASSERT_EQ(run.errors.size(), 1);
            ExpectErrorLines(run, archive);
            if (saysWhat.contains(QLatin1String(name)))
                ExpectErrorLines(run, saysWhat.value(QLatin1String(name)));
            EXPECT_FALSE(QFileInfo::exists(tmp.filePath("dest")));
        }
    }
}

// A destination that cannot be made: nothing can be extracted (exit 2), and
// the line gives the system's reason and the path.
TEST_F(CliTest, DestinationThatCannotBeMadeExitsTwoWithTheReason)
{
    const QString archive = write(kListed);
    ASSERT_TRUE(WriteFile(tmp.filePath("plain-file"), "x"));
    struct Case {
        QString destination;
        QString reason;
    };
    const std::vector<Case> cases = {
        {tmp.filePath("plain-file"), "Not a directory"},
        {tmp.filePath("plain-file/below"), "Not a directory"},
        {tmp.filePath("plain-file/below/deeper"), "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination.toStdString());
        const CliRun run = RunCli({"extract", archive, c.destination});
        EXPECT_EQ(run.code, 2);
        ExpectErrorLines(run, c.destination);
        ExpectErrorLines(run, "cannot be created: " + c.reason);
    }
    EXPECT_EQ(ReadAll(tmp.filePath("plain-file")), "x");
}

// Output that cannot be written is a failure, not a short success, and the
// line gives the reason, also when the output failed long before its end.
TEST_F(CliTest, AFullStdoutExitsTwo)
{
    const QString archive = write(kListed);
    std::vector<TestEntry> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back({.name = QStringLiteral("folder\\entry%1.txt").arg(i), .data = "x"});
    many.push_back({.name = "large.bin", .data = Pattern(300000)});
    const QString manyArchive = write(many, {}, "many.big");
    for (const QStringList& arguments : {QStringList({"list", archive}), QStringList({"list", "--json", archive}),
             QStringList({"--help"}), QStringList({"list", manyArchive}), QStringList({"list", "--json", manyArchive}),
             QStringList({"info", "--json", manyArchive}), QStringList({"extract", "-O", manyArchive, "large.bin"})}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess process;
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(QStringLiteral(PELKORA_CLI_PATH), arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), "pelkora-cli: stdout: No space left on device\n");
    }
}

// A reader that goes away (`| head`) ends the tool quietly, with the status
// a shell gives a program SIGPIPE ended, also when SIGPIPE is ignored (as
// some callers leave it) and writes fail instead.
TEST_F(CliTest, AClosedPipeEndsQuietlyWithStatus141)
{
    std::vector<TestEntry> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back({.name = QStringLiteral("folder\\entry%1.txt").arg(i), .data = "x"});
    many.push_back({.name = "large.bin", .data = Pattern(300000)});
    const QString archive = write(many);
    for (const QStringList& arguments : {QStringList({"list", archive}), QStringList({"list", "--json", archive}),
             QStringList({"extract", "-O", archive, "large.bin"})}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]); // no reader from the start
        const int writeEnd = ends[1];
        QProcess process;
        process.setChildProcessModifier([writeEnd] {
            ::dup2(writeEnd, STDOUT_FILENO);
            ::signal(SIGPIPE, SIG_IGN);
        });
        process.start(QStringLiteral(PELKORA_CLI_PATH), arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        ::close(writeEnd);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 141);
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), "");
    }
}

// Progress and the summary appear when stderr is a terminal; one that takes
// no escape sequences (TERM=dumb) gets the line redrawn with blanks instead.
TEST_F(CliTest, ProgressOnADumbTerminalHasNoEscapes)
{
    std::vector<TestEntry> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back({.name = QStringLiteral("e%1.txt").arg(i), .data = "x"});
    const QString archive = write(entries);
    for (const char* term : {"xterm", "dumb"}) {
        SCOPED_TRACE(term);
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(::grantpt(terminal), 0);
        ASSERT_EQ(::unlockpt(terminal), 0);
        const QByteArray side = ::ptsname(terminal);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TERM", QString::fromLatin1(term));
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier([&side] {
            const int fd = ::open(side.constData(), O_RDWR | O_NOCTTY);
            ::dup2(fd, STDERR_FILENO);
        });
        process.start(QStringLiteral(PELKORA_CLI_PATH),
            {"extract", "-C", tmp.filePath(QStringLiteral("dest-%1").arg(QLatin1String(term))), archive});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0);
        ::fcntl(terminal, F_SETFL, O_NONBLOCK);
        QByteArray shown;
        char buffer[4096];
        for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, got);
        ::close(terminal);
        EXPECT_TRUE(shown.contains("[1/200] e0.txt")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("200 files")) << shown.toStdString();
        EXPECT_EQ(shown.contains('\x1b'), std::strcmp(term, "dumb") != 0) << shown.toStdString();
    }
}

// Argument lines against exit status, stdout and stderr. "A" stands for the
// archive, "D" for a fresh destination.
TEST_F(CliTest, ArgumentLinesGiveTheirExitStatusAndOutput)
{
    const QString archive = write(kListed);
    struct Case {
        QStringList arguments;
        int code;
        QString outHas; // stdout contains (empty: stdout is empty)
        QString errHas; // stderr contains (empty: stderr is empty)
    };
    const std::vector<Case> cases = {
        // Usage errors.
        {{}, 64, "", "pelkora-cli --help"},
        {{"list"}, 64, "", "list takes ARCHIVE"},
        {{"list", "--bogus", "A"}, 64, "", "bogus"},
        {{"test", "--json", "A"}, 64, "", "json"},
        {{"test"}, 64, "", "test takes one ARCHIVE"},
        {{"test", "A", "A"}, 64, "", "test takes one ARCHIVE"},
        {{"extract", "A"}, 64, "", "extract takes"},
        {{"unpack", "A"}, 64, "", "unknown command \"unpack\""},
        {{"--version", "extra"}, 64, "", "--version takes no arguments"},
        {{"-x"}, 64, "", "unknown option \"-x\""},
        {{"-q"}, 64, "", "no command given"},
        {{"extract", "-k", "--overwrite", "A", "D"}, 64, "", "exclude each other"},
        {{"extract", "-O", "-C", "D", "A"}, 64, "", "exclude each other"},
        {{"list", "--json", "--long", "A"}, 64, "", "exclude each other"},
        {{"create", "D"}, 64, "", "create takes OUT.big and at least one DIR or FILE"},
        {{"update", "A"}, 64, "", "update takes a DIR or FILE to add, or --remove NAME"},
        {{"update", "-o", "D", "-o", "D", "A", "A"}, 64, "", "--output given more than once"},
        {{"create", "--follow", "--remove", "x", "D", "A"}, 64, "", "remove"},
        {{"create", "-", "A"}, 64, "",
            "create: the archive must be a file that can be seeked; \"-\" (standard output)"},
        {{"update", "-", "A"}, 64, "", "update: the archive must be a file that can be seeked; \"-\" (standard input)"},
        {{"update", "-o", "-", "A", "A"}, 64, "", "\"-\" (standard output) cannot be written"},
        {{"mount", "A"}, 64, "", "mount takes ARCHIVE DIR"},
        {{"mount", "-f", "A", "D", "D"}, 64, "", "mount takes ARCHIVE DIR"},
        {{"mount", "--cache-size", "lots", "A", "D"}, 64, "", "--cache-size takes a number of MB from 0 to 1048576"},
        {{"mount", "--cache-size=-1", "A", "D"}, 64, "", "--cache-size takes a number of MB"},
        {{"mount", "--force", "A", "D"}, 64, "", "force"},
        {{"umount"}, 64, "", "umount takes one DIR"},
        {{"umount", "-f", "D"}, 64, "", "Unknown option 'f'"},
        // Levels, bundled with -q; the last one counts.
        {{"create", "-q9", "D", "A"}, 0, "", ""},
        {{"create", "-0", "-5", "D", "A"}, 0, "", ""},
        // -q for every verb, before or after it; "--" ends the options.
        {{"list", "-q", "A"}, 0, "alpha.txt", ""},
        {{"-q", "list", "A"}, 0, "alpha.txt", ""},
        {{"-q", "test", "A"}, 0, "", ""},
        {{"test", "A", "--quiet"}, 0, "", ""},
        {{"-q", "extract", "A", "D"}, 0, "", ""},
        {{"list", "--", "A"}, 0, "alpha.txt", ""},
        // Short forms, also bundled.
        {{"list", "-J", "-x", "zeta.txt", "A"}, 0, "\"alpha.txt\"", ""},
        {{"extract", "-kv", "-C", "D", "A", "alpha.txt"}, 0, "alpha.txt", ""},
        {{"extract", "-qfo", "A", "D"}, 0, "", ""},
        {{"info", "-j", "A"}, 0, "\"entries\": 5", ""},
        {{"info", "-q", "A"}, 0, "entries:          5", ""},
        // Names that select nothing.
        {{"list", "A", "A"}, 1, "", "not in the archive"},
        {{"list", "A", "nothing*"}, 1, "", "\"nothing*\": not in the archive"},
        {{"extract", "-q", "A", "D", "alpha.txt", "missing.txt"}, 1, "", "\"missing.txt\": not in the archive"},
        // Help for the tool and for each verb, with examples.
        {{"--help"}, 0, "pelkora-cli info [--json] ARCHIVE", ""},
        {{"extract", "--help"}, 0, "Usage: pelkora-cli extract", ""},
        {{"extract", "-h"}, 0, "pelkora-cli extract -O game.big readme.txt | less", ""},
        {{"list", "--help"}, 0, "--json-lines", ""},
        {{"--help", "info"}, 0, "Usage: pelkora-cli info", ""},
        {{"test", "--help"}, 0, "Examples:", ""},
        {{"create", "--help"}, 0, "pelkora-cli create mod.big data/ readme.txt", ""},
        {{"update", "-h"}, 0, "--remove NAME", ""},
        {{"--help"}, 0, "pelkora-cli create [-0|-1..-9]", ""},
        {{"--help"}, 0, "pelkora-cli mount [-f] [--cache-size MB] ARCHIVE DIR", ""},
        {{"mount", "--help"}, 0, "--cache-size MB", ""},
        {{"umount", "-h"}, 0, "fusermount3 -u", ""},
        {{"--version"}, 0, "pelkora-cli ", ""},
    };
    int destinations = 0;
    for (const Case& c : cases) {
        QStringList arguments = c.arguments;
        const QString dest = tmp.filePath(QStringLiteral("D%1").arg(++destinations));
        for (QString& a : arguments) {
            if (a == "A")
                a = archive;
            else if (a == "D")
                a = dest;
        }
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CliRun run = RunCli(arguments);
        EXPECT_EQ(run.code, c.code);
        if (c.outHas.isEmpty())
            EXPECT_EQ(run.out, "");
        else
            EXPECT_TRUE(run.out.contains(c.outHas)) << run.out.toStdString();
        if (c.errHas.isEmpty()) {
            EXPECT_EQ(run.errors, QStringList());
        } else {
            ExpectErrorLines(run, c.errHas);
            EXPECT_EQ(run.errors.size(), c.code == 64 ? 1 : run.errors.size());
        }
    }
}

// NAME patterns: full names, folders and globs, any letter case, "/" or "\".
TEST_F(CliTest, NamePatternsSelectFullNamesFoldersAndGlobs)
{
    const QString archive = write({
        {.name = "readme.txt", .data = "r"},
        {.name = "data\\maps\\level1.map", .data = "1"},
        {.name = "data\\maps\\level2.map", .data = "2"},
        {.name = "data\\maps\\old\\level3.map", .data = "3"},
        {.name = "data\\mapsx\\other.map", .data = "x"},
        {.name = "Sound\\Intro.WAV", .data = "w"},
        {.name = "sound\\fx\\boom.wav", .data = "b"},
    });
    struct Case {
        QStringList patterns;
        QStringList excludes;
        QStringList names; // sorted
    };
    const std::vector<Case> cases = {
        {{"README.TXT"}, {}, {"readme.txt"}},
        {{"data\\maps"}, {}, {"data\\maps\\level1.map", "data\\maps\\level2.map", "data\\maps\\old\\level3.map"}},
        {{"data/maps/"}, {}, {"data\\maps\\level1.map", "data\\maps\\level2.map", "data\\maps\\old\\level3.map"}},
        {{"*.wav"}, {}, {}},
        {{"*/*.wav"}, {}, {"Sound\\Intro.WAV"}},
        {{"**.wav"}, {}, {"Sound\\Intro.WAV", "sound\\fx\\boom.wav"}},
        {{"sound/**/*.wav"}, {}, {"Sound\\Intro.WAV", "sound\\fx\\boom.wav"}},
        {{"data/*/level?.map"}, {}, {"data\\maps\\level1.map", "data\\maps\\level2.map"}},
        {{"data/**/level[13].map"}, {}, {"data\\maps\\level1.map", "data\\maps\\old\\level3.map"}},
        {{"data/maps"}, {"*/*/old"}, {"data\\maps\\level1.map", "data\\maps\\level2.map"}},
        {{}, {"data", "**.wav"}, {"readme.txt"}},
        {{"readme.txt", "readme.txt"}, {}, {"readme.txt"}},
    };
    for (const Case& c : cases) {
        QStringList arguments = {"list", archive};
        for (const QString& e : c.excludes)
            arguments << "--exclude" << e;
        arguments << "--" << c.patterns;
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CliRun run = RunCli(arguments);
        QStringList names;
        for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts))
            names << line.section(u'\t', 0, 0);
        names.sort();
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(run.code, c.names.isEmpty() ? 1 : 0);
    }
}

// Names may hold "*", "?", "[" and "]". A NAME that is an entry's full name
// or a folder as written selects that, in list, extract and update --remove
// alike; only a NAME that names nothing as written is a glob.
TEST_F(CliTest, ANameAsWrittenIsNeverReadAsAGlob)
{
    const QString archive = write({
        {.name = "q[1]*?", .data = "literal"},
        {.name = "q1xy", .data = "globbed"},
        {.name = "dir[1]\\a.txt", .data = "a"},
        {.name = "dir1\\b.txt", .data = "b"},
        {.name = "star*.txt", .data = "s"},
        {.name = "starry.txt", .data = "r"},
    });
    const QStringList all = {"dir1\\b.txt", "dir[1]\\a.txt", "q1xy", "q[1]*?", "star*.txt", "starry.txt"};
    struct Case {
        QStringList names;
        QStringList excludes;
        QStringList selected; // sorted
    };
    const std::vector<Case> cases = {
        {{"q[1]*?"}, {}, {"q[1]*?"}},
        {{"Q[1]*?"}, {}, {"q[1]*?"}},
        {{"dir[1]"}, {}, {"dir[1]\\a.txt"}},
        {{"dir[1]/"}, {}, {"dir[1]\\a.txt"}},
        {{"DIR[1]/a.txt"}, {}, {"dir[1]\\a.txt"}},
        {{"star*.txt"}, {}, {"star*.txt"}},
        // Named by nothing as written: globs.
        {{"q[1]*"}, {}, {"q1xy"}},
        {{"dir[1]/*"}, {}, {"dir1\\b.txt"}},
        {{"star?*.txt"}, {}, {"star*.txt", "starry.txt"}},
        // Excludes are read the same way.
        {{"star*"}, {"star*.txt"}, {"starry.txt"}},
        {{"q*"}, {"q[1]*?"}, {"q1xy"}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.names + c.excludes).join(' ').toStdString());
        QStringList excludes;
        for (const QString& e : c.excludes)
            excludes << "--exclude" << e;

        const CliRun listed = RunCli(QStringList{"list", archive} + excludes + QStringList{"--"} + c.names);
        EXPECT_EQ(listed.code, 0);
        QStringList names;
        for (const QString& line : listed.out.split(u'\n', Qt::SkipEmptyParts))
            names << line.section(u'\t', 0, 0);
        names.sort();
        EXPECT_EQ(names, c.selected);

        const QString dest = tmp.filePath(QStringLiteral("out%1").arg(++run));
        EXPECT_EQ(RunCli(QStringList{"extract", "-q"} + excludes + QStringList{archive, dest, "--"} + c.names).code, 0);
        QStringList written;
        for (QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            written << QDir(dest).relativeFilePath(it.next()).replace(u'/', u'\\');
        written.sort();
        EXPECT_EQ(written, c.selected);

        if (!c.excludes.isEmpty())
            continue; // update takes no excludes
        const QString copy = tmp.filePath(QStringLiteral("copy%1.big").arg(run));
        ASSERT_TRUE(QFile::copy(archive, copy));
        QStringList removes;
        for (const QString& name : c.names)
            removes << "--remove" << name;
        EXPECT_EQ(RunCli(QStringList{"update", "-q"} + removes + QStringList{copy}).code, 0);
        const CliRun left = RunCli({"list", copy});
        QStringList kept;
        for (const QString& line : left.out.split(u'\n', Qt::SkipEmptyParts))
            kept << line.section(u'\t', 0, 0);
        kept.sort();
        QStringList expected = all;
        for (const QString& name : c.selected)
            expected.removeAll(name);
        EXPECT_EQ(kept, expected);
    }
}

TEST_F(CliTest, ExtractDestinationsStdoutAndKeepingExistingFiles)
{
    const QByteArray text = Pattern(5000);
    const QString archive = write({
        {.name = "readme.txt", .data = "plain words", .timestamp = 100},
        {.name = "data\\packed.bin", .data = text, .compress = true, .timestamp = 200},
    });

    // -O: the bytes of the entries, in ID order, nothing else.
    QProcess process;
    process.start(QStringLiteral(PELKORA_CLI_PATH), {"extract", "-O", archive, "data/packed.bin", "README.txt"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput(), "plain words" + text);
    EXPECT_EQ(process.readAllStandardError(), "");

    // -C DIR and the positional DEST write the same tree; -v names each file.
    const QString viaOption = tmp.filePath("via-option");
    const CliRun withC = RunCli({"extract", "-v", "-C", viaOption, archive});
    EXPECT_EQ(withC.code, 0);
    EXPECT_EQ(withC.out, viaOption + "/readme.txt\n" + viaOption + "/data/packed.bin\n");
    EXPECT_EQ(ReadAll(viaOption + "/data/packed.bin"), text);

    // -k keeps an existing file's bytes and time and writes the others.
    const QString dest = tmp.filePath("keep");
    ASSERT_TRUE(QDir().mkpath(dest));
    ASSERT_TRUE(WriteFile(dest + "/readme.txt", "mine"));
    SetModified(dest + "/readme.txt", 77);
    const CliRun keep = RunCli({"extract", "-k", archive, dest});
    EXPECT_EQ(keep.code, 0);
    EXPECT_EQ(keep.errors, QStringList());
    EXPECT_EQ(ReadAll(dest + "/readme.txt"), "mine");
    EXPECT_EQ(ModifiedSeconds(dest + "/readme.txt"), 77);
    EXPECT_EQ(ReadAll(dest + "/data/packed.bin"), text);
    // -k never passes off a refusal as "kept": a name through a link to an
    // existing file outside is still refused.
    const QString outsideDir = tmp.filePath("outside-k");
    ASSERT_TRUE(QDir().mkpath(outsideDir));
    ASSERT_TRUE(WriteFile(outsideDir + "/x.txt", "outside"));
    const QString linked = tmp.filePath("keep-linked");
    ASSERT_TRUE(QDir().mkpath(linked));
    ASSERT_TRUE(QFile::link(outsideDir, linked + "/via"));
    const CliRun viaLink =
        RunCli({"extract", "-k", write({{.name = "via\\x.txt", .data = "evil"}}, {}, "via.big"), linked});
    EXPECT_EQ(viaLink.code, 1);
    ExpectErrorLines(viaLink, "via");
    EXPECT_EQ(ReadAll(outsideDir + "/x.txt"), "outside");
    // Without -k the file is replaced, as before.
    EXPECT_EQ(RunCli({"extract", "--overwrite", archive, dest}).code, 0);
    EXPECT_EQ(ReadAll(dest + "/readme.txt"), "plain words");

    // A DEST that does not exist and is an entry's name was meant as a NAME:
    // refused (usage) rather than made a folder of everything. A folder that
    // exists, one given by -C, or one written as a folder is taken.
    const QString work = tmp.filePath("work");
    ASSERT_TRUE(QDir().mkpath(work + "/data"));
    struct Case {
        QStringList arguments;
        int code;
        QString madeFile; // below `work`; empty: nothing is made
    };
    const std::vector<Case> cases = {
        {{"readme.txt"}, 64, ""},
        {{"DATA/Packed.bin"}, 64, ""},
        {{"data\\packed.bin", "readme.txt"}, 64, ""},
        {{"-C", "readme.txt", "readme.txt"}, 0, "readme.txt/readme.txt"},
        {{"readme.txt/", "readme.txt"}, 0, "readme.txt/readme.txt"},
        {{"data", "readme.txt"}, 0, "data/readme.txt"},
        {{"-O", "readme.txt"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QDir(work + "/readme.txt").removeRecursively();
        QFile::remove(work + "/data/readme.txt");
        QProcess process;
        process.setWorkingDirectory(work);
        process.start(QStringLiteral(PELKORA_CLI_PATH), QStringList({"extract", archive}) + c.arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), c.code);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        if (c.code == 64)
            EXPECT_TRUE(
                errors.contains("is the name of an entry of the archive; to extract that entry, give the "
                                "folder with -C DIR"))
                << errors.toStdString();
        QStringList made;
        for (QDirIterator it(work, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            made << QDir(work).relativeFilePath(it.next());
        EXPECT_EQ(made, c.madeFile.isEmpty() ? QStringList() : QStringList{c.madeFile});
    }
}

// A destination whose bytes are not valid UTF-8 is refused, never written
// under another name; the message names the encoding the locale really has.
TEST_F(CliTest, ArgumentsThatDoNotDecodeAreRefused)
{
    const QString archive = write({{.name = "a.txt", .data = "a"}});
    struct Case {
        const char* locale;
        const char* says;
    };
    for (const Case& c : {Case{"C.UTF-8", "is not valid in the locale's encoding (UTF-8); rename"},
             Case{"C", "is not valid in UTF-8 (the locale's encoding is ANSI_X3.4-1968); rename"}}) {
        SCOPED_TRACE(c.locale);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", QString::fromLatin1(c.locale));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(tmp.path());
        process.start(QStringLiteral("/bin/sh"),
            {"-c", "exec \"$0\" extract \"$1\" \"$(printf 'out\\351')\"", QStringLiteral(PELKORA_CLI_PATH), archive});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 64);
        const QByteArray errors = process.readAllStandardError();
        EXPECT_TRUE(errors.contains(c.says)) << errors.toStdString();
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"archive.big"}));
    }
}

TEST_F(CliTest, JsonLinesLongListingAndInfo)
{
    const QString archive = write(kListed);
    const CliRun array = RunCli({"list", "--json", archive});
    const CliRun lines = RunCli({"list", "--json-lines", archive});
    ASSERT_EQ(lines.code, 0);
    const QJsonArray expected = QJsonDocument::fromJson(array.out.toUtf8()).array();
    const QStringList objects = lines.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(objects.size(), expected.size());
    for (qsizetype i = 0; i < objects.size(); ++i) {
        QJsonParseError error{};
        const QJsonDocument line = QJsonDocument::fromJson(objects[i].toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << objects[i].toStdString();
        EXPECT_EQ(line.object(), expected[i].toObject());
    }

    const CliRun longList = RunCli({"list", "-l", archive});
    ASSERT_EQ(longList.code, 0);
    const QStringList rows = longList.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_TRUE(rows[0].startsWith("Name")) << rows[0].toStdString();
    // The Size column ends at the same place on every line.
    const qsizetype sizeEnd = rows[0].indexOf("Size") + 4;
    for (const QString& row : rows)
        EXPECT_NE(row[sizeEnd - 1], u' ') << row.toStdString();
    EXPECT_TRUE(longList.out.contains("BIN File"));

    const CliRun info = RunCli({"info", "--json", archive});
    ASSERT_EQ(info.code, 0);
    const QJsonObject object = QJsonDocument::fromJson(info.out.toUtf8()).object();
    EXPECT_EQ(object["entries"].toInt(), 5);
    EXPECT_EQ(object["compressed"].toInt(), 1);
    EXPECT_EQ(object["earliest"].toString(), "1901-12-13 20:45:52");
    EXPECT_EQ(object["latest"].toString(), "2038-01-19 03:14:07");
    EXPECT_EQ(object["shared_data"].toArray().size(), 0);
    EXPECT_EQ(object["format_version"].toInt(), 1);
    EXPECT_EQ(object.keys(),
        QStringList({"compressed", "earliest", "entries", "format_version", "hash_mismatches", "latest", "packed",
            "path", "shared_data", "size", "unpacked"}));
}

namespace {

// `count` records that all point at the first one's area (its name and 64
// bytes), each after the first with a stored hash that is not its name's;
// `more` records follow them in the archive.
std::vector<TestEntry> SharedAreaEntries(int count, int more = 0)
{
    const QByteArray data(64, 'd');
    std::vector<TestEntry> entries(static_cast<std::size_t>(count));
    entries[0] = {.name = "shared\\data.bin", .data = data};
    for (std::size_t i = 1; i < entries.size(); ++i) {
        entries[i] = {.name = "shared\\data.bin", .hash = i, .packedSize = 64, .offset = 16 + (count + more) * 32};
        entries[i].uncompressedSize = 64;
    }
    return entries;
}

} // namespace

// info on a terminal: control characters in names and in the path are shown
// escaped (as in every error line), and the JSON form is exactly the text a
// JSON document of the same members gives.
TEST_F(CliTest, InfoEscapesControlCharactersAndItsJsonIsTheDocumentsText)
{
    std::vector<TestEntry> entries = SharedAreaEntries(3, 1);
    entries.push_back({.name = QStringLiteral("c1") + QChar(0x9D) + QStringLiteral("31m\\bell") + QChar(0x07),
        .data = "x",
        .hash = 1});
    const QString archive = write(entries, {}, QStringLiteral("odd") + QChar(0x85) + QStringLiteral(".big"));

    const CliRun text = RunCli({"info", archive});
    EXPECT_EQ(text.code, 0);
    for (const QChar c : text.out)
        EXPECT_FALSE(c.unicode() != u'\n' && (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)))
            << "a raw control character " << int(c.unicode());
    EXPECT_TRUE(text.out.contains("path:             " + tmp.path() + "/odd\\u0085.big\n")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("  entry 3 \"c1\\u009d31m\\bell\\x07\"\n")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("  entries 0 and 2 share data at offset ")) << text.out.toStdString();

    const CliRun json = RunCli({"info", "--json", archive});
    EXPECT_EQ(json.code, 0);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(json.out, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)));
    EXPECT_EQ(object["path"].toString(), archive);
    EXPECT_EQ(object["hash_mismatches"].toArray(), QJsonArray({1, 2, 3}));
    ASSERT_EQ(object["shared_data"].toArray().size(), 2);
    EXPECT_EQ(object["shared_data"].toArray()[1].toObject()["second"].toInt(), 2);
}

// Hundreds of thousands of entries on one data area give as many lines of
// shared data and hash mismatches: info prints them as it goes, in about
// the memory a listing takes, and does not run out where list does not.
TEST_F(CliTest, InfoOfManyEntriesOnOneDataAreaFitsWhereTheListingFits)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#else
    const QString archive = write(SharedAreaEntries(300000));
    for (const QStringList& arguments : {QStringList{"list", "--json", archive}, QStringList{"info", archive},
             QStringList{"info", "--json", archive}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QProcess process;
        process.setChildProcessModifier([] {
            struct rlimit limit {
                250 << 20, 250 << 20
            };
            ::setrlimit(RLIMIT_AS, &limit);
        });
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral(PELKORA_CLI_PATH), arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(process.readAllStandardError(), "");
    }
#endif
}

// Names that all point at one data area promise far more bytes than the
// archive holds: extract refuses a run that cannot fit (unless forced), and
// test names the entries that share data.
TEST_F(CliTest, OutputBeyondTheFreeSpaceIsRefusedAndSharedDataReported)
{
    std::vector<TestEntry> bomb;
    for (int i = 0; i < 1000; ++i)
        bomb.push_back({.name = QStringLiteral("copy%1.bin").arg(i), .data = "x", .uncompressedSize = INT32_MAX});
    const QString archive = write(bomb, {}, "bomb.big");
    const QString dest = tmp.filePath("dest");
    const CliRun refused = RunCli({"extract", archive, dest});
    EXPECT_EQ(refused.code, 2);
    ExpectErrorLines(refused, "2147483647000 bytes");
    ExpectErrorLines(refused, "--force");
    EXPECT_TRUE(QDir(dest).isEmpty());

    // Forced, every entry fails on its own (its data is not what it promises).
    const CliRun forced = RunCli({"extract", "-q", "--force", archive, dest});
    EXPECT_EQ(forced.code, 1);
    EXPECT_EQ(forced.errors.size(), 1000);
    EXPECT_TRUE(QDir(dest).isEmpty());

    // Entries 1 and 3 point into entry 0's data; 2 stands alone.
    std::vector<TestEntry> shared = {
        {.name = "first.bin", .data = Pattern(64)},
        {.name = "first.bin", .data = Pattern(64)},
        {.name = "alone.bin", .data = Pattern(64)},
        {.name = "first.bin", .data = Pattern(64)},
    };
    const QString probe = write(shared, {}, "shared.big");
    pelkora::cBig reader;
    ASSERT_TRUE(reader.Load(pelkora::ToUtf8(probe)));
    const qint64 firstArea = reader.data_offset(0) - QByteArray("first.bin").size() - 1;
    shared[1].offset = static_cast<std::int32_t>(firstArea);
    shared[3].offset = static_cast<std::int32_t>(firstArea);
    const QString overlapping = write(shared, {}, "shared2.big");
    const CliRun test = RunCli({"test", "-q", overlapping});
    EXPECT_EQ(test.code, 1);
    const QString at = QString::number(reader.data_offset(0));
    EXPECT_EQ(test.errors,
        QStringList({"pelkora-cli: " + overlapping + ": entries 0 and 1 share data at offset " + at + ".",
            "pelkora-cli: " + overlapping + ": entries 0 and 3 share data at offset " + at + "."}));
}

TEST_F(CliTest, TestReportsEntriesThatDoNotVerify)
{
    const std::vector<TestEntry> good = {
        {.name = "fine.bin", .data = Pattern(400), .compress = true},
        {.name = "dir\\plain.txt", .data = "plain"},
        {.name = "empty.dat", .data = QByteArray()},
    };
    const CliRun clean = RunCli({"test", "-q", write(good, {}, "good.big")});
    EXPECT_EQ(clean.code, 0);
    EXPECT_EQ(clean.errors, QStringList());
    EXPECT_EQ(clean.out, "");

    std::vector<TestEntry> bad = good;
    bad.push_back({.name = "short.bin", .data = Pattern(300), .compress = true, .uncompressedSize = 301});
    bad.push_back({.name = "long.txt", .data = "longer", .uncompressedSize = 2});
    bad.push_back({.name = "rehashed.txt", .data = "x", .hash = 99});
    bad.push_back({.name = "cut.bin", .data = "x", .packedSize = 1 << 20});
    const QString archive = write(bad, {}, "bad.big");
    const CliRun run = RunCli({"test", archive});
    EXPECT_EQ(run.code, 1);
    ExpectErrorLines(run, archive);
    const QString errors = run.errors.join(u'\n');
    for (const char* name : {"\"short.bin\"", "\"long.txt\"", "\"rehashed.txt\"", "\"cut.bin\""})
        EXPECT_TRUE(errors.contains(QLatin1String(name))) << name;
    for (const char* name : {"fine.bin", "plain.txt", "empty.dat"})
        EXPECT_FALSE(errors.contains(QLatin1String(name))) << name;
    for (const QString& line : run.errors)
        EXPECT_FALSE(line.endsWith("..")) << line.toStdString();
    EXPECT_TRUE(errors.contains("301")) << errors.toStdString();
}

namespace {

// A stream of one literal and then copies of it: `size` bytes of 'x' from
// about size / 8 stream bytes, quickly made, slow enough to write that a run
// can be caught in the middle of it.
QByteArray LongRunStream(int size)
{
    BitWriter w;
    w.put(1, 1);
    w.put('x', 8);
    for (int done = 1; done < size;) {
        const int length = std::min(17, std::max(2, size - done));
        w.put(0, 1);
        w.put(1, 12); // window position 1: the byte just before, repeated
        w.put(static_cast<unsigned>(length - 2), 4);
        done += length;
    }
    w.put(0, 13);
    return w.finish();
}

QStringList Temporaries(const QString& folder)
{
    return QDir(folder).entryList({".pelkora-*.tmp"}, QDir::Files | QDir::Hidden);
}

} // namespace

// An entry whose record states another unpacked size than its data gives is
// refused by default; --keep-broken writes what the data gives (held whole or
// streamed, stored or decoded, to a file or to stdout) and reports each such
// entry as kept, exit 1. --force: the stated sizes exceed most disks.
TEST_F(CliTest, KeepBrokenWritesWhatTheDataGivesAndReportsIt)
{
    struct Case {
        const char* what;
        TestEntry entry;
        QByteArray gives;
    };
    const std::vector<Case> cases = {
        {"stored, states the largest size", {.name = "whole.txt", .data = Pattern(673), .uncompressedSize = INT32_MAX},
            Pattern(673)},
        {"stored, states less", {.name = "less.txt", .data = Pattern(100), .uncompressedSize = 10}, Pattern(100)},
        {"stored and streamed", {.name = "large.bin", .data = Pattern(100000), .uncompressedSize = 99999},
            Pattern(100000)},
        {"decodes short", {.name = "short.bin", .data = Pattern(900), .compress = true, .uncompressedSize = 1000},
            Pattern(900)},
        {"decodes long", {.name = "long.bin", .data = Pattern(900), .compress = true, .uncompressedSize = 500},
            Pattern(900)},
        {"decoded in pieces, short",
            {.name = "pieces.bin", .data = Pattern(200000), .compress = true, .uncompressedSize = 5 << 20},
            Pattern(200000)},
        {"decoded in pieces, long",
            {.name = "run.bin",
                .data = "x",
                .flagByte = 1,
                .uncompressedSize = 5 << 20,
                .storedData = LongRunStream(6 << 20)},
            QByteArray(6 << 20, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = write({{.name = "good.txt", .data = "good"}, c.entry});
        const QString stated = QString::number(*c.entry.uncompressedSize);
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(keep ? "--keep-broken" : "by default");
            const QString dest = tmp.filePath(QStringLiteral("dest-%1-%2").arg(c.entry.name).arg(keep));
            QStringList arguments = {"extract", "-f", archive, dest};
            if (keep)
                arguments.insert(1, "--keep-broken");
            const CliRun run = RunCli(arguments);
            EXPECT_EQ(run.code, 1);
            EXPECT_EQ(ReadAll(dest + "/good.txt"), "good");
            ASSERT_EQ(run.errors.size(), 1) << run.errors.join(u'\n').toStdString();
            if (keep) {
                EXPECT_EQ(run.errors[0],
                    QStringLiteral("pelkora-cli: %1: \"%2\": kept broken, written as its data gives: %3 bytes where "
                                   "its record states %4.")
                        .arg(archive, c.entry.name)
                        .arg(c.gives.size())
                        .arg(stated));
                EXPECT_TRUE(ReadAll(dest + u'/' + c.entry.name) == c.gives);
            } else {
                ExpectErrorLines(run, "\"" + c.entry.name + "\": damaged");
                EXPECT_FALSE(QFile::exists(dest + u'/' + c.entry.name));
            }

            QProcess toStdout;
            toStdout.start(QStringLiteral(PELKORA_CLI_PATH),
                QStringList({"extract", "-O", archive, c.entry.name})
                    + (keep ? QStringList{"--keep-broken"} : QStringList{}));
            ASSERT_TRUE(toStdout.waitForFinished(60000));
            EXPECT_EQ(toStdout.exitCode(), 1);
            const QByteArray bytes = toStdout.readAllStandardOutput();
            if (keep)
                EXPECT_TRUE(bytes == c.gives) << bytes.size();
            else if (*c.entry.uncompressedSize <= (16 << 20))
                EXPECT_EQ(bytes.size(), 0); // held and checked before any byte goes out
            EXPECT_TRUE(toStdout.readAllStandardError().contains(keep ? "kept broken" : "damaged"));
        }
    }
}

// SIGINT, SIGTERM and SIGHUP (the terminal closed) in the middle of a file:
// the temporary file is removed, an existing file keeps its bytes, and the
// tool ends by the signal (130, 143 and 129 in a shell). SIGKILL cannot be caught: its temporary file stays, but no
// half file has the entry's name, and a later run writes the entry whole.
TEST_F(CliTest, InterruptedRunsLeaveNoHalfFiles)
{
    constexpr int kSize = 160 << 20;
    const QString archive = write({
        {.name = "long.bin", .data = "x", .flagByte = 1, .uncompressedSize = kSize, .storedData = LongRunStream(kSize)},
    });
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::to_string(signalNumber) + (existing ? " over an old file" : " as a new file"));
            const QString dest = tmp.filePath(QStringLiteral("dest-%1-%2").arg(signalNumber).arg(existing));
            ASSERT_TRUE(QDir().mkpath(dest));
            const QString target = dest + "/long.bin";
            if (existing) {
                QFile old(target);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("OLD");
            }
            QProcess process;
            process.start(QStringLiteral(PELKORA_CLI_PATH), {"extract", "-q", "-C", dest, archive});
            ASSERT_TRUE(process.waitForStarted());
            QElapsedTimer waited;
            waited.start();
            while (Temporaries(dest).isEmpty() && process.state() == QProcess::Running && waited.elapsed() < 20000)
                QThread::usleep(200);
            ASSERT_FALSE(Temporaries(dest).isEmpty()) << "the write was not caught under way";
            ::kill(static_cast<pid_t>(process.processId()), signalNumber);
            ASSERT_TRUE(process.waitForFinished(60000));
            EXPECT_EQ(process.exitStatus(), QProcess::CrashExit); // ended by the signal itself
            EXPECT_EQ(process.exitCode(), signalNumber);
            EXPECT_EQ(ReadAll(target), existing ? QByteArray("OLD") : QByteArray("<missing>"));
            EXPECT_EQ(Temporaries(dest).size(), signalNumber == SIGKILL ? 1 : 0);

            if (signalNumber == SIGKILL) {
                const CliRun again = RunCli({"extract", "-q", "-C", dest, archive});
                EXPECT_EQ(again.code, 0) << again.errors.join(u'\n').toStdString();
                EXPECT_EQ(QFileInfo(target).size(), kSize);
            }
        }
    }
}

// Many small files written by more than one thread: a signal at any moment
// ends the run with no temporary file left in any folder.
TEST_F(CliTest, InterruptedRunsOfManyFilesLeaveNoTemporaries)
{
    std::vector<TestEntry> entries;
    for (int i = 0; i < 30000; ++i)
        entries.push_back({.name = QStringLiteral("f%1\\e%2.txt").arg(i % 30).arg(i), .data = QByteArray(64, 'e')});
    const QString archive = write(entries);
    int caught = 0;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(std::to_string(signalNumber) + " round " + std::to_string(round));
            const QString dest = tmp.filePath(QStringLiteral("many-%1-%2").arg(signalNumber).arg(round));
            ASSERT_TRUE(QDir().mkpath(dest));
            QProcess process;
            process.start(QStringLiteral(PELKORA_CLI_PATH), {"extract", "-q", "-C", dest, archive});
            ASSERT_TRUE(process.waitForStarted());
            QThread::msleep(40 + 25 * round);
            if (process.state() != QProcess::Running)
                continue; // done before the signal: nothing to check
            ::kill(static_cast<pid_t>(process.processId()), signalNumber);
            ASSERT_TRUE(process.waitForFinished(60000));
            if (process.exitStatus() != QProcess::CrashExit)
                continue; // it ended on its own just before
            ++caught;
            QStringList left;
            for (QDirIterator it(dest, {".pelkora-*.tmp"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                 it.hasNext();)
                left << it.next();
            EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        }
    }
    EXPECT_GT(caught, 0) << "no run was caught under way";
}

// `extract -v DEST | head -1`: the reader goes away while one thread prints
// and the other writes a large entry. SIGPIPE ends the tool, as it would
// have at once, but only once the file being written is removed.
TEST_F(CliTest, AClosedPipeDuringExtractionLeavesNoTemporaries)
{
    constexpr int kSize = 128 << 20;
    std::vector<TestEntry> entries;
    // Enough lines to fill the output's buffer, so that it is written (and
    // refused) while the large entries are.
    for (int i = 0; i < 300; ++i)
        entries.push_back({.name = QStringLiteral("a small file with a name long enough to fill lines %1.txt").arg(i),
            .data = "x"});
    for (int i = 0; i < 3; ++i)
        entries.push_back({.name = QStringLiteral("b%1.bin").arg(i),
            .data = "x",
            .flagByte = 1,
            .uncompressedSize = kSize,
            .storedData = LongRunStream(kSize)});
    const QString archive = write(entries);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const QString dest = tmp.filePath(QStringLiteral("piped-%1").arg(round));
        ASSERT_TRUE(QDir().mkpath(dest));
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]); // the reader is gone before the first line
        const int writeEnd = ends[1];
        QProcess process;
        process.setChildProcessModifier([writeEnd] {
            ::dup2(writeEnd, STDOUT_FILENO);
            ::signal(SIGPIPE, SIG_DFL); // as a shell starts a pipeline
        });
        process.start(QStringLiteral(PELKORA_CLI_PATH), {"extract", "-v", archive, dest});
        ASSERT_TRUE(process.waitForFinished(60000));
        ::close(writeEnd);
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(process.exitCode(), SIGPIPE);
        EXPECT_EQ(Temporaries(dest), QStringList());
        for (int i = 0; i < 3; ++i) {
            const QFileInfo written(dest + QStringLiteral("/b%1.bin").arg(i));
            EXPECT_TRUE(!written.exists() || written.size() == kSize) << i; // never half a file
        }
    }
}

// An address-space limit too small for the listing (as `ulimit -v` or a
// container sets): every verb that reads the whole directory says so and
// fails, rather than aborting. Sanitizer builds reserve far more address
// space than any such limit, so there the limit cannot be tried.
TEST_F(CliTest, MemoryLimitTooSmallForTheListingIsReportedNotAnAbort)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#else
    // Half a million names need well over the 100 MB the process is given;
    // starting it takes about half of that.
    std::vector<TestEntry> entries;
    entries.reserve(500000);
    for (int i = 0; i < 500000; ++i)
        entries.push_back({.name = QStringLiteral("d%1\\e%2.bin").arg(i % 97).arg(i)});
    const QString archive = write(entries);
    for (const QStringList& arguments : {QStringList{"list", archive}, QStringList{"list", "--json", archive},
             QStringList{"extract", "-q", "-C", tmp.filePath("dest"), archive}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QProcess process;
        process.setChildProcessModifier([] {
            struct rlimit limit {
                100 << 20, 100 << 20
            };
            ::setrlimit(RLIMIT_AS, &limit);
        });
        process.start(QStringLiteral(PELKORA_CLI_PATH), arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << "aborted";
        EXPECT_EQ(process.exitCode(), 2);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(errors, QStringLiteral("pelkora-cli: %1: out of memory.\n").arg(archive));
    }
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("dest/d0")));
#endif
}

// A file size limit with the signal's default disposition (as a shell's
// `ulimit -f` leaves it): the entry that does not fit is reported as too
// large and left out, the run goes on, and nothing half-written stays.
TEST_F(CliTest, FileSizeLimitIsReportedAndTheRunGoesOn)
{
    const QString archive = write({
        {.name = "stored.bin", .data = Pattern(256 * 1024)},
        {.name = "packed.bin", .data = Pattern(256 * 1024), .compress = true},
        {.name = "small.txt", .data = "SMALL", .timestamp = 5000},
    });
    const QString dest = tmp.filePath("dest");
    QProcess process;
    process.setChildProcessModifier([] {
        struct rlimit limit {
            64 * 1024, 64 * 1024
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    });
    process.start(QStringLiteral(PELKORA_CLI_PATH), {"extract", "-q", "-C", dest, archive});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << "killed by SIGXFSZ";
    EXPECT_EQ(process.exitCode(), 1);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    for (const char* name : {"stored.bin", "packed.bin"})
        EXPECT_TRUE(errors.contains(QStringLiteral("\"%1\"").arg(QLatin1String(name)))) << errors.toStdString();
    EXPECT_TRUE(errors.contains("File too large")) << errors.toStdString();
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden), QStringList{"small.txt"});
}
