/*
 * Verifies every entry of an archive without writing anything: each readable entry's stored name
 * hash is compared with its name, and its data is decoded and only counted, the count then
 * compared with the stored unpacked size. Entries found to share data are reported afterwards, and
 * a summary line gives the counts unless quiet. Any problem makes the result ExitEntryFailed,
 * while an archive that cannot be opened gives ExitArchiveFailed.
 */
#include "app/EntryStream.h"
#include "app/ExtractEntry.h"
#include "app/QtText.h"
#include "archive/BigRuntimeError.h"
#include "cli/ArchiveEntries.h"
#include "cli/Commands.h"
#include "support/Crc.h"

#include <algorithm>
#include <new>

namespace pelkora::cli {

int TestCommand(const CliOptions& options)
{
    CliOutput out(options.quiet);
    cBig big;
    if (!OpenArchive(big, options.archive, out))
        return ExitArchiveFailed;
    bool anyFailed = false;
    const EntryTable table = ReadEntries(big, options.archive, out, anyFailed);
    const std::vector<CliEntry>& entries = table.entries;

    // Entries that ReadEntries left out of the table count as failed from the start: 10 entries in
    // the archive and 8 in the table start the count at 2.
    int failed = big.FileCount() - static_cast<int>(entries.size());
    int done = 0;
    for (const CliEntry& e : entries) {
        out.Progress(++done, static_cast<int>(entries.size()), e.name);
        const QString label = u'"' + e.name + u'"';
        QStringList problems;
        if (big.name_hash(e.id) != NameKey(e.name))
            problems << QStringLiteral("its stored name hash does not match its name");
        // Decoded in pieces and only counted, so that an entry of any size
        // is verified in a few MB.
        try {
            // Read and decode failures are caught here, per entry, so one damaged entry does not
            // stop the others from being checked.
            const EntrySource source = EntrySourceOf(big, e.id);
            // The sink keeps nothing and always asks for more, so only the decoded length is
            // learned.
            const StreamResult streamed = StreamEntry(
                big, source, [](const char*, std::size_t) { return true; }, false);
            if (streamed.end == StreamEnd::ReadFailed)
                problems << QStringLiteral("its data cannot be read: ") + ToQString(streamed.readError->description());
            else if (streamed.produced != source.unpacked)
                problems << QStringLiteral("its decoded length %1 differs from its stored unpacked size %2")
                                .arg(streamed.produced)
                                .arg(source.unpacked);
        } catch (const BigRuntimeError& failure) {
            problems << QStringLiteral("its data cannot be read: ") + ToQString(failure.description());
        } catch (const std::bad_alloc&) {
            problems << QStringLiteral("out of memory while decoding it");
        }
        // A reader's reason is a sentence already, with its full stop.
        for (const QString& problem : problems)
            out.Error(options.archive, label + QStringLiteral(": ") + problem + (problem.endsWith(u'.') ? "" : "."));
        // An entry with several problems prints each of them but adds one to failed.
        if (!problems.isEmpty()) {
            ++failed;
            anyFailed = true;
        }
    }
    out.EndProgress();
    // Shared data sets the result to failure without raising failed, which counts entries only.
    for (const SharedData& shared : FindSharedData(big, entries)) {
        out.Error(options.archive,
            QStringLiteral("entries %1 and %2 share data at offset %3.")
                .arg(shared.first)
                .arg(shared.second)
                .arg(shared.offset));
        anyFailed = true;
    }
    if (!options.quiet)
        out.Line(
            QStringLiteral("%1: %2 entries, %3 did not verify").arg(options.archive).arg(big.FileCount()).arg(failed));
    // anyFailed also carries the problems ReadEntries reported while building the table.
    return anyFailed ? ExitEntryFailed : ExitOk;
}

} // namespace pelkora::cli
