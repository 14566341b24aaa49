#include "support/ConfinedWrite.h"

#include "support/FileTime.h"
#include "support/Interruption.h"
#include "support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pelkora {
namespace {

class Fd {
public:
    explicit Fd(int fd = -1)
        : mFd(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept
        : mFd(std::exchange(other.mFd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            mFd = other.mFd;
            other.mFd = -1;
        }
        return *this;
    }
    int get() const { return mFd; }
    int release()
    {
        const int fd = mFd;
        mFd = -1;
        return fd;
    }
    bool valid() const { return mFd >= 0; }
    void reset()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
    }
    // Closes and reports a failure of close itself (delayed write errors).
    bool close()
    {
        const int fd = mFd;
        mFd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int mFd;
};

ConfinedResult failed(ConfinedError error, int systemError = errno)
{
    return {error, {}, systemError};
}

// Opens (making it when missing) the folder `name` inside `parent`, refusing
// a link. The caller names the path in a failure.
ConfinedResult openFolder(int parent, const std::string& name, Fd& out)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::openat(parent, name.c_str(), flags);
        if (fd >= 0) {
            out = Fd(fd);
            return {};
        }
        const int error = errno;
        struct stat st { };
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                return failed(ConfinedError::FolderIsLink, 0);
            if (!S_ISDIR(st.st_mode))
                return failed(ConfinedError::FolderNotMade, EEXIST);
            // Missing a moment ago and a folder now: another writer (another
            // thread of this extraction) made it in between. Open it again.
            if (error == ENOENT)
                continue;
            return failed(ConfinedError::FolderNotMade, error);
        }
        if (errno != ENOENT)
            return failed(ConfinedError::FolderNotMade, error);
        if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
            return failed(ConfinedError::FolderNotMade);
    }
    return failed(ConfinedError::FolderNotMade);
}

// Looks at what holds `name` in `folder` now. A missing name is fine (a new
// file); an existing one must be a regular file that may be written, and
// `mode` gets its permission bits (only those: extraction never sets setuid,
// setgid or sticky).
ConfinedResult checkTarget(int folder, const std::string& name, bool& exists, mode_t& mode)
{
    struct stat st { };
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return failed(ConfinedError::CannotCreate);
        exists = false;
        mode = 0666; // less the umask, at creation
        return {};
    }
    exists = true;
    if (S_ISLNK(st.st_mode))
        return failed(ConfinedError::TargetIsLink, 0);
    if (!S_ISREG(st.st_mode))
        return failed(ConfinedError::TargetIsNotFile, 0);
    // The owner's write bit stands for "read-only"; it is looked at besides
    // the access test because that one says yes to root.
    if ((st.st_mode & S_IWUSR) == 0)
        return failed(ConfinedError::TargetReadOnly, 0);
    if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0)
        return failed(errno == EROFS ? ConfinedError::ReadOnlyFileSystem : ConfinedError::TargetReadOnly, 0);
    mode = st.st_mode & 0777;
    return {};
}

// Makes a temporary file of our own in `folder`, with a short name so that a
// long target name still fits. Names need not be secret: a name someone else
// took (a file or a link) is never opened, only skipped.
Fd makeTemporary(int folder, mode_t mode, std::uint32_t& nextName, std::string& temp)
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".pelkora-%08x.tmp", static_cast<unsigned>(nextName++));
        temp = name;
        Fd file(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file.valid() || errno != EEXIST)
            return file;
    }
    return Fd();
}

// Runs the producer, stamps the time and closes; the caller removes the file
// when this fails.
ConfinedResult fillAndClose(Fd& file, const ContentProducer& produce, std::int64_t modifiedUtc)
{
    ConfinedError error = ConfinedError::None;
    errno = 0;
    switch (produce(file.get())) {
    case ContentStatus::Complete:
        if (!StampModified(file.get(), modifiedUtc))
            error = ConfinedError::CannotStamp;
        break;
    case ContentStatus::WriteFailed:
        error = ConfinedError::CannotWrite;
        break;
    case ContentStatus::Failed:
        error = ConfinedError::ContentFailed;
        break;
    }
    const int systemError = error == ConfinedError::ContentFailed ? 0 : errno;
    if (error != ConfinedError::None) {
        file.reset();
        return failed(error, systemError);
    }
    if (!file.close())
        return failed(ConfinedError::CannotWrite);
    if (InterruptionRequested())
        return failed(ConfinedError::Interrupted, 0);
    return {};
}

