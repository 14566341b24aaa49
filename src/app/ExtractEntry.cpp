#include "app/ExtractEntry.h"

#include "app/QtText.h"

#include "archive/BigRuntimeError.h"
#include "archive/SafeName.h"
#include "lzss/UnLZSS.h"
#include "support/ConfinedWrite.h"
#include "support/FileCopy.h"
#include "support/FileTime.h"
#include "support/Interruption.h"
#include "support/Paths.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <new>

namespace pelkora {
namespace {

const QChar kArchiveSeparator = u'\\';
// Entries larger than these are written from the archive in pieces: stored
// ones copied by the kernel, compressed ones decoded through a small window.
constexpr qint64 kLargestHeldStored = 64 * 1024;
constexpr qint64 kLargestHeldPacked = 1 << 20;
constexpr qint64 kLargestHeldUnpacked = 4 << 20;

QString entryLabel(const QString& fullName)
{
    // A name of thousands of folders would make a message nobody can read.
    constexpr qsizetype kMost = 160;
    if (fullName.size() <= kMost)
        return u'"' + fullName + u'"';
    return u'"' + fullName.left(kMost / 2) + QStringLiteral("...") + fullName.right(kMost / 2) + u'"';
}

bool heldWhole(const EntrySource& source)
{
    if (!source.compressed)
        return source.data.size <= kLargestHeldStored;
    return source.data.size <= kLargestHeldPacked && source.unpacked <= kLargestHeldUnpacked;
}

Failure entryFailure(const QString& source, int number, const QString& fullName, const QString& reason,
    const QString& target = {})
{
    return MakeFailure(number, source, entryLabel(fullName) + QStringLiteral(": ") + reason, target);
}

Failure fileSystemFailure(int number, const QString& fullName, const QString& reason, const QString& target)
{
    return entryFailure(QStringLiteral("ExtractEntry"), number, fullName, reason, target);
}

Failure damaged(const QString& fullName, bool compressed, qint64 decoded, qint64 promised)
{
    return entryFailure(compressed ? QStringLiteral("UnLZSS") : QStringLiteral("GetFileBlob"), failure::DamagedEntry,
        fullName,
        decoded > promised
            ? QStringLiteral("damaged, it decodes to more than its stored unpacked size %1.").arg(promised)
            : QStringLiteral("damaged, its decoded length %1 differs from its stored unpacked size %2.")
                  .arg(decoded)
                  .arg(promised));
}

} // namespace

Failure KeptBrokenEntry(const QString& fullName, qint64 decoded, qint64 promised)
{
    return entryFailure(QStringLiteral("ExtractEntry"), failure::KeptBroken, fullName,
        QStringLiteral("kept broken, written as its data gives: %1 bytes where its record states %2.")
            .arg(decoded)
            .arg(promised));
}

QByteArray ReadEntryContent(const BigDirectory& directory, std::int32_t ID)
{
    const std::string stored = directory.Blob(ID);
    const BigEntry& e = directory.Entry(ID);
    if (e.compressedFlag != 0)
        return ToQByteArray(UnLZSS(stored, static_cast<std::size_t>(std::max(0, e.uncompressedSize))));
    return ToQByteArray(stored);
}

QString ExtractRoot(const QString& destination)
{
    // Qt takes "/" on every platform; the archive's "\" is only a separator
    // where the path on disk is built.
    QString root = QDir::fromNativeSeparators(destination);
    if (!root.isEmpty() && !root.endsWith(u'/'))
        root += u'/';
    return root;
}

Failure ExtractEntry(cBig& big, std::int32_t ID, const QString& destination, const QString& fullName)
{
    ConfinedWriter writer(ToUtf8(ExtractRoot(destination)));
    return ExtractEntry(big, ID, writer, fullName);
}

Failure ExtractEntry(cBig& big, std::int32_t ID, ConfinedWriter& writer, const QString& fullName)
{
    return WritePreparedEntry(PrepareEntry(big, ID, fullName), writer);
}

PreparedEntry PrepareEntry(const cBig& big, std::int32_t ID, const QString& fullName)
{
    return PrepareEntry(big.Directory(), ID, fullName);
}

namespace {

PreparedEntry prepare(const std::shared_ptr<const BigDirectory>& directory, std::int32_t ID, const QString& fullName,
    DataWindow* window, bool storedAsView, BrokenEntries broken)
{
    PreparedEntry entry;
    entry.fullName = fullName;
    entry.broken = broken;
    // The name decides where bytes go, so it is checked before anything else.
    const QString unsafe = ToQString(UnsafeNameReason(ToUtf8(fullName)));
    if (!unsafe.isEmpty()) {
        entry.failure =
            fileSystemFailure(failure::UnsafeName, fullName, QStringLiteral("refused, ") + unsafe + u'.', {});
        return entry;
    }
    entry.components = fullName.split(kArchiveSeparator);
    try {
        if (!directory) {
            cError notLoaded;
            notLoaded.setNumber(cError::NotLoaded);
            throw BigRuntimeError(notLoaded.Number(), "GetFileBlob", notLoaded.Description());
        }
        const EntrySource source = EntrySourceOf(*directory, ID);
        entry.modifiedUtc = FileTimeFromEntrySeconds(directory->Entry(ID).timestamp);
        if (!heldWhole(source)) {
            if (!source.compressed && source.data.size != source.unpacked && broken == BrokenEntries::Refuse)
                entry.failure = damaged(fullName, false, source.data.size, source.unpacked);
            else
                entry.streamed = source;
            entry.directory = directory;
            return entry;
        }
        if (window) {
            // Compressed bytes are only decoded from, so a view will do.
            const std::string_view bytes = window->read(*directory, source.data, ID);
            const QByteArray stored = storedAsView || source.compressed
                ? QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))
                : ToQByteArray(bytes);
            entry.content = source.compressed
                ? ToQByteArray(UnLZSS(BytesOf(stored), static_cast<std::size_t>(source.unpacked)))
                : stored;
        } else {
            entry.content = ReadEntryContent(*directory, ID);
        }
        // A cut or damaged stream decodes to fewer (or more) bytes than the
        // record promises; writing it would report a wrong file as extracted.
        if (entry.content.size() != source.unpacked && broken == BrokenEntries::Keep) {
            entry.keptBroken = KeptBrokenEntry(fullName, entry.content.size(), source.unpacked);
        } else if (entry.content.size() != source.unpacked) {
            entry.failure = damaged(fullName, source.compressed, entry.content.size(), source.unpacked);
            entry.content.clear();
            return entry;
        }
    } catch (const BigRuntimeError& e) {
        entry.failure = entryFailure(ToQString(e.source()), e.number(), fullName,
            QStringLiteral("cannot be read: ") + ToQString(e.description()));
    } catch (const std::bad_alloc&) {
        entry.failure = entryFailure(QStringLiteral("UnLZSS"), failure::OutOfMemory, fullName,
            QStringLiteral("out of memory while decoding."));
    }
    return entry;
}

} // namespace

