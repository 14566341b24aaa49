#include "app/EntryStream.h"
#include "app/ExtractEntry.h"
#include "app/ExtractTargets.h"
#include "app/FreeSpace.h"
#include "app/ParallelExtraction.h"
#include "app/PathClaims.h"
#include "app/QtText.h"
#include "archive/BigRuntimeError.h"
#include "cli/ArchiveEntries.h"
#include "cli/Commands.h"
#include "support/EntryKey.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cerrno>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <new>
#include <optional>
#include <sys/stat.h>

namespace pelkora::cli {
namespace {

QString quoted(const QString& name)
{
    return u'"' + name + u'"';
}

// -O: the selected entries' decoded bytes on stdout, one after another, in
// ID order. A damaged or unreadable entry is reported; one small enough to
// hold is checked before any of its bytes go out and then left out, a larger
// one goes out in pieces and is reported afterwards. With --keep-broken a
// damaged entry goes out as its data gives and is reported as kept.
int extractToStdout(cBig& big, const std::vector<const CliEntry*>& selected, const CliOptions& options, CliOutput& out,
    bool anyFailed)
{
    constexpr qint64 kLargestHeld = 16 << 20;
    const auto damaged = [&](const CliEntry* e, qint64 decoded, qint64 promised) {
        out.Error(options.archive,
            options.keepBroken
                ? ToQString(KeptBrokenEntry(ToUtf8(e->name), decoded, promised).description)
                : QStringLiteral("%1: damaged, its decoded length %2 differs from its stored unpacked size %3.")
                      .arg(quoted(e->name))
                      .arg(decoded)
                      .arg(promised));
        anyFailed = true;
    };
    for (const CliEntry* e : selected) {
        try {
            const EntrySource source = EntrySourceOf(big, e->id);
            if (source.data.size <= kLargestHeld && source.unpacked <= kLargestHeld) {
                const std::string content = ReadEntryContent(*big.Directory(), e->id);
                const auto size = static_cast<qint64>(content.size());
                if (size == source.unpacked || options.keepBroken)
                    out.Bytes(content.data(), content.size());
                if (size != source.unpacked)
                    damaged(e, size, source.unpacked);
                continue;
            }
            const StreamResult streamed = StreamEntry(
                big, source, [&](const char* data, std::size_t size) { return out.Bytes(data, size); },
                !options.keepBroken);
            if (streamed.end == StreamEnd::ReadFailed)
                throw *streamed.readError;
            if (streamed.end == StreamEnd::Stopped)
                break; // stdout refuses bytes: main reports it
            if (streamed.end == StreamEnd::TooLong || streamed.produced != source.unpacked)
                damaged(e, streamed.end == StreamEnd::TooLong ? source.unpacked + 1 : streamed.produced,
                    source.unpacked);
        } catch (const BigRuntimeError& failure) {
            out.Error(options.archive,
                quoted(e->name) + QStringLiteral(": cannot be read: ") + ToQString(failure.description()));
            anyFailed = true;
        } catch (const std::bad_alloc&) {
            out.Error(options.archive, quoted(e->name) + QStringLiteral(": out of memory while decoding."));
            anyFailed = true;
        }
    }
    return anyFailed ? ExitEntryFailed : ExitOk;
}

// "extract game.big readme.txt" takes readme.txt as DEST and would make a
// folder of that name holding every entry. A DEST that does not exist and is
// an entry's full name (any letter case, "/" for "\\") was most likely meant
// as a NAME.
bool destinationIsAnEntry(const QString& destination, const std::vector<CliEntry>& entries)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(destination).constData(), &st) == 0 || errno != ENOENT)
        return false;
    const QString key = EntryKey(QString(destination).replace(u'/', u'\\'));
    return std::any_of(entries.begin(), entries.end(), [&](const CliEntry& e) { return EntryKey(e.name) == key; });
}

// Every entry of a few MB gets buffers of that size (its stored bytes, its
// decoded bytes) that are freed once it is written. By default the C library
// maps such buffers anew and returns them at once, and every page of the next
// one faults again; this keeps freed memory for reuse instead. What is kept
// never exceeds what was in use at once, which the prefetcher bounds.
void keepFreedBuffers()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

} // namespace

