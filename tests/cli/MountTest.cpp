// pelkora-cli mount and umount, run as real processes on archives from the
// test writer, through the kernel's FUSE device. Skipped with a message where
// there is no /dev/fuse or fusermount3. Every mount a test makes is unmounted
// when it ends, also when it fails.

#include "BigWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <map>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace pelkora::testsupport;

// Lets googletest print a QString in a failed assertion as quoted UTF-8 text instead of as raw
// bytes.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Outcome of one child process: code stays -1 when the process did not finish within RunProgram's
// wait, and out and errors hold its stdout and stderr decoded as UTF-8.
struct ProgramRun {
    int code = -1;
    QString out;
    QString errors;
};

// Every process the tests start, through RunProgram or mountInForeground, gets the test's own
// environment with only TZ changed.
QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // In UTC an entry's seconds are its file's modification time exactly.
    env.insert("TZ", "UTC");
    return env;
}

ProgramRun RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    ProgramRun run;
    // A process still running after 60 seconds leaves run at its defaults, so code -1 and empty
    // output.
    if (!process.waitForFinished(60000))
        return run;
    // A process ended by a signal is shifted by 128, as shells report it, so it stands apart from
    // the tool's own exit codes 0, 1 and 2.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

ProgramRun RunCli(const QStringList& arguments)
{
    // PELKORA_CLI_PATH gives the tool's path; every tool run goes through RunProgram and so shares
    // its timeout and exit-code rules.
    return RunProgram(QStringLiteral(PELKORA_CLI_PATH), arguments);
}

// Why mount tests cannot run here, or empty.
QString fuseMissing()
{
    // Opening read-write checks both that the device exists and that this user may use it;
    // O_CLOEXEC keeps the descriptor out of any child started while it is open.
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("no usable /dev/fuse (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    // TearDown runs fusermount3 to undo any mount a test left behind, so tests need it as well as
    // the device.
    if (QStandardPaths::findExecutable("fusermount3").isEmpty())
        return QStringLiteral("no fusermount3 (Debian package fuse3)");
    // An empty string means mounting can be tested here.
    return {};
}

// The mounts the process sees: mount point -> file system type.
std::map<QString, QString> mounts()
{
    std::map<QString, QString> table;
    QFile file("/proc/self/mountinfo");
    if (!file.open(QIODevice::ReadOnly))
        return table;
    // Each mountinfo line has the mount point as its fifth field and the file system type right
    // after the lone "-" field; lines without that shape, such as the empty one after the final
    // newline, are skipped.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size())
            continue;
        QByteArray point = fields[4];
        // The kernel writes space, tab, newline and backslash as octal escapes; backslash is
        // decoded last so that an escaped backslash followed by digits cannot turn into another
        // character. For example, "/tmp/a\040b" becomes "/tmp/a b".
        point.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
        // A later line for the same mount point replaces an earlier one, so stacked mounts keep
        // the type of the one listed last.
        table[QString::fromUtf8(point)] = QString::fromUtf8(fields[dash + 1]);
    }
    return table;
}

bool isMounted(const QString& dir)
{
    // Compares the absolute path, spelled as given and with symlinks not resolved, against the
    // mount points the kernel lists.
    return mounts().count(QFileInfo(dir).absoluteFilePath()) > 0;
}

// Processes whose command line names `dir` (the mount's own process).
QList<int> processesNaming(const QString& dir)
{
    QList<int> pids;
    // An argument matches only when it equals the folder exactly, either in absolute form or as
    // the caller spelled it; a longer path that merely contains it does not count.
    const QByteArray needle = QFile::encodeName(QFileInfo(dir).absoluteFilePath());
    const QByteArray relative = QFile::encodeName(dir);
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        // Non-numeric entries of /proc are not processes, and the test itself is left out so that
        // only other processes are counted.
        if (!number || pid == ::getpid())
            continue;
        QFile cmdline("/proc/" + entry + "/cmdline");
        // A process that ended during the scan, or whose cmdline cannot be read, is passed over.
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // cmdline holds the arguments separated by NUL bytes, so splitting on NUL yields them one
        // by one.
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        if (arguments.contains(needle) || arguments.contains(relative))
            pids << pid;
    }
    return pids;
}