PreparedEntry PrepareEntry(const std::shared_ptr<const BigDirectory>& directory, std::int32_t ID,
    const QString& fullName)
{
    return prepare(directory, ID, fullName, nullptr, false, BrokenEntries::Refuse);
}

PreparedEntry PrepareEntry(const std::shared_ptr<const BigDirectory>& directory, std::int32_t ID,
    const QString& fullName, DataWindow& window, bool storedAsView, BrokenEntries broken)
{
    return prepare(directory, ID, fullName, &window, storedAsView, broken);
}

namespace {

// Writes a streamed entry to `fd`: a stored one copied by the kernel where it
// can, anything else read and decoded in pieces. Starts over when run again.
// An entry kept broken is complete, with `why` saying what it gave.
ContentStatus writeStreamed(const PreparedEntry& entry, int fd, Failure& why)
{
    const bool keep = entry.broken == BrokenEntries::Keep;
    const qint64 promised = entry.streamed->unpacked;
    const auto kept = [&](qint64 gave) {
        why = gave == promised ? Failure() : KeptBrokenEntry(entry.fullName, gave, promised);
        return ContentStatus::Complete;
    };
    why = {};
    EntrySource rest = *entry.streamed;
    std::int64_t copied = 0;
    if (!rest.compressed) {
        switch (CopyRange(entry.directory->Handle(), rest.data.start, rest.data.size, fd, copied)) {
        case CopyEnd::Done:
            return kept(rest.data.size); // sizes that differ were refused before, unless kept
        case CopyEnd::Failed:
            return ContentStatus::WriteFailed;
        case CopyEnd::SourceShort:
            why = entryFailure(QStringLiteral("GetFileBlob"), failure::PastEndOfFile, entry.fullName,
                QStringLiteral("cannot be read: its data runs past the end of the file."));
            return ContentStatus::Failed;
        case CopyEnd::Unsupported:
            break; // the rest by reading
        }
        rest.data.start += copied;
        rest.data.size -= copied;
        rest.unpacked -= copied;
    }
    int writeError = 0;
    const StreamResult streamed = StreamEntry(
        *entry.directory, rest,
        [&](const char* data, std::size_t size) {
            if (!WriteAll(fd, data, size)) {
                writeError = errno;
                return false;
            }
            return !InterruptionRequested();
        },
        !keep);
    switch (streamed.end) {
    case StreamEnd::Complete:
        if (keep)
            return kept(copied + streamed.produced);
        if (streamed.produced == rest.unpacked)
            return ContentStatus::Complete;
        why = damaged(entry.fullName, rest.compressed, copied + streamed.produced, promised);
        return ContentStatus::Failed;
    case StreamEnd::TooLong:
        why = damaged(entry.fullName, rest.compressed, promised + 1, promised);
        return ContentStatus::Failed;
    case StreamEnd::ReadFailed:
        why = entryFailure(ToQString(streamed.readError->source()), streamed.readError->number(), entry.fullName,
            QStringLiteral("cannot be read: ") + ToQString(streamed.readError->description()));
        return ContentStatus::Failed;
    case StreamEnd::Stopped:
        break;
    }
    if (writeError != 0) {
        errno = writeError;
        return ContentStatus::WriteFailed;
    }
    why = entryFailure(QStringLiteral("ExtractEntry"), failure::PathAccess, entry.fullName,
        QStringLiteral("not written: interrupted."));
    return ContentStatus::Failed;
}

} // namespace

