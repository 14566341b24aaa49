// mount and umount: an archive as a read-only folder through FUSE. The file
// system's work (the tree, reading and decoding) is MountedArchive's; this
// file only answers the kernel's requests with it.

#define FUSE_USE_VERSION 312

#include "app/MountedArchive.h"
#include "app/QtText.h"
#include "cli/ArchiveEntries.h"
#include "cli/Commands.h"
#include "cli/MountTable.h"

#include <QFile>
#include <QFileInfo>

#include <fuse_lowlevel.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

extern char** environ;

namespace pelkora::cli {
namespace {

// The archive never changes while mounted (a rewritten one is a new file):
// the kernel may keep names and attributes as long as it likes.
constexpr double kCacheSeconds = 86400.0;

struct Mounted {
    MountedArchive* archive = nullptr;
    uid_t uid = 0;
    gid_t gid = 0;
    std::uint64_t archiveBytes = 0;
};

Mounted& mountedOf(fuse_req_t req)
{
    return *static_cast<Mounted*>(fuse_req_userdata(req));
}

struct stat attributesOf(const Mounted& mounted, std::uint64_t inode, const ArchiveTree::Node& node)
{
    struct stat st { };
    st.st_ino = inode;
    st.st_mode = node.folder ? (S_IFDIR | 0555) : (S_IFREG | 0444);
    st.st_nlink = node.folder ? 2 + node.subfolders : 1;
    st.st_uid = mounted.uid;
    st.st_gid = mounted.gid;
    st.st_size = static_cast<off_t>(node.size);
    st.st_blksize = 4096;
    st.st_blocks = static_cast<blkcnt_t>((node.size + 511) / 512);
    st.st_mtim.tv_sec = static_cast<time_t>(node.modified);
    st.st_atim = st.st_mtim;
    st.st_ctim = st.st_mtim;
    return st;
}

fuse_entry_param entryOf(const Mounted& mounted, std::uint64_t inode, const ArchiveTree::Node& node)
{
    fuse_entry_param e{};
    e.ino = inode;
    e.attr = attributesOf(mounted, inode, node);
    e.attr_timeout = kCacheSeconds;
    e.entry_timeout = kCacheSeconds;
    return e;
}

void onLookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    const Mounted& mounted = mountedOf(req);
    const ArchiveTree& tree = mounted.archive->Tree();
    const std::uint64_t inode = tree.Lookup(parent, name);
    if (inode == 0) {
        // A name that is not there stays so: inode 0 lets the kernel keep
        // the answer.
        fuse_entry_param none{};
        none.entry_timeout = kCacheSeconds;
        fuse_reply_entry(req, &none);
        return;
    }
    const fuse_entry_param e = entryOf(mounted, inode, *tree.Find(inode));
    fuse_reply_entry(req, &e);
}

void onGetattr(fuse_req_t req, fuse_ino_t inode, fuse_file_info*)
{
    const Mounted& mounted = mountedOf(req);
    const ArchiveTree::Node* node = mounted.archive->Tree().Find(inode);
    if (!node) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    const struct stat st = attributesOf(mounted, inode, *node);
    fuse_reply_attr(req, &st, kCacheSeconds);
}

void onOpendir(fuse_req_t req, fuse_ino_t inode, fuse_file_info* fi)
{
    const ArchiveTree::Node* node = mountedOf(req).archive->Tree().Find(inode);
    if (!node) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    if (!node->folder) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    fi->cache_readdir = 1;
    fi->keep_cache = 1;
    fuse_reply_open(req, fi);
}

// A listing from `offset` on: "." and ".." first, then the children by name;
// each entry's offset is the place of the one after it.
void listFolder(fuse_req_t req, fuse_ino_t inode, std::size_t size, off_t offset, bool plus)
{
    const Mounted& mounted = mountedOf(req);
    const ArchiveTree& tree = mounted.archive->Tree();
    const ArchiveTree::Node* folder = tree.Find(inode);
    if (!folder || !folder->folder) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    std::string buffer(size, '\0');
    std::size_t used = 0;
    const std::size_t count = 2 + folder->childCount;
    for (auto place = static_cast<std::size_t>(std::max<off_t>(offset, 0)); place < count; ++place) {
        const std::uint64_t child = place == 0 ? inode : place == 1 ? folder->parent : tree.Child(*folder, place - 2);
        const ArchiveTree::Node& node = *tree.Find(child);
        const std::string name = place == 0 ? "." : place == 1 ? ".." : std::string(tree.NameOf(node));
        const auto next = static_cast<off_t>(place + 1);
        std::size_t needed = 0;
        if (plus) {
            fuse_entry_param e = entryOf(mounted, child, node);
            if (place < 2)
                e.ino = 0; // no lookup is counted for these two
            needed = fuse_add_direntry_plus(req, buffer.data() + used, size - used, name.c_str(), &e, next);
        } else {
            const struct stat st = attributesOf(mounted, child, node);
            needed = fuse_add_direntry(req, buffer.data() + used, size - used, name.c_str(), &st, next);
        }
        if (needed > size - used)
            break;
        used += needed;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void onReaddir(fuse_req_t req, fuse_ino_t inode, std::size_t size, off_t offset, fuse_file_info*)
{
    listFolder(req, inode, size, offset, false);
}

void onReaddirplus(fuse_req_t req, fuse_ino_t inode, std::size_t size, off_t offset, fuse_file_info*)
{
    listFolder(req, inode, size, offset, true);
}

void onOpen(fuse_req_t req, fuse_ino_t inode, fuse_file_info* fi)
{
    const Mounted& mounted = mountedOf(req);
    const ArchiveTree::Node* node = mounted.archive->Tree().Find(inode);
    if (!node) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    if (node->folder) {
        fuse_reply_err(req, EISDIR);
        return;
    }
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(req, EROFS);
        return;
    }
    fi->keep_cache = 1;
    fi->fh = reinterpret_cast<std::uint64_t>(mounted.archive->Open(*node).release());
    fuse_reply_open(req, fi);
}

void onRead(fuse_req_t req, fuse_ino_t inode, std::size_t size, off_t offset, fuse_file_info* fi)
{
    const Mounted& mounted = mountedOf(req);
    const ArchiveTree::Node* node = mounted.archive->Tree().Find(inode);
    if (!node || node->folder || offset < 0) {
        fuse_reply_err(req, node ? EINVAL : ENOENT);
        return;
    }
    thread_local std::string buffer;
    buffer.resize(size);
    const std::int64_t got = mounted.archive->Read(*node, reinterpret_cast<MountedArchive::OpenFile*>(fi->fh),
        static_cast<std::uint64_t>(offset), buffer.data(), size);
    if (got < 0)
        fuse_reply_err(req, static_cast<int>(-got));
    else
        fuse_reply_buf(req, buffer.data(), static_cast<std::size_t>(got));
}

void onRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* fi)
{
    MountedArchive::OpenFilePtr(reinterpret_cast<MountedArchive::OpenFile*>(fi->fh));
    fuse_reply_err(req, 0);
}

void onStatfs(fuse_req_t req, fuse_ino_t)
{
    const Mounted& mounted = mountedOf(req);
    struct statvfs st { };
    st.f_bsize = 4096;
    st.f_frsize = 4096;
    st.f_blocks = (mounted.archiveBytes + 4095) / 4096;
    st.f_files = 1 + mounted.archive->Tree().FileCount() + mounted.archive->Tree().FolderCount();
    st.f_namemax = ArchiveTree::kLongestName;
    fuse_reply_statfs(req, &st);
}

fuse_lowlevel_ops operations()
{
    fuse_lowlevel_ops ops{};
    ops.lookup = onLookup;
    ops.getattr = onGetattr;
    ops.opendir = onOpendir;
    ops.readdir = onReaddir;
    ops.readdirplus = onReaddirplus;
    ops.open = onOpen;
    ops.read = onRead;
    ops.release = onRelease;
    ops.statfs = onStatfs;
    return ops;
}

// A value of a -o option as libfuse reads it: "," and "\" escaped.
std::string optionValue(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == ',' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Why nothing can be mounted at `point`, or empty.
QString mountPointProblem(const QString& point)
{
    struct stat st { };
    if (::stat(QFile::encodeName(point).constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno)) + u'.';
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("the mount point is not a folder.");
    const std::string path = MountPointPath(QFile::encodeName(point).toStdString());
    if (const auto table = ReadMountTable()) {
        for (const MountRecord& m : *table) {
            if (m.point == path)
                return QStringLiteral("something is mounted there already (%1); unmount it first.")
                    .arg(ToQString(m.type));
        }
    }
    return {};
}

// Where the archive at `canonical` is mounted already, or empty.
QString mountedAt(const std::string& canonical)
{
    if (const auto table = ReadMountTable()) {
        for (const MountRecord& m : *table) {
            if (m.type == kMountType && m.source == canonical)
                return ToQString(m.point);
        }
    }
    return {};
}

// A FUSE file system needs the kernel's device.
QString fuseDeviceProblem()
{
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    // libfuse opens the device itself before it hands mount(2) to
    // fusermount3, so a device this user may not open ends it as surely.
    if (errno == EACCES || errno == EPERM)
        return QStringLiteral(
            "the FUSE device /dev/fuse cannot be opened: %1 (it is usually open to every user, "
            "mode 0666; here only its owner may open it).")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return QStringLiteral(
        "no FUSE device: /dev/fuse: %1 (load the fuse module; a container needs the device "
        "passed in).")
        .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

// libfuse's handlers end the session on SIGHUP, SIGINT and SIGTERM, but only
// replace a signal's default action: the tool's own handlers step aside.
void handSignalsToFuse(fuse_session* session)
{
    for (const int signalNumber : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) {
        struct sigaction old { };
        if (sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            std::signal(signalNumber, SIG_DFL);
    }
    fuse_set_signal_handlers(session);
}

} // namespace

int MountCommand(const CliOptions& options)
{
    CliOutput out(options.quiet);
    if (const QString problem = mountPointProblem(options.mountPoint); !problem.isEmpty()) {
        out.Error(options.mountPoint, problem);
        return ExitArchiveFailed;
    }
    if (const QString problem = fuseDeviceProblem(); !problem.isEmpty()) {
        out.Error(options.mountPoint, problem);
        return ExitArchiveFailed;
    }
    cBig big;
    if (!OpenArchive(big, options.archive, out))
        return ExitArchiveFailed;
    const QFileInfo archiveInfo(options.archive);
    const std::string canonical = QFile::encodeName(archiveInfo.canonicalFilePath()).toStdString();
    if (const QString where = mountedAt(canonical); !where.isEmpty()) {
        out.Error(options.archive, QStringLiteral("mounted already at %1; unmount it first.").arg(where));
        return ExitArchiveFailed;
    }

    // Entries left out or damaged are reported on stderr while it is the
    // terminal's; once in the background, to the system log.
    std::mutex logLock;
    bool toSystemLog = false;
    const auto log = [&](const std::string& line) {
        const std::lock_guard lock(logLock);
        if (toSystemLog)
            syslog(LOG_WARNING, "%s: %s", canonical.c_str(), line.c_str());
        else
            out.Error(options.archive, ToQString(line));
    };
    // Decoded entries of a few MiB come and go from many threads; with the C
    // library's moving threshold they end up in its heaps, which keep what
    // they once held, some 20 MB past the cache's bound. From 1 MiB up each
    // is mapped on its own and given back when dropped.
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    MountedArchive archive(big.Directory(), static_cast<std::uint64_t>(options.cacheMegabytes) << 20,
        archiveInfo.lastModified().toSecsSinceEpoch(), log);
    Mounted mounted;
    mounted.archive = &archive;
    mounted.uid = ::getuid();
    mounted.gid = ::getgid();
    mounted.archiveBytes = static_cast<std::uint64_t>(big.Directory()->FileSize());

    const std::string mountOptions =
        "ro,default_permissions,subtype=" + std::string(kMountSubtype) + ",fsname=" + optionValue(canonical);
    std::vector<std::string> arguments = {"pelkora-cli", "-o", mountOptions};
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    const fuse_lowlevel_ops ops = operations();
    fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, &mounted);
    if (!session) {
        out.Error(options.mountPoint, QStringLiteral("the file system could not be set up."));
        return ExitArchiveFailed;
    }
    handSignalsToFuse(session);
    const QByteArray point = QFile::encodeName(options.mountPoint);
    if (fuse_session_mount(session, point.constData()) != 0) {
        out.Error(options.mountPoint, QStringLiteral("cannot mount the archive there (see the line above)."));
        fuse_remove_signal_handlers(session);
        fuse_session_destroy(session);
        return ExitArchiveFailed;
    }
    // The tool returns once the folder shows the archive; the file system
    // goes on being served in the background unless -f.
    if (!options.foreground) {
        std::fflush(stdout);
        std::fflush(stderr);
        openlog("pelkora-cli", LOG_PID, LOG_USER);
        toSystemLog = true;
    }
    if (fuse_daemonize(options.foreground ? 1 : 0) != 0) {
        fuse_session_unmount(session);
        fuse_remove_signal_handlers(session);
        fuse_session_destroy(session);
        return ExitArchiveFailed;
    }
    fuse_loop_config* loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_clone_fd(loop, 0);
    const int ended = fuse_session_loop_mt(session, loop);
    fuse_loop_cfg_destroy(loop);
    fuse_session_unmount(session);
    fuse_remove_signal_handlers(session);
    fuse_session_destroy(session);
    // A signal ended the file system: the program ends by it too, as any
    // other verb does, now that the folder is unmounted.
    if (ended > 0) {
        std::signal(ended, SIG_DFL);
        std::raise(ended);
    }
    return ended == 0 ? ExitOk : ExitArchiveFailed;
}

int UmountCommand(const CliOptions& options)
{
    CliOutput out(options.quiet);
    const std::string path = MountPointPath(QFile::encodeName(options.mountPoint).toStdString());
    const auto table = ReadMountTable();
    bool ours = false;
    if (table) {
        for (const MountRecord& m : *table)
            ours = ours || (m.point == path && m.type == kMountType);
    }
    if (!ours) {
        out.Error(options.mountPoint, QStringLiteral("no archive is mounted there."));
        return ExitArchiveFailed;
    }
    // fusermount3 unmounts for the user who mounted, root or not.
    std::string program = "fusermount3";
    std::string unmount = "-u";
    std::string target = path;
    char* argv[] = {program.data(), unmount.data(), target.data(), nullptr};
    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); error != 0) {
        out.Error(options.mountPoint,
            QStringLiteral("fusermount3 cannot be run: %1 (it comes with fuse3).")
                .arg(QString::fromLocal8Bit(std::strerror(error))));
        return ExitArchiveFailed;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return ExitOk;
    out.Error(options.mountPoint, QStringLiteral("fusermount3 could not unmount it (see the line above)."));
    return ExitArchiveFailed;
}

} // namespace pelkora::cli