int ExtractCommand(const CliOptions& options)
{
    keepFreedBuffers();
    CliOutput out(options.quiet);
    QElapsedTimer clock;
    clock.start();
    cBig big;
    if (!OpenArchive(big, options.archive, out))
        return ExitArchiveFailed;
    bool anyFailed = false;
    const EntryTable table = ReadEntries(big, options.archive, out, anyFailed);
    const std::vector<CliEntry>& entries = table.entries;
    if (options.destinationIsArgument && destinationIsAnEntry(options.destination, entries)) {
        out.Error(QStringLiteral("usage"),
            QStringLiteral("extract: DEST \"%1\" does not exist and is the name of an entry of the archive; "
                           "to extract that entry, give the folder with -C DIR (see pelkora-cli --help)")
                .arg(options.destination));
        return ExitUsage;
    }
    const std::vector<const CliEntry*> selected =
        SelectEntries(entries, options.names, options.excludes, options.archive, out, anyFailed);
    if (options.toStdout)
        return extractToStdout(big, selected, options, out, anyFailed);

    const QString destinationProblem = ToQString(MakeDestination(ToUtf8(options.destination)));
    if (!destinationProblem.isEmpty()) {
        // Nothing at all can be written: the run as a whole failed.
        out.Error(options.destination,
            QStringLiteral("the destination folder cannot be created: ") + destinationProblem + u'.');
        return ExitArchiveFailed;
    }

    // Entries are written by ID, so a stored hash that does not match its name
    // does not matter here. Of entries that want one place (the same name in
    // any letter case, or a file's name that is another's folder) only the
    // lowest ID is written, decided here so that the threads never race for it.
    PathClaims claims;
    std::vector<std::optional<PathClash>> clashes; // per selected entry: what holds its place
    std::vector<ParallelExtraction::Item> toWrite;
    QSet<std::int32_t> kept; // -k: entries whose target exists
    clashes.reserve(selected.size());
    const std::string destination = ToUtf8(options.destination);
    for (const CliEntry* e : selected) {
        std::string name = ToUtf8(e->name);
        clashes.push_back(claims.claim(e->id, name));
        if (clashes.back())
            continue;
        if (options.keepExisting && TargetExists(destination, name))
            kept.insert(e->id);
        else
            toWrite.push_back({e->id, std::move(name)});
    }

    // Many names may point at the same data: an archive of a few megabytes
    // can promise terabytes. Refuse a run that cannot fit before writing.
    qint64 needed = 0;
    for (const ParallelExtraction::Item& item : toWrite)
        needed += std::max(0, big.data_uncompressed_size(item.id));
    const qint64 available = FreeBytesAt(ToUtf8(options.destination));
    if (!options.force && available >= 0 && needed > available) {
        out.Error(options.destination,
            QStringLiteral("the entries to extract need %1 bytes, but the destination has only %2 bytes free "
                           "(--force extracts anyway).")
                .arg(needed)
                .arg(available));
        return ExitArchiveFailed;
    }

    // Entries are read, decoded and written on two threads at once; results
    // come back in order.
    int done = 0;
    int written = 0;
    int failed = 0;
    qint64 bytes = 0;
    const int total = static_cast<int>(selected.size());
    {
        ParallelExtraction extraction(big, std::move(toWrite), destination, ParallelExtraction::DefaultThreads(),
            options.keepBroken ? BrokenEntries::Keep : BrokenEntries::Refuse);
        for (const CliEntry* e : selected) {
            const std::optional<PathClash>& clash = clashes[static_cast<std::size_t>(done)];
            out.Progress(++done, total, e->name);
            if (clash) {
                out.Error(options.archive, ToQString(PathClashText(ToUtf8(e->name), e->id, *clash)));
                anyFailed = true;
                ++failed;
                continue;
            }
            if (kept.contains(e->id))
                continue;
            const ParallelExtraction::Result* result = extraction.next();
            if (!result)
                break; // cannot happen: one result per entry to write
            if (result->failure.number == failure::KeptBroken) {
                out.Error(options.archive, ToQString(result->failure.description)); // written, and said so
                anyFailed = true;
            } else if (!result->failure.ok()) {
                out.Error(options.archive, ToQString(result->failure.description));
                anyFailed = true;
                ++failed;
                continue;
            }
            ++written;
            bytes += result->bytes;
            if (options.verbose && !options.quiet)
                out.Line(ToQString(result->failure.subject));
        }
    }
    out.EndProgress();
    QString summary =
        QStringLiteral("%1 files, %2 written to %3 in %4 s")
            .arg(QLocale().toString(written), QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat),
                options.destination, QString::number(clock.elapsed() / 1000.0, 'f', 1));
    if (!kept.isEmpty())
        summary += QStringLiteral("; %1 kept").arg(QLocale().toString(kept.size()));
    if (failed > 0)
        summary += QStringLiteral("; %1 failed").arg(QLocale().toString(failed));
    out.Summary(summary);
    return anyFailed ? ExitEntryFailed : ExitOk;
}

} // namespace pelkora::cli