Failure WritePreparedEntry(const PreparedEntry& entry, ConfinedWriter& writer)
{
    if (entry.components.isEmpty())
        return entry.failure; // the name was refused: no path to name

    QString target = ToQString(writer.root());
    if (!target.isEmpty() && !target.endsWith(u'/'))
        target += u'/';
    target += entry.components.join(u'/');
    if (!entry.failure.ok()) {
        Failure r = entry.failure;
        r.subject = ToUtf8(target);
        return r;
    }

    // Folders are opened one by one with links refused, a new file is made
    // exclusively, and an existing one is only replaced by a rename after a
    // complete write (see support/ConfinedWrite.h).
    const std::vector<std::string> folders = ToUtf8(entry.components.first(entry.components.size() - 1));
    const std::string fileName = ToUtf8(entry.components.last());
    Failure why;
    const ConfinedResult written = entry.streamed
        ? writer.write(
            folders, fileName, [&](int fd) { return writeStreamed(entry, fd, why); }, entry.modifiedUtc)
        : writer.write(folders, fileName, BytesOf(entry.content), entry.modifiedUtc);
    if (written.error == ConfinedError::ContentFailed) {
        why.subject = ToUtf8(target);
        return why;
    }
    if (!written.ok()) {
        const int number =
            written.error == ConfinedError::TargetReadOnly ? failure::ReadOnlyTarget : failure::PathAccess;
        return fileSystemFailure(number, entry.fullName, ToQString(written.message()), target);
    }
    // Written; a damaged entry kept as its data gives still says so.
    Failure result = entry.streamed ? why : entry.keptBroken;
    result.subject = ToUtf8(target);
    return result;
}

} // namespace pelkora
