/*
 * Collects the files to pack from command-line arguments and checks that they can form one
 * archive. A Walker walks each folder argument through a PackInputOpener, recording every regular
 * file with its folder chain, device, inode, size and time. It reports links, loops and other file
 * types as skipped, and unreadable or invalid names as problems. CollectPackInputs then works out
 * each stored name, refuses names that collide under EntryKey or that would be both a file and a
 * folder, and sorts the rest by stored name.
 */
#include "app/PackInputs.h"

#include "app/PackInputOpener.h"
#include "app/QtText.h"
#include "support/EntryKey.h"

#include "archive/ArchiveNames.h"
#include "archive/BigRuntimeError.h"
#include "support/Paths.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelkora {
namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class Walker {
public:
    // `folder` is the archive folder the arguments go under; when it is empty they go at the root.
    Walker(bool follow, const PackMessage& out, std::vector<PackInput>& inputs, const QString& folder)
        : mFollow(follow)
        , mOut(out)
        , mInputs(inputs)
        , mFolder(folder)
    {
    }

    void argument(const QString& argument)
    {
        struct stat st { };
        // stat follows links, so an argument is taken as the user named it, links and all.
        if (::stat(QFile::encodeName(argument).constData(), &st) != 0) {
            problem(argument, systemReason(errno));
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            // The loop and duplicate sets start anew for each argument, so a folder given twice is
            // walked twice and its names then collide below.
            mArgument = argument;
            mOnPath.clear();
            mWalked.clear();
            auto root = std::make_shared<PackFolder>();
            root->name = QFile::encodeName(argument);
            root->path = argument;
            root->device = st.st_dev;
            root->inode = st.st_ino;
            folder(root, mFolder);
        } else if (S_ISREG(st.st_mode)) {
            mArgument = argument;
            QString name = argument;
            while (name.endsWith(u'/'))
                name.chop(1);
            name = name.mid(name.lastIndexOf(u'/') + 1);
            // Example: "in/x.wav" with folder "snd" becomes the entry "snd\x.wav", and "x.wav"
            // with no folder.
            add(argument, mFolder.isEmpty() ? name : mFolder + u'\\' + name, st, nullptr, false);
        } else {
            problem(argument, QStringLiteral("neither a folder nor a regular file"));
        }
    }

    bool failed() const { return mFailed; }

private:
    // Problems make CollectPackInputs fail; a message sent through mOut alone only notes a path
    // that was skipped.
    void problem(const QString& what, const QString& reason)
    {
        mOut(what, reason);
        mFailed = true;
    }

    void add(const QString& path, const QString& fullName, const struct stat& st,
        const std::shared_ptr<const PackFolder>& in, bool viaLink)
    {
        PackInput input;
        input.fullName = fullName;
        input.path = path;
        input.argument = mArgument;
        input.size = st.st_size;
        input.modified = st.st_mtim.tv_sec;
        input.device = st.st_dev;
        input.inode = st.st_ino;
        input.folder = in;
        input.viaLink = viaLink;
        mInputs.push_back(std::move(input));
    }

    // The names in the open folder `fd`, or false with errno set.
    static bool namesIn(int fd, std::vector<QByteArray>& names)
    {
        // A duplicate is read because closedir closes the descriptor it is given, and `fd` stays
        // the opener's.
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0); // closedir closes it
        DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
        if (!dir) {
            const int error = errno;
            if (own >= 0)
                ::close(own);
            errno = error;
            return false;
        }
        // readdir returns null both at the end and on an error; only errno, cleared first and kept
        // across closedir, tells the two apart.
        errno = 0;
        while (const dirent* d = ::readdir(dir)) {
            if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
                names.emplace_back(d->d_name);
        }
        const int error = errno;
        ::closedir(dir);
        errno = error;
        return error == 0;
    }

    void folder(const std::shared_ptr<const PackFolder>& self, const QString& prefix)
    {
        const QString& path = self->path;
        const std::pair<dev_t, ino_t> identity{self->device, self->inode};
        // mOnPath holds the folders from the argument down to this one, so a match here means a
        // loop.
        if (mOnPath.contains(identity)) {
            mOut(path, QStringLiteral("skipped, a link back to a folder above it."));
            return;
        }
        // Through links a folder can be reached on many ways (two links to
        // the next in each of n folders make 2^n): it is walked once.
        if (const auto walked = mWalked.constFind(identity); walked != mWalked.constEnd()) {
            mOut(path, QStringLiteral("skipped, the same folder as %1, which is packed once.").arg(*walked));
            return;
        }
        Failure failure;
        int fd = mOpener.folder(self, failure);
        if (fd < 0) {
            problem(ToQString(failure.subject), ToQString(failure.description));
            return;
        }
        std::vector<QByteArray> names;
        if (!namesIn(fd, names)) {
            problem(path, QStringLiteral("cannot be read: ") + systemReason(errno));
            return;
        }
        // Only a folder whose names were read is marked, so one that failed is not taken as
        // walked.
        mOnPath.insert(identity);
        mWalked.insert(identity, path);
        for (const QByteArray& raw : names) {
            const QString name = QFile::decodeName(raw);
            const QString child = path.endsWith(u'/') ? path + name : path + u'/' + name;
            // The opener encodes the decoded name again to open the file, so a name that does not
            // come back to the same bytes is refused.
            if (QFile::encodeName(name) != raw) {
                problem(QFile::decodeName(raw),
                    QStringLiteral("refused, the name is not valid in %1.").arg(ToQString(NameEncodingText())));
                continue;
            }
            if (name.contains(u'\\')) {
                problem(child,
                    QStringLiteral("refused, the name contains \"\\\", which the archive takes as a "
                                   "folder separator."));
                continue;
            }
            // Walking a folder below closed this one perhaps: the opener
            // opens it again, the same folder or none.
            fd = mOpener.folder(self, failure);
            if (fd < 0) {
                problem(ToQString(failure.subject), ToQString(failure.description));
                break;
            }
            struct stat st { };
            // Checked without following first, so a link is known as one and is followed only with
            // --follow; a link to nothing is noted but does not fail the collection.
            if (::fstatat(fd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                problem(child, systemReason(errno));
                continue;
            }
            const bool viaLink = S_ISLNK(st.st_mode);
            if (viaLink) {
                if (!mFollow) {
                    mOut(child, QStringLiteral("skipped, a symbolic link (--follow follows links)."));
                    continue;
                }
                if (::fstatat(fd, raw.constData(), &st, 0) != 0) {
                    mOut(child, QStringLiteral("skipped, a link to nothing: ") + systemReason(errno));
                    continue;
                }
            }
            const QString fullName = prefix.isEmpty() ? name : prefix + u'\\' + name;
            if (S_ISDIR(st.st_mode)) {
                auto below = std::make_shared<PackFolder>();
                below->parent = self;
                below->name = raw;
                below->path = child;
                below->device = st.st_dev;
                below->inode = st.st_ino;
                below->viaLink = viaLink;
                below->depth = self->depth + 1;
                folder(below, fullName);
            } else if (S_ISREG(st.st_mode)) {
                add(child, fullName, st, self, viaLink);
            } else {
                mOut(child, QStringLiteral("skipped, not a regular file."));
            }
        }
        // Leaving the folder takes it off the path, so a later link to it from elsewhere is caught
        // by mWalked rather than called a loop.
        mOnPath.remove(identity);
    }

    bool mFollow;
    const PackMessage& mOut;
    std::vector<PackInput>& mInputs;
    QString mFolder;
    QString mArgument;
    PackInputOpener mOpener;
    QSet<std::pair<dev_t, ino_t>> mOnPath;           // the folders down to the one walked
    QHash<std::pair<dev_t, ino_t>, QString> mWalked; // every folder walked below this argument
    bool mFailed = false;
};

} // namespace

