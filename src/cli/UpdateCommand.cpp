/*
 * Rewrites an archive with files added or replaced and entries removed: it opens the archive,
 * collects the inputs, plans the update against the archive's directory and writes the result to
 * ARCHIVE or to --output. Collection failures, refusals and planning failures all return before
 * anything is written. A successful write is followed by a summary of counts and elapsed seconds.
 */
#include "app/PackInputs.h"
#include "app/QtText.h"
#include "app/UpdateArchive.h"
#include "archive/BigRuntimeError.h"
#include "cli/ArchiveEntries.h"
#include "cli/Commands.h"

#include <QElapsedTimer>
#include <QLocale>

namespace pelkora::cli {

int UpdateCommand(const CliOptions& options)
{
    CliOutput out(options.quiet);
    QElapsedTimer clock;
    clock.start();
    cBig big;
    if (!OpenArchive(big, options.archive, out))
        return ExitArchiveFailed;
    const std::shared_ptr<const BigDirectory> directory = big.Directory();
    const QString target = options.output.isEmpty() ? options.archive : options.output;

    std::vector<PackInput> inputs;
    if (!CollectPackInputs(options.inputs, options.follow, ErrorsTo(out), inputs))
        return ExitEntryFailed;
    // Refuses an input that is the archive itself; the output's check is written before "||
    // refused" so it runs, and reports, even when this one already refused.
    bool refused = ReportOutputAmongInputs(options.archive, inputs, ErrorsTo(out));
    if (target != options.archive)
        refused = ReportOutputAmongInputs(target, inputs, ErrorsTo(out)) || refused;

    UpdatePlan plan;
    try {
        // PlanUpdate still runs after a refusal, so its own errors are reported in the same run;
        // either one makes the command fail.
        if (!PlanUpdate(*directory, options.archive, inputs, options.removes, ErrorsTo(out), plan) || refused)
            return ExitEntryFailed;
    } catch (const BigRuntimeError& failure) {
        out.Error(options.archive, QStringLiteral("nothing written, ") + ToQString(failure.description()));
        // A failure whose source is "Write" counts as an entry failure; any other source as a
        // failure of the archive.
        return failure.source() == "Write" ? ExitEntryFailed : ExitArchiveFailed;
    }
    try {
        WriteUpdatedArchive(target, *directory, plan, options.level,
            [&out](int done, int total, const QString& name) { out.Progress(done, total, name); }, {});
    } catch (const BigRuntimeError& failure) {
        out.EndProgress();
        out.Error(target, QStringLiteral("nothing written, ") + ToQString(failure.description()));
        return ExitArchiveFailed;
    }
    out.EndProgress();
    // Seconds come from the elapsed milliseconds with one decimal: 1234 ms shows as 1.2.
    out.Summary(QStringLiteral("%1 entries (%2 replaced, %3 added, %4 removed) written to %5 in %6 s")
                    .arg(QLocale().toString(static_cast<qint64>(plan.entries.size())),
                        QLocale().toString(plan.replaced), QLocale().toString(plan.added),
                        QLocale().toString(plan.removed), target, QString::number(clock.elapsed() / 1000.0, 'f', 1)));
    return ExitOk;
}

} // namespace pelkora::cli
