#include "app/UpdateArchive.h"

#include "app/QtText.h"

#include "app/NamePattern.h"
#include "archive/ArchiveNames.h"
#include "archive/BigDirectory.h"
#include "archive/BigFormat.h"
#include "archive/BigRuntimeError.h"
#include "support/EntryKey.h"

#include <QHash>

#include <algorithm>

namespace pelkora {
namespace {

// Every entry's key -> the IDs with it, lowest first; each entry's name goes
// to `names`. Entries whose name cannot be read match no name.
QHash<QString, std::vector<std::int32_t>> idsByKey(const BigDirectory& directory, std::vector<QString>& names)
{
    QHash<QString, std::vector<std::int32_t>> ids;
    BigDirectory::NameBlock cache;
    names.assign(static_cast<std::size_t>(directory.FileCount()), QString());
    for (std::int32_t id = 0; id < directory.FileCount(); ++id) {
        try {
            QString& name = names[static_cast<std::size_t>(id)];
            name = ToQString(directory.Name(id, &cache));
            ids[EntryKey(name)].push_back(id);
        } catch (const BigRuntimeError&) {
        }
    }
    return ids;
}

// Reports each file for a new name that would make a name both a file and a
// folder with an entry kept (create refuses the same among its files): one
// below a kept entry, or one where a kept entry's folder is. Entries that
// already are both stay as they are.
bool refusedAsFileAndFolder(const QHash<QString, std::vector<std::int32_t>>& ids, const std::vector<QString>& names,
    const std::vector<bool>& removed, const std::vector<PackInput>& inputs, const PackMessage& out)
{
    QHash<QString, std::int32_t> keptFolders; // each kept entry's folders -> the first entry below
    for (auto it = ids.constBegin(); it != ids.constEnd(); ++it) {
        const std::int32_t id = it->front(); // a remove takes every ID of a key
        if (removed[static_cast<std::size_t>(id)])
            continue;
        for (qsizetype at = it.key().indexOf(u'\\'); at > 0; at = it.key().indexOf(u'\\', at + 1)) {
            const QString folder = it.key().left(at);
            if (const auto known = keptFolders.constFind(folder); known == keptFolders.constEnd() || id < *known)
                keptFolders.insert(folder, id); // the lowest, so that reports do not vary
        }
    }
    const auto keptId = [&](const QString& key) {
        const auto found = ids.constFind(key);
        return found == ids.constEnd() || removed[static_cast<std::size_t>(found->front())] ? -1 : found->front();
    };
    bool refused = false;
    const auto refuse = [&](const PackInput& input, std::int32_t file, const QString& below) {
        out(input.path,
            QStringLiteral("refused, \"%1\" would be both a file and a folder of \"%2\".")
                .arg(file >= 0 ? names[static_cast<std::size_t>(file)] : input.fullName, below));
        refused = true;
    };
    for (const PackInput& input : inputs) {
        const QString key = EntryKey(input.fullName);
        if (ids.contains(key))
            continue; // it replaces that entry
        if (const auto below = keptFolders.constFind(key); below != keptFolders.constEnd()) {
            refuse(input, -1, names[static_cast<std::size_t>(*below)]);
            continue;
        }
        for (qsizetype at = key.indexOf(u'\\'); at > 0; at = key.indexOf(u'\\', at + 1)) {
            if (const std::int32_t file = keptId(key.left(at)); file >= 0) {
                refuse(input, file, input.fullName);
                break;
            }
        }
    }
    return refused;
}

} // namespace

bool PlanUpdate(const BigDirectory& directory, const QString& archive, const std::vector<PackInput>& inputs,
    const QStringList& removes, const PackMessage& out, UpdatePlan& plan)
{
    plan = UpdatePlan();
    const QHash<QString, std::vector<std::int32_t>> ids = idsByKey(directory, plan.oldNames);
    const auto count = static_cast<std::size_t>(directory.FileCount());
    std::vector<bool> removed(count, false);
    QHash<QString, const PackInput*> given;
    for (const PackInput& input : inputs)
        given.insert(EntryKey(input.fullName), &input);
    bool refused = false;
    for (const QString& name : removes) {
        NamePattern pattern(ToUtf8(name));
        // Wildcards in a name that some entry has as written are its own.
        for (auto it = ids.constBegin(); pattern.isGlob() && it != ids.constEnd(); ++it)
            pattern.namesAsWritten(ToUtf8(it.key()));
        bool matched = false;
        for (auto it = ids.constBegin(); it != ids.constEnd(); ++it) {
            if (!pattern.matches(ToUtf8(it.key())))
                continue;
            matched = true;
            if (given.contains(it.key())) {
                out(archive, QStringLiteral("\"%1\": both removed and given (\"%2\").").arg(it.key(), name));
                refused = true;
            }
            for (const std::int32_t id : *it)
                removed[static_cast<std::size_t>(id)] = true;
        }
        if (!matched) {
            out(archive, QStringLiteral("\"%1\": not in the archive.").arg(name));
            refused = true;
        }
    }
    refused = refusedAsFileAndFolder(ids, plan.oldNames, removed, inputs, out) || refused;
    if (refused)
        return false;

    // Old entries keep their places, a given file taking the place of the
    // entry that lookups find; files for new names go at the end.
    QHash<std::int32_t, const PackInput*> replacing;
    std::vector<const PackInput*> added;
    for (const PackInput& input : inputs) {
        const auto found = ids.constFind(EntryKey(input.fullName));
        if (found == ids.constEnd())
            added.push_back(&input);
        else
            replacing.insert(found->front(), &input);
    }
    // Kept entries' areas: the bytes from the name to the end of the stored
    // data.
    struct Area {
        qint64 start;
        qint64 end;
        std::int32_t slot;
    };
    std::vector<Area> kept;
    for (std::int32_t id = 0; id < directory.FileCount(); ++id) {
        if (removed[static_cast<std::size_t>(id)]) {
            ++plan.removed;
            continue;
        }
        const UpdateSlot slot{id, replacing.value(id)};
        if (!slot.file) {
            const StoredRange stored = directory.Stored(id); // checked to lie inside the file
            const std::int64_t end = directory.DataOffset(id) + stored.size;
            // Only an empty entry's byte after its name may lie past the end.
            if (end - (stored.size == 0 ? 1 : 0) > directory.FileSize())
                throw BigRuntimeError(failure::PastEndOfFile, "GetFileName",
                    "The name of entry " + std::to_string(id) + " runs past the end of the file.");
            kept.push_back(Area{directory.Entry(id).entryOffset, end, static_cast<std::int32_t>(plan.entries.size())});
        }
        plan.entries.push_back(slot);
    }
    for (const PackInput* file : added)
        plan.entries.push_back(UpdateSlot{-1, file});

    // Overlapping areas join into one span, copied once.
    std::stable_sort(kept.begin(), kept.end(), [](const Area& a, const Area& b) { return a.start < b.start; });
    qint64 areas = 0;
    for (const Area& area : kept) {
        UpdateSlot& slot = plan.entries[static_cast<std::size_t>(area.slot)];
        if (plan.spans.empty() || area.start >= plan.spans.back().start + plan.spans.back().size)
            plan.spans.push_back(CopiedSpan{area.start, 0, slot.copiedId, 0});
        CopiedSpan& span = plan.spans.back();
        span.size = std::max(span.size, area.end - span.start);
        ++span.entries;
        slot.span = static_cast<std::int32_t>(plan.spans.size() - 1);
    }
    for (const CopiedSpan& span : plan.spans)
        areas += span.size;

    // Pieces are written in the order they lie in the old archive, a file
    // that replaces an entry where that entry's area was, new files last.
    std::vector<qint64> placeOf;
    std::vector<bool> spanPlaced(plan.spans.size(), false);
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        const UpdateSlot& slot = plan.entries[i];
        if (slot.file) {
            areas += AreaSize(slot.file->storedName.size(), slot.file->size);
            plan.writeOrder.push_back(UpdateStep{static_cast<std::int32_t>(i), -1});
            placeOf.push_back(slot.copiedId >= 0 ? directory.Entry(slot.copiedId).entryOffset : kLargestArchive + 1);
        } else if (!spanPlaced[static_cast<std::size_t>(slot.span)]) {
            spanPlaced[static_cast<std::size_t>(slot.span)] = true;
            plan.writeOrder.push_back(UpdateStep{-1, slot.span});
            placeOf.push_back(plan.spans[static_cast<std::size_t>(slot.span)].start);
        }
    }
    plan.replaced = static_cast<int>(replacing.size());
    plan.added = static_cast<int>(added.size());
    CheckArchiveSize(ArchiveSize(static_cast<qint64>(plan.entries.size()), areas));