bool CollectPackInputs(const QStringList& arguments, bool follow, const PackMessage& out,
    std::vector<PackInput>& inputs, const QString& folder)
{
    Walker walker(follow, out, inputs, folder);
    for (const QString& argument : arguments)
        walker.argument(argument);
    // Walk problems fail the collection, but the checks below still run, so every refusal is
    // reported in one pass.
    bool ok = !walker.failed();

    QHash<QString, const PackInput*> byName;
    for (PackInput& input : inputs) {
        try {
            const std::string fullName = ToUtf8(input.fullName);
            input.storedName = ToQByteArray(ArchiveNameBytes(fullName));
            // Called only for the refusal it may raise about the file's time; its result is not
            // kept.
            EntryTimestampOf(input.modified, fullName);
        } catch (const BigRuntimeError& refusal) {
            out(input.path, ToQString(refusal.description()));
            ok = false;
            continue;
        }
        const QString key = EntryKey(input.fullName);
        // Names equal under EntryKey would make one entry: the first input keeps the name, and
        // each later one is refused with the first one named.
        if (const PackInput* first = byName.value(key)) {
            out(input.path,
                QStringLiteral("refused, \"%1\" and \"%2\" (from %3) would both be the entry \"%1\".")
                    .arg(input.fullName, first->path, first->argument));
            ok = false;
            continue;
        }
        byName.insert(key, &input);
    }
    // A name that is also a folder of another cannot be extracted as both.
    for (const PackInput& input : inputs) {
        const QString key = EntryKey(input.fullName);
        // Each prefix ending before a separator is a folder of this name. Example: with a file
        // "Data" and "data\maps.x", at 4 the prefix "data" is that file's key, so the second is
        // refused.
        for (qsizetype at = key.indexOf(u'\\'); at > 0; at = key.indexOf(u'\\', at + 1)) {
            if (const PackInput* file = byName.value(key.left(at))) {
                out(input.path,
                    QStringLiteral("refused, \"%1\" (from %2) would be both a file and a folder of \"%3\".")
                        .arg(file->fullName, file->path, input.fullName));
                ok = false;
                break;
            }
        }
    }
    if (!ok)
        return false;
    // Entries are written in stored-name byte order; byName's pointers into the vector are not
    // used after this reorders it.
    std::sort(inputs.begin(), inputs.end(),
        [](const PackInput& a, const PackInput& b) { return a.storedName < b.storedName; });
    return true;
}

qint64 AreaBytesOf(const std::vector<PackInput>& inputs)
{
    qint64 areas = 0;
    for (const PackInput& input : inputs)
        areas += AreaSize(input.storedName.size(), input.size);
    return areas;
}

bool ReportOutputAmongInputs(const QString& path, const std::vector<PackInput>& inputs, const PackMessage& out)
{
    struct stat st { };
    // A missing output cannot be an input. stat follows links, so an output named through a link
    // is compared by its target.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    bool found = false;
    for (const PackInput& input : inputs) {
        if (input.device == st.st_dev && input.inode == st.st_ino) {
            out(input.path, QStringLiteral("refused, it is the output archive %1 itself.").arg(path));
            found = true;
        }
    }
    return found;
}

} // namespace pelkora