// Gives the complete temporary file the existing target's permission bits
// (the umask may have narrowed them), opened anew with a link refused.
bool takeMode(int folder, const std::string& temp, mode_t mode)
{
    const Fd file(::openat(folder, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return file.valid() && ::fchmod(file.get(), mode) == 0;
}

// Renames the complete temporary file to `name`. A new file never replaces
// anything: what took the name meanwhile, or held it from the start, gets
// the checks an existing file needs before it is replaced; a name that is a
// link or a folder is refused.
ConfinedResult moveIntoPlace(int folder, const std::string& temp, const std::string& name)
{
    if (::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    // EEXIST: the name is taken. EINVAL: the file system cannot refuse to
    // replace; check by hand as below.
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS)
        return failed(ConfinedError::CannotCreate);
    bool exists = false;
    mode_t mode = 0;
    if (ConfinedResult r = checkTarget(folder, name, exists, mode); !r.ok())
        return r;
    if (exists && !takeMode(folder, temp, mode))
        return failed(ConfinedError::CannotReplace);
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0)
        return failed(ConfinedError::CannotReplace);
    return {};
}

// Most targets are new: the name is looked at only when the rename finds it
// taken, or when the temporary file cannot be made, so that the answer says
// why (a read-only target or file system rather than "cannot create").
ConfinedResult writeFile(int folder, const std::string& name, const ContentProducer& produce, std::int64_t modifiedUtc,
    std::uint32_t& nextName)
{
    // From here until the temporary file is renamed or removed, the signals
    // that end the program wait.
    const InterruptionDeferral deferral;
    if (InterruptionRequested())
        return failed(ConfinedError::Interrupted, 0);
    std::string temp;
    Fd file = makeTemporary(folder, 0666, nextName, temp);
    if (!file.valid()) {
        const int error = errno;
        bool exists = false;
        mode_t mode = 0;
        if (ConfinedResult r = checkTarget(folder, name, exists, mode); !r.ok())
            return r;
        return failed(ConfinedError::CannotCreate, error);
    }
    ConfinedResult r = fillAndClose(file, produce, modifiedUtc);
    if (r.ok())
        r = moveIntoPlace(folder, temp, name);
    if (!r.ok())
        ::unlinkat(folder, temp.c_str(), 0);
    return r;
}

// The length of `path` made absolute, as the system counts it against
// PATH_MAX.
std::size_t absoluteLength(const std::string& path)
{
    std::error_code error;
    std::string absolute = std::filesystem::absolute(path, error).lexically_normal().string();
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    return absolute.size();
}

std::size_t heldFolderLimit()
{
    // Half the descriptors the process may open, leaving room for the rest
    // of the program; never fewer than a few.
    struct rlimit limit { };
    rlim_t open = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        open = limit.rlim_cur;
    return static_cast<std::size_t>(std::clamp<rlim_t>(open / 2, 16, 8192));
}

} // namespace

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

ConfinedWriter::ConfinedWriter(std::string root, std::size_t writers)
    : mRoot(std::move(root))
    , mRootPath(mRoot.empty() ? std::string(".") : mRoot)
    , mRootBytes(absoluteLength(mRootPath))
    , mMaxHeld(std::max<std::size_t>(heldFolderLimit() / std::max<std::size_t>(writers, 1), 8))
    , mNextName(std::random_device()())
{
}

ConfinedWriter::~ConfinedWriter()
{
    releaseAll();
}

void ConfinedWriter::releaseHeld()
{
    for (std::size_t node = 1; node < mHeldFds.size(); ++node)
        ::close(mHeldFds[node]);
    mHeldFds.resize(std::min<std::size_t>(mHeldFds.size(), 1));
    mHeldNodes.clear();
    mLastFolder = -1;
}

void ConfinedWriter::releaseAll()
{
    releaseHeld();
    mHeldFds.clear();
    if (mRootFd >= 0)
        ::close(mRootFd);
    mRootFd = -1;
}