    std::vector<std::size_t> order(plan.writeOrder.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return placeOf[a] < placeOf[b]; });
    std::vector<UpdateStep> steps;
    steps.reserve(order.size());
    for (const std::size_t i : order)
        steps.push_back(plan.writeOrder[i]);
    plan.writeOrder = std::move(steps);
    return true;
}

bool WriteUpdatedArchive(const QString& target, const BigDirectory& directory, const UpdatePlan& plan, int level,
    const PackProgress& progress, const PackStop& stop, int threads)
{
    const auto count = static_cast<std::int32_t>(plan.entries.size());
    ArchiveWriter writer(ToUtf8(target), count, directory.HeaderReserved());
    const auto nameOf = [&](std::int32_t id) {
        const QString& name = plan.oldNames[static_cast<std::size_t>(id)];
        return name.isEmpty() ? QStringLiteral("entry %1").arg(id) : name;
    };
    std::vector<PackPiece> pieces;
    pieces.reserve(plan.writeOrder.size());
    for (const UpdateStep& step : plan.writeOrder)
        pieces.push_back(step.slot >= 0 ? PackPiece{plan.entries[static_cast<std::size_t>(step.slot)].file, step.slot}
                                        : PackPiece{});
    std::vector<std::int64_t> spanAt(plan.spans.size(), 0);
    int done = 0;
    const auto announce = [&](std::size_t i) {
        const UpdateStep& step = plan.writeOrder[i];
        if (step.slot >= 0) {
            ++done;
            if (progress)
                progress(done, count, pieces[i].file->fullName);
        } else {
            const CopiedSpan& span = plan.spans[static_cast<std::size_t>(step.span)];
            done += span.entries;
            if (progress)
                progress(done, count, nameOf(span.firstId));
        }
    };
    const auto copySpan = [&](std::size_t i) {
        const std::int32_t index = plan.writeOrder[i].span;
        const CopiedSpan& span = plan.spans[static_cast<std::size_t>(index)];
        spanAt[static_cast<std::size_t>(index)] =
            writer.CopyArea(directory, span.start, span.size, "entry " + std::to_string(span.firstId));
    };
    if (!WritePackPieces(writer, pieces, level, threads, announce, copySpan, stop))
        return false;
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        const UpdateSlot& slot = plan.entries[i];
        if (slot.file)
            continue;
        const CopiedSpan& span = plan.spans[static_cast<std::size_t>(slot.span)];
        const qint64 at =
            spanAt[static_cast<std::size_t>(slot.span)] + directory.Entry(slot.copiedId).entryOffset - span.start;
        writer.AddCopiedRecord(static_cast<std::int32_t>(i), directory, slot.copiedId, at);
    }
    writer.Commit();
    return true;
}

} // namespace pelkora
