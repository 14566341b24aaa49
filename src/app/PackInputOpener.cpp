/*
 * Reopens collected inputs for packing and checks each against the type, device and inode recorded
 * when it was collected. folder walks up from a folder to the nearest one still held open, then
 * opens each folder below it relative to its parent and checks it. file opens an input inside the
 * folder that folder gives, or by its whole path for a FILE argument, and checks it both before
 * and after opening. Any mismatch is reported as the name having been replaced.
 */
#include "app/PackInputOpener.h"

#include "app/QtText.h"

#include "archive/BigRuntimeError.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace pelkora {
namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString replaced()
{
    return QStringLiteral("refused, it was replaced (by a link, a file or a folder) after the inputs were collected.");
}

bool sameFolder(const struct stat& st, const PackFolder& folder)
{
    return S_ISDIR(st.st_mode) && st.st_dev == folder.device && st.st_ino == folder.inode;
}

bool sameFile(const struct stat& st, const PackInput& input)
{
    return S_ISREG(st.st_mode) && st.st_dev == input.device && st.st_ino == input.inode;
}

// With O_NOFOLLOW a link gives ELOOP, with O_DIRECTORY a file ENOTDIR: both
// mean that something else holds the name now.
bool replacedBy(int error)
{
    return error == ELOOP || error == ENOTDIR;
}

[[noreturn]] void refuse(const PackInput& input, const QString& reason)
{
    throw BigRuntimeError(failure::NoInput, "Write", ToUtf8(QStringLiteral("%1: %2").arg(input.path, reason)));
}

} // namespace

bool PackInputOpener::held(const PackFolder& folder) const
{
    const auto depth = static_cast<std::size_t>(folder.depth);
    // A folder counts as held only when the entry at its depth is this very object, whose address
    // the kept shared pointer stops from being reused, and its descriptor was not closed for lying
    // above the deepest kHeldPackFolders.
    return depth < mHeld.size() && mHeld[depth].folder.get() == &folder && mHeld[depth].fd.valid();
}

int PackInputOpener::folder(const std::shared_ptr<const PackFolder>& folder, Failure& failure)
{
    // The folders to open, deepest first, up to one held open.
    std::vector<const std::shared_ptr<const PackFolder>*> down;
    const std::shared_ptr<const PackFolder>* at = &folder;
    // Stops at the first ancestor still held, or past the root (null parent) when none is; in that
    // case everything is opened again from the argument down.
    while (*at && !held(**at)) {
        down.push_back(at);
        at = &(*at)->parent;
    }
    // Drops the held folders deeper than the one found, since they lie on another branch; with
    // none found the list is emptied.
    mHeld.resize(*at ? static_cast<std::size_t>((*at)->depth) + 1 : 0);
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
        const PackFolder& f = ***it;
        // A DIR argument is opened as the user named it, links and all.
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (f.parent && !f.viaLink ? O_NOFOLLOW : 0);
        // Each folder below the root opens relative to its parent's descriptor, pushed just
        // before, so the path above it is not looked up again.
        FileDescriptor fd(f.parent ? ::openat(mHeld.back().fd.get(), f.name.constData(), flags)
                                   : ::open(f.name.constData(), flags));
        struct stat st { };
        QString reason;
        if (!fd.valid())
            reason = replacedBy(errno) ? replaced() : QStringLiteral("cannot be read: ") + systemReason(errno);
        else if (::fstat(fd.get(), &st) != 0)
            reason = QStringLiteral("cannot be read: ") + systemReason(errno);
        else if (!sameFolder(st, f))
            reason = replaced();
        // A failure drops every held descriptor, so the next call starts again from the argument.
        if (!reason.isEmpty()) {
            failure = MakeFailure(failure::NoInput, QStringLiteral("Write"), reason, f.path);
            mHeld.clear();
            return -1;
        }
        mHeld.push_back(Held{**it, std::move(fd)});
    }
    // Example: at depth 70 the list holds 71 folders; indices 0 to 6 are closed and the deepest 64
    // stay open.
    for (std::size_t i = 0; i + kHeldPackFolders < mHeld.size(); ++i)
        mHeld[i].fd.reset();
    return mHeld.back().fd.get();
}

FileDescriptor PackInputOpener::file(const PackInput& input)
{
    // A FILE argument has no folder and is looked up by its whole path from the working directory.
    int at = AT_FDCWD;
    QByteArray name = QFile::encodeName(input.path);
    if (input.folder) {
        Failure failure;
        at = folder(input.folder, failure);
        if (at < 0)
            refuse(input,
                QStringLiteral("its folder %1: %2").arg(ToQString(failure.subject), ToQString(failure.description)));
        name = QFile::encodeName(input.path.mid(input.path.lastIndexOf(u'/') + 1));
    }
    // A FILE argument is taken as the user named it, links and all.
    const bool follow = !input.folder || input.viaLink;
    struct stat st { };
    // Checked before opening, so a FIFO or device swapped in is refused without being opened; the
    // checks after opening cover a swap made between the two steps.
    if (::fstatat(at, name.constData(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        refuse(input, QStringLiteral("cannot be read: ") + systemReason(errno));
    if (!sameFile(st, input))
        refuse(input, replaced());
    // Not blocking: a pipe swapped in meanwhile is refused below, not waited on.
    FileDescriptor fd(::openat(at, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW)));
    if (!fd.valid())
        refuse(input, replacedBy(errno) ? replaced() : QStringLiteral("cannot be read: ") + systemReason(errno));
    if (::fstat(fd.get(), &st) != 0)
        refuse(input, QStringLiteral("cannot be read: ") + systemReason(errno));
    if (!sameFile(st, input))
        refuse(input, replaced());
    return fd;
}

} // namespace pelkora