// Polls the condition every 10 ms until it holds or the time is used up, then checks once more, so
// a condition that turns true at the last moment still counts; with the default 5000 ms that is up
// to 500 polls plus the final one.
template <typename Condition> bool waitFor(Condition condition, int milliseconds = 5000)
{
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (condition())
            return true;
        QThread::msleep(10);
    }
    return condition();
}

// Gives the same bytes for the same seed. About one byte in five is a random letter, and the rest
// follow a run of 'a' to 'd' that changes every 11 bytes, so the data compresses but not to
// nothing. Without random hits, bytes 0 to 10 are 'a', bytes 11 to 21 are 'b', and byte 44 is 'a'
// again.
QByteArray noise(int size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(random() % 5 == 0 ? 'a' + random() % 26 : 'a' + (i / 11) % 4);
    return bytes;
}

// What treeOf records for one path; folders keep empty bytes and seconds 0, so for folders only
// their presence is compared, not their times.
struct Stamped {
    QByteArray bytes;
    qint64 seconds = 0;
    bool folder = false;
};

// Every file and folder below `root`: its bytes and modification time.
std::map<QString, Stamped> treeOf(const QString& root)
{
    std::map<QString, Stamped> tree;
    // Hidden and System bring dot files and special files into the walk, so nothing below root is
    // passed over.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        Stamped s;
        s.folder = info.isDir();
        if (!s.folder) {
            QFile f(path);
            // A file that cannot be read gets a marker rather than an empty array, so it is not
            // taken for an empty file such as empty.txt.
            s.bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
            struct stat st { };
            ::stat(QFile::encodeName(path).constData(), &st);
            s.seconds = st.st_mtim.tv_sec;
        }
        // Keys are paths relative to root with '/' separators, e.g. "data/maps/level1.map", so
        // trees under different roots compare key by key.
        tree[QDir(root).relativeFilePath(path)] = s;
    }
    return tree;
}

void expectSameTrees(const std::map<QString, Stamped>& got, const std::map<QString, Stamped>& expected)
{
    QStringList gotNames, expectedNames;
    for (const auto& [name, s] : got)
        gotNames << name + (s.folder ? "/" : "");
    for (const auto& [name, s] : expected)
        expectedNames << name + (s.folder ? "/" : "");
    // Names are compared first, with folders marked by a trailing '/'. ASSERT leaves this function
    // when they differ, so the at() calls below run only when every expected name exists in got.
    ASSERT_EQ(gotNames.join(" "), expectedNames.join(" "));
    for (const auto& [name, s] : expected) {
        // Compared with == rather than EXPECT_EQ so that a mismatch in a file of megabytes prints
        // only its name.
        EXPECT_TRUE(got.at(name).bytes == s.bytes) << name.toStdString() << ": other bytes";
        EXPECT_EQ(got.at(name).seconds, s.seconds) << name.toStdString();
    }
}

class MountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // fuseMissing is checked before each test; a skipped test still runs TearDown, which then
        // has nothing registered to undo.
        if (const QString missing = fuseMissing(); !missing.isEmpty())
            GTEST_SKIP() << "mount tests skipped: " << missing.toStdString();
        // Every archive, folder and copy the tests make lives in mTmp, which is removed with the
        // fixture.
        ASSERT_TRUE(mTmp.isValid());
    }

    // Whatever a test left mounted is unmounted, and its process gone.
    void TearDown() override
    {
        // Each folder registered by folder, mount or mountInForeground is checked, whether or not
        // a mount there succeeded.
        for (const QString& dir : mDirs) {
            if (isMounted(dir))
                RunProgram("fusermount3", {"-u", "-z", dir});
            EXPECT_FALSE(isMounted(dir)) << dir.toStdString();
        }
        for (QProcess* p : mForeground) {
            // Foreground servers are waited for only after the unmounts above, which lets them end
            // by themselves; one still running after 5 seconds is killed.
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(5000))
                p->kill();
            delete p;
        }
    }

    QString write(const std::vector<TestEntry>& entries, const QString& name = "archive.big")
    {
        const QString path = mTmp.filePath(name);
        // EXPECT rather than ASSERT, so the path is returned even when writing failed.
        EXPECT_TRUE(WriteBigArchive(path, entries));
        return path;
    }

    QString folder(const QString& name)
    {
        const QString path = mTmp.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        // Registered so that TearDown checks it for a mount left behind.
        mDirs << path;
        return path;
    }

    // Mounts in the background, as a user would; the tool returns once the
    // folder shows the archive.
    ProgramRun mount(const QString& archive, const QString& dir, const QStringList& options = {})
    {
        // Registered before the tool runs, so even a mount that failed partway is undone in
        // TearDown.
        mDirs << dir;
        const ProgramRun run = RunCli(QStringList{"mount"} + options + QStringList{archive, dir});
        if (run.code == 0) {
            // Checked at once, without waitFor, because the tool must not report success before
            // the mount is visible.
            EXPECT_TRUE(isMounted(dir)) << "mount returned before the folder was mounted";
        }
        return run;
    }

    // Mounts with -f in a process of the test's own, whose stderr it reads.
    QProcess* mountInForeground(const QString& archive, const QString& dir, const QStringList& options = {})
    {
        mDirs << dir;
        auto* process = new QProcess;
        // The fixture owns the process; TearDown waits for it and deletes it.
        mForeground << process;
        process->setProcessEnvironment(environment());
        process->start(QStringLiteral(PELKORA_CLI_PATH),
            QStringList{"mount", "-f"} + options + QStringList{archive, dir});
        // Stops waiting as soon as the process has exited, e.g. after a refusal, instead of using
        // the full 5 seconds; the next line then shows its stderr.
        EXPECT_TRUE(waitFor([&] { return isMounted(dir) || process->state() == QProcess::NotRunning; }));
        EXPECT_TRUE(isMounted(dir)) << process->readAllStandardError().toStdString();
        return process;
    }

    // umount through the tool: the folder is a plain empty folder again and
    // the process that served it has ended.
    void expectUnmountLeavesNothing(const QString& dir)
    {
        const ProgramRun run = RunCli({"umount", dir});
        EXPECT_EQ(run.code, 0) << run.errors.toStdString();
        // The umount verb must itself wait for the unmount, so this is checked without waiting;
        // only the serving process is given time to exit.
        EXPECT_FALSE(isMounted(dir));
        EXPECT_TRUE(waitFor([&] { return processesNaming(dir).isEmpty(); })) << "a process still serves it";
        // An empty folder shows that nothing of the archive remains behind the mount point.
        EXPECT_TRUE(QDir(dir).isEmpty());
    }

    QTemporaryDir mTmp;
    // Folders TearDown must see unmounted; a path may appear twice, since folder and mount both
    // add it.
    QStringList mDirs;
    // Processes started by mountInForeground, owned here until TearDown deletes them.
    QList<QProcess*> mForeground;
};

// A tree of folders, names outside ASCII, stored and compressed entries, one
// larger than the cache, an empty one, times before 1970, folders whose names
// differ in letter case, and the clashes extraction settles by ID.
std::vector<TestEntry> sampleEntries()
{
    // The messages the tests expect refer to these entries by index: entry 6 clashes with entry 1
    // by letter case, and entries 8 and 11 lie below entry 7's file "a". Timestamps span INT32_MIN
    // to INT32_MAX, and -86400 is one day before the epoch.
    return {
        {.name = "readme.txt", .data = "read me\n", .timestamp = 1000000000},
        {.name = "data\\maps\\level1.map", .data = noise(100000, 1), .compress = true, .timestamp = 1200000000},
        {.name = "data\\sounds\\water.wav", .data = noise(50000, 2), .timestamp = 86400},
        {.name = "donn\u00e9es\\caf\u00e9 cr\u00e8me.txt",
            .data = "needle-7781 in a cup\n",
            .compress = true,
            .timestamp = -86400},
        {.name = "big\\large.bin", .data = noise(3 << 20, 3), .compress = true, .timestamp = INT32_MAX},
        {.name = "empty.txt", .data = {}, .timestamp = INT32_MIN},
        {.name = "DATA\\MAPS\\LEVEL1.MAP", .data = "shadowed", .timestamp = 5},
        {.name = "a", .data = "a file", .timestamp = 6},
        {.name = "a\\b", .data = "below a file", .timestamp = 7},
        {.name = "data\\sounds\\wind.wav", .data = noise(70000, 4), .compress = true, .timestamp = 8},
        {.name = "Data\\extra.txt", .data = "another folder", .timestamp = 9},
        {.name = "A\\c", .data = "below a file in another case", .timestamp = 10},
    };
}

