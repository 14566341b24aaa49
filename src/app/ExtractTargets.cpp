/*
 * Qt-string forms of the destination checks: making the extract-to folder and finding whether an
 * entry's file is already below it. MakeDestination makes each folder of the cleaned absolute path
 * in turn, from the top down. TargetExists walks the entry's "\"-separated name with lstat.
 */
#include "app/ExtractTargets.h"

#include "app/ExtractEntry.h"
#include "app/QtText.h"
#include "archive/SafeName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace pelkora {

QString MakeDestination(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Starting past the leading "/" makes "/a/b" give the prefixes "/a" and then "/a/b".
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = absolute.indexOf(u'/', from);
        const QString prefix = slash < 0 ? absolute : absolute.left(slash);
        const QByteArray encoded = QFile::encodeName(prefix);
        struct stat st { };
        if (::mkdir(encoded.constData(), 0777) != 0) {
            const int error = errno;
            // A failed mkdir is fine only when something was there already and stat shows it is a
            // folder; a file there reports ENOTDIR.
            const bool present = error == EEXIST && ::stat(encoded.constData(), &st) == 0;
            if (!present || !S_ISDIR(st.st_mode)) {
                const QString reason = QString::fromLocal8Bit(std::strerror(present ? ENOTDIR : error));
                return prefix == absolute ? reason : QStringLiteral("%1 (%2)").arg(reason, prefix);
            }
        }
        if (slash < 0)
            return {};
        from = slash + 1;
    }
}

bool TargetExists(const QString& root, const QString& fullName)
{
    // An unsafe name counts as absent, so the writer sees it and reports the refusal.
    if (!UnsafeNameReason(ToUtf8(fullName)).empty())
        return false;
    QString path = ExtractRoot(root);
    const QStringList components = fullName.split(u'\\');
    struct stat st { };
    for (qsizetype i = 0; i < components.size(); ++i) {
        path += components[i];
        // lstat does not follow links, so a link where a folder belongs fails the S_ISDIR test
        // below.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return false;
        if (i + 1 < components.size() && !S_ISDIR(st.st_mode))
            return false; // a link or a file where a folder belongs
        path += u'/';
    }
    return true;
}

} // namespace pelkora