ConfinedResult ConfinedWriter::openRoot()
{
    if (mRootFd >= 0)
        return {};
    mRootFd = ::open(mRootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mRootFd < 0) {
        MakeDirs(mRootPath);
        mRootFd = ::open(mRootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (mRootFd < 0) {
            ConfinedResult r = failed(ConfinedError::RootUnusable);
            r.path = mRootPath;
            return r;
        }
    }
    mHeldFds.assign(1, mRootFd);
    return {};
}

std::string ConfinedWriter::spelled(const std::vector<std::string>& folders, std::size_t count,
    const std::string& last) const
{
    std::string path = mRootPath;
    const auto append = [&](const std::string& component) {
        if (path.empty() || path.back() != '/')
            path += '/';
        path += component;
    };
    for (std::size_t d = 0; d < count; ++d)
        append(folders[d]);
    if (!last.empty())
        append(last);
    return path;
}

ConfinedResult ConfinedWriter::checkLength(const std::vector<std::string>& folders, const std::string& fileName) const
{
    // Counted before any folder is made, so that a name the file system
    // cannot take leaves nothing behind.
    std::size_t bytes = mRootBytes;
    bool fits = true;
    const auto count = [&](const std::string& component) {
        const std::size_t length = component.size();
        fits = fits && length <= NAME_MAX;
        bytes += 1 + length;
    };
    for (const std::string& folder : folders)
        count(folder);
    count(fileName);
    if (!fits || bytes >= PATH_MAX)
        return {ConfinedError::PathTooLong, spelled(folders, folders.size(), fileName), ENAMETOOLONG};
    return {};
}

ConfinedResult ConfinedWriter::openFolders(const std::vector<std::string>& folders, int& folderFd, int& unheldFd,
    bool& usedHeld)
{
    // Most files go to the folder of the file before.
    if (mLastFolder >= 0 && folders == mLastFolders) {
        folderFd = mHeldFds[static_cast<std::size_t>(mLastFolder)];
        usedHeld = true;
        return {};
    }
    if (mHeldFds.size() >= mMaxHeld)
        releaseHeld();

    // Down from the root through held folders while there are some, then
    // opening (and holding, while there is room) the rest. Past the limit a
    // folder is held only until the next one below it is open.
    int node = 0;
    int current = mRootFd;
    Fd unheld;
    std::string key;
    for (std::size_t d = 0; d < folders.size(); ++d) {
        key.assign(reinterpret_cast<const char*>(&node), sizeof node).append(folders[d]);
        if (!unheld.valid()) {
            if (const auto it = mHeldNodes.find(key); it != mHeldNodes.end()) {
                node = it->second;
                current = mHeldFds[static_cast<std::size_t>(node)];
                usedHeld = true;
                continue;
            }
        }
        Fd inner;
        if (ConfinedResult r = openFolder(current, folders[d], inner); !r.ok()) {
            r.path = spelled(folders, d + 1);
            return r;
        }
        if (!unheld.valid() && mHeldFds.size() < mMaxHeld) {
            const int child = static_cast<int>(mHeldFds.size());
            mHeldFds.push_back(inner.release());
            mHeldNodes.emplace(key, child);
            node = child;
            current = mHeldFds.back();
        } else {
            unheld = std::move(inner); // closes the one above, no longer needed
            current = unheld.get();
        }
    }
    folderFd = current;
    if (unheld.valid()) {
        unheldFd = unheld.release();
        mLastFolder = -1;
    } else {
        mLastFolders = folders;
        mLastFolder = folders.empty() ? -1 : node; // the root is not among the held ones
    }
    return {};
}

ConfinedResult ConfinedWriter::write(const std::vector<std::string>& folders, const std::string& fileName,
    std::string_view data, std::int64_t modifiedUtc)
{
    return write(
        folders, fileName,
        [data](int fd) {
            return WriteAll(fd, data.data(), data.size()) ? ContentStatus::Complete : ContentStatus::WriteFailed;
        },
        modifiedUtc);
}

ConfinedResult ConfinedWriter::write(const std::vector<std::string>& folders, const std::string& fileName,
    const ContentProducer& produce, std::int64_t modifiedUtc)
{
    if (ConfinedResult r = checkLength(folders, fileName); !r.ok())
        return r;
    bool usedHeld = false;
    ConfinedResult r = writeOnce(folders, fileName, produce, modifiedUtc, usedHeld);
    // A held folder that was removed meanwhile (by the user, between two
    // files) cannot take a file; walking from the root again makes it anew,
    // as writing that file alone would have. The producer may be run again
    // and starts over.
    if (!r.ok() && usedHeld && r.systemError == ENOENT) {
        releaseAll();
        usedHeld = false;
        r = writeOnce(folders, fileName, produce, modifiedUtc, usedHeld);
    }
    return r;
}

ConfinedResult ConfinedWriter::writeOnce(const std::vector<std::string>& folders, const std::string& fileName,
    const ContentProducer& produce, std::int64_t modifiedUtc, bool& usedHeld)
{
    usedHeld = mRootFd >= 0;
    if (ConfinedResult r = openRoot(); !r.ok())
        return r;
    int folder = -1;
    int unheldFd = -1;
    if (ConfinedResult r = openFolders(folders, folder, unheldFd, usedHeld); !r.ok())
        return r;
    const Fd unheld(unheldFd);

    ConfinedResult r = writeFile(folder, fileName, produce, modifiedUtc, mNextName);
    if (!r.ok())
        r.path = spelled(folders, folders.size(), fileName); // spelled out only for the message
    return r;
}

} // namespace pelkora