TEST_F(MountTest, CopiesFromTheMountMatchExtraction)
{
    const QString archive = write(sampleEntries());
    const QString dir = folder("mnt");
    // A cache of 1 MiB: the 3 MiB entry is decoded as it is read.
    const ProgramRun mounted = mount(archive, dir, {"--cache-size", "1"});
    ASSERT_EQ(mounted.code, 0) << mounted.errors.toStdString();
    // What is left out is said once, before the tool returns.
    EXPECT_EQ(mounted.errors.count("(entry 6): left out, entry 1 has the same name."), 1)
        << mounted.errors.toStdString();
    // "a\\b" and "A\\c" both fall under entry 7's file, so letter case does not keep "A" apart
    // from "a".
    EXPECT_EQ(mounted.errors.count("(entry 8): left out, entry 7 has its folder \"a\" as a file."), 1);
    EXPECT_EQ(mounted.errors.count("(entry 11): left out, entry 7 has its folder \"a\" as a file."), 1);

    const QString extracted = mTmp.filePath("extracted");
    const ProgramRun extract = RunCli({"extract", "-q", archive, extracted});
    ASSERT_EQ(extract.code, 1) << extract.errors.toStdString(); // the two clashes
    const std::map<QString, Stamped> expected = treeOf(extracted);
    // Fifteen paths: readme.txt, empty.txt, a, data with maps, sounds and their three files, Data
    // with extra.txt, big with large.bin, and the non-ASCII folder with its file; "Data" stays a
    // separate folder from "data".
    ASSERT_EQ(expected.size(), 15u);

    const QString copied = mTmp.filePath("copied");
    // cp -a keeps modification times, so the copy must match the extraction in both bytes and
    // seconds.
    const ProgramRun cp = RunProgram("cp", {"-a", dir, copied});
    ASSERT_EQ(cp.code, 0) << cp.errors.toStdString();
    expectSameTrees(treeOf(copied), expected);
    // The mount is also read directly, with no copy in between.
    expectSameTrees(treeOf(dir), expected);
    // The rsync check runs only where rsync is installed.
    if (!QStandardPaths::findExecutable("rsync").isEmpty()) {
        const ProgramRun rsync = RunProgram("rsync", {"-a", dir + "/", mTmp.filePath("rsynced")});
        ASSERT_EQ(rsync.code, 0) << rsync.errors.toStdString();
        expectSameTrees(treeOf(mTmp.filePath("rsynced")), expected);
    }

    // Only one file holds the needle, so grep must list exactly its path, with the non-ASCII names
    // intact.
    const ProgramRun grep = RunProgram("grep", {"-rl", "needle-7781", dir});
    EXPECT_EQ(grep.out, dir + "/donn\u00e9es/caf\u00e9 cr\u00e8me.txt\n");
    // Only large.bin, stamped INT32_MAX, is newer than this threshold; every other file's time is
    // at most 1200000000.
    const ProgramRun find = RunProgram("find", {dir, "-type", "f", "-newermt", "2010-01-01"});
    EXPECT_EQ(find.out, dir + "/big/large.bin\n");
    const ProgramRun ls = RunProgram("ls", {"-ln", "--time-style=+%s", dir + "/data/maps"});
    // -ln prints numeric owners, matched by \d+, and --time-style=+%s prints seconds, so the line
    // must show read-only mode, one link, size 100000 and time 1200000000 from entry 1, the entry
    // that wins the clash.
    EXPECT_TRUE(ls.out.contains(QRegularExpression("-r--r--r-- 1 \\d+ \\d+ 100000 1200000000 level1.map")))
        << ls.out.toStdString();
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(dir + "/data").constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 4u); // ".", its entry above, maps and sounds
    // Folders are read-only as well: read and search for everyone, write for no one.
    EXPECT_EQ(st.st_mode & 07777, 0555u);
    // The same archive mounted again gives every file the same inode.
    ASSERT_EQ(::stat(QFile::encodeName(dir + "/data/maps/level1.map").constData(), &st), 0);
    // Saved to compare after the remount below.
    const ino_t inode = st.st_ino;

    expectUnmountLeavesNothing(dir);
    // This time the mount has no --cache-size option.
    ASSERT_EQ(mount(archive, dir).code, 0);
    ASSERT_EQ(::stat(QFile::encodeName(dir + "/data/maps/level1.map").constData(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);
    expectUnmountLeavesNothing(dir);
}

// Bytes read at random offsets and lengths, by several threads at once, each
// through its own descriptor: stored, kept in the cache and decoded as read.
TEST_F(MountTest, RandomReadsByConcurrentReadersMatchTheEntries)
{
    // stored.bin is not compressed; cached.bin, at 600000 bytes, fits in the 1 MiB cache of
    // 1048576 bytes once decoded; streamed.bin, at 1500000 bytes, does not.
    const std::vector<TestEntry> entries = {
        {.name = "stored.bin", .data = noise(700000, 5)},
        {.name = "cached.bin", .data = noise(600000, 6), .compress = true},
        {.name = "streamed.bin", .data = noise(1500000, 7), .compress = true},
    };
    const QString dir = folder("mnt");
    ASSERT_EQ(mount(write(entries), dir, {"--cache-size", "1"}).code, 0);
    std::atomic<int> wrong{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 6; ++t) {
        readers.emplace_back([&, t] {
            // Thread t reads entry t % 3, so each entry has two readers: one from threads 0 to 2,
            // which try O_DIRECT, and one from threads 3 to 5, which do not.
            const TestEntry& e = entries[static_cast<std::size_t>(t) % entries.size()];
            // O_DIRECT takes every read to the file system at its own offset
            // rather than page by page.
            const QByteArray path = QFile::encodeName(dir + "/" + e.name);
            int fd = ::open(path.constData(), O_RDONLY | (t < 3 ? O_DIRECT : 0));
            // Where O_DIRECT is refused, the thread falls back to a plain open so the entry is
            // still read.
            if (fd < 0)
                fd = ::open(path.constData(), O_RDONLY);
            std::mt19937 random(static_cast<unsigned>(t));
            QByteArray buffer(100000, '\0');
            for (int i = 0; i < 150; ++i) {
                // Offsets run up to 99 bytes past the end, so some reads start beyond it and must
                // return nothing. For example, offset 700050 in stored.bin gives an empty expected
                // slice, since min clips the start of mid to 700000.
                const auto offset = static_cast<qsizetype>(random() % (e.data.size() + 100));
                // Lengths run from 1 to 100000, the size of the buffer.
                const auto size = static_cast<qsizetype>(1 + random() % buffer.size());
                const ssize_t got = ::pread(fd, buffer.data(), static_cast<std::size_t>(size), offset);
                // A short read near the end is correct as long as its bytes match what is left of
                // the entry, because mid clips the expected slice the same way.
                if (got < 0 || buffer.left(got) != e.data.mid(std::min(offset, e.data.size()), size))
                    ++wrong;
                ++reads;
            }
            ::close(fd);
        });
    }
    for (std::thread& t : readers)
        t.join();
    // Six threads times 150 reads each.
    EXPECT_EQ(reads, 900);
    EXPECT_EQ(wrong, 0);
    expectUnmountLeavesNothing(dir);
}

// Names that would lead outside a folder, that clash or that Windows keeps
// for devices are not shown; damaged entries are shown and fail with EIO;
// each is reported once, and nothing appears outside the mount.
TEST_F(MountTest, HostileArchiveShowsOnlyWhatIsSafe)
{
    const std::vector<TestEntry> entries = {
        {.name = "..\\escape.txt", .data = "out"},
        {.name = "\\absolute.txt", .data = "out"},
        {.name = "/rooted.txt", .data = "out"},
        {.name = "C:\\drive.txt", .data = "out"},
        {.name = "ok\\..\\..\\up.txt", .data = "out"},
        {.name = "con.txt", .data = "device"},
        {.name = "ctl\x01.txt", .data = "control"},
        {.name = "a", .data = "a file"},
        {.name = "a\\b", .data = "below a file"},
        {.name = "d\\x", .data = "in a folder"},
        {.name = "d", .data = "a file where a folder is"},
        {.name = "Dup", .data = "first"},
        {.name = "dup", .data = "second"},
        {.name = "broken.bin", .data = noise(9000, 8), .compress = true, .uncompressedSize = 9100},
        {.name = "cut.bin", .data = "stored", .uncompressedSize = 60},
        {.name = "fine.txt", .data = "fine"},
    };
    const QString archive = write(entries);
    const QString dir = folder("mnt");
    // The listing of the temporary folder before mounting, compared later to show that nothing was
    // created next to the mount.
    const QStringList around = QDir(mTmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Run in the foreground so that its stderr can be read once it exits.
    QProcess* server = mountInForeground(archive, dir);
    ASSERT_TRUE(isMounted(dir));

    const std::map<QString, Stamped> tree = treeOf(dir);
    QStringList names;
    for (const auto& [name, s] : tree)
        names << name + (s.folder ? "/" : "");
    // std::map sorts by QString order, so uppercase "Dup" comes first; "d" is a folder because
    // entry 9 made it one before entry 10's file of the same name.
    EXPECT_EQ(names.join(" "), "Dup a broken.bin cut.bin d/ d/x fine.txt");
    // None of these may exist inside the mount, neither under the raw name nor where its ".."
    // parts would lead.
    for (const char* refused : {"..\\escape.txt", "\\absolute.txt", "ok", "con.txt", "escape.txt", "up.txt"}) {
        struct stat st { };
        EXPECT_NE(::stat(QFile::encodeName(dir + "/" + refused).constData(), &st), 0) << refused;
    }
    EXPECT_EQ(QDir(mTmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), around);
    // The rooted name must not have produced a file at the system root.
    EXPECT_FALSE(QFileInfo::exists("/rooted.txt"));
    EXPECT_EQ(tree.at("fine.txt").bytes, QByteArray("fine"));

    for (const char* damaged : {"broken.bin", "cut.bin"}) {
        // Each damaged entry is read twice, to show that the failure repeats instead of occurring
        // once and then passing.
        for (int again = 0; again < 2; ++again) {
            const int fd = ::open(QFile::encodeName(dir + "/" + damaged).constData(), O_RDONLY);
            ASSERT_GE(fd, 0) << damaged;
            char buffer[20000];
            ssize_t got = 0;
            // Reads until read returns 0 or less; a damaged entry must end with -1, not with end
            // of file.
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0) { }
            EXPECT_EQ(got, -1) << damaged;
            EXPECT_EQ(errno, EIO) << damaged;
            ::close(fd);
        }
    }

    expectUnmountLeavesNothing(dir);
    // After the unmount the foreground server ends on its own, with code 0.
    ASSERT_TRUE(server->waitForFinished(5000));
    EXPECT_EQ(server->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server->exitCode(), 0);
    const QString errors = QString::fromUtf8(server->readAllStandardError());
    for (const char* line : {"(entry 0): left out, the name has a \"..\" component.",
             "(entry 1): left out, the name starts with a separator.",
             "(entry 3): left out, the name starts with a drive.",
             "(entry 5): left out, \"con.txt\" is a reserved device name.",
             "(entry 8): left out, entry 7 has its folder \"a\" as a file.",
             "(entry 10): left out, entry 9 (\"d\\x\") has it as a folder.",
             "(entry 12): left out, entry 11 has the same name.",
             "\"broken.bin\" (entry 13): damaged, its data decodes to 9000 bytes, its record states 9100; reading it "
             "fails.",
             "\"cut.bin\" (entry 14): damaged, its stored size 6 differs from its record's 60; reading it fails."}) {
        EXPECT_EQ(errors.count(line), 1) << line << "\n" << errors.toStdString();
    }
    // Ten entries are left out: 0 to 6, 8, 10 and 12; seven of them are also checked word for word
    // above.
    EXPECT_EQ(errors.count("left out"), 10) << errors.toStdString();
    // Every report line starts with the tool's name: the ten left out plus the two damaged entries
    // make twelve.
    EXPECT_EQ(errors.count("pelkora-cli: "), 12) << errors.toStdString();
}

// A signal ends the foreground server as it ends any verb, but only after
// the folder is unmounted.
TEST_F(MountTest, SignalUnmountsBeforeTheServerEnds)
{
    const QString dir = folder("mnt");
    QProcess* server = mountInForeground(write({{.name = "f", .data = "x"}}), dir);
    ASSERT_TRUE(isMounted(dir));
    ::kill(static_cast<pid_t>(server->processId()), SIGTERM);
    ASSERT_TRUE(server->waitForFinished(5000));
    EXPECT_EQ(server->exitStatus(), QProcess::CrashExit); // ended by SIGTERM
    // Checked right after the exit, without waiting, because the folder must be unmounted before
    // the process ends.
    EXPECT_FALSE(isMounted(dir));
    EXPECT_TRUE(QDir(dir).isEmpty());
}

TEST_F(MountTest, RefusalsAreClearAndExitTwo)
{
    const QString archive = write({{.name = "f", .data = "x"}});
    const QString dir = folder("mnt");
    const QString other = folder("other");
    // Keeps a mount in place so the cases below can meet both an occupied folder and an archive
    // that is already mounted.
    ASSERT_EQ(mount(archive, dir).code, 0);
    const QString notArchive = mTmp.filePath("notes.txt");
    QFile notes(notArchive);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not an archive");
    notes.close();
    const QString secondArchive = write({{.name = "g", .data = "y"}}, "second.big");

    struct Case {
        QStringList arguments;
        int code;
        QString message;
    };
    // Each case must exit 2 with a message starting "pelkora-cli: ". For the two unreadable
    // archives only the path followed by ": " is matched, and "mounted already at" must name the
    // first mount by its canonical path.
    const Case cases[] = {
        {{"mount", secondArchive, dir}, 2, "something is mounted there already (fuse.pelkora); unmount it first."},
        {{"mount", archive, other}, 2, "mounted already at " + QFileInfo(dir).canonicalFilePath()},
        {{"mount", archive, mTmp.filePath("missing")}, 2, "No such file or directory."},
        {{"mount", archive, notArchive}, 2, "the mount point is not a folder."},
        {{"mount", notArchive, other}, 2, notArchive + ": "},
        {{"mount", mTmp.filePath("missing.big"), other}, 2, "missing.big: "},
        {{"umount", other}, 2, "no archive is mounted there."},
        {{"umount", mTmp.filePath("missing")}, 2, "no archive is mounted there."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(" ").toStdString());
        const ProgramRun run = RunCli(c.arguments);
        EXPECT_EQ(run.code, c.code);
        EXPECT_TRUE(run.errors.startsWith("pelkora-cli: ")) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(c.message)) << run.errors.toStdString();
        // No refused case may leave "other" mounted; this is checked after each one.
        EXPECT_FALSE(isMounted(other));
    }
    // The first mount is untouched by the refused ones.
    EXPECT_EQ(treeOf(dir).size(), 1u);
    expectUnmountLeavesNothing(dir);
}

// Without the kernel's device (here: a mount namespace whose /dev lacks it)
// the tool says so and mounts nothing.
TEST_F(MountTest, NoFuseDeviceIsAClearError)
{
    // Probes whether this process may create a mount namespace; without that right the test cannot
    // hide /dev/fuse.
    if (RunProgram("unshare", {"-m", "true"}).code != 0)
        GTEST_SKIP() << "unshare -m is not allowed here";
    const QString dir = folder("mnt");
    // Inside a private mount namespace an empty tmpfs covers /dev, so /dev/fuse is missing only
    // for the tool. sh gets the tool's path as $0 and the archive and folder as $1 and $2, and
    // exec replaces the shell so that the exit code is the tool's.
    const ProgramRun run = RunProgram("unshare",
        {"-m", "--propagation", "private", "sh", "-c", "mount -t tmpfs none /dev && exec \"$0\" mount \"$1\" \"$2\"",
            QStringLiteral(PELKORA_CLI_PATH), write({{.name = "f", .data = "x"}}), dir});
    EXPECT_EQ(run.code, 2) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("no FUSE device: /dev/fuse: No such file or directory"))
        << run.errors.toStdString();
    // Checked in the test's own namespace, which private propagation keeps apart from the tmpfs
    // over /dev.
    EXPECT_FALSE(isMounted(dir));
}

} // namespace
