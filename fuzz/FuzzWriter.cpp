// Packs a tree of files made from the input the way `create` does, reads the
// archive back and compares every entry's name, bytes and record with the
// tree; then updates it the way `update` and the window's Add or Replace
// Files do (files replaced in another letter case or added, names and
// folders removed) and compares again. Names that clash, removes that match
// nothing or a given file, and added files that would make a name both a
// file and a folder must be refused instead, with nothing written. Any other
// difference or failure aborts.
//
// Input: the create level (0 stores), the update level, the update's style;
// the tree's files (name, content); the given files; the removes.

#include "FuzzFile.h"
#include "FuzzTree.h"

#include "app/ExtractEntry.h"
#include "app/PackArchive.h"
#include "app/PackInputs.h"
#include "app/QtText.h"
#include "app/UpdateArchive.h"
#include "archive/BigDirectory.h"
#include "archive/BigRuntimeError.h"
#include "archive/cBig.h"
#include "support/AnsiText.h"
#include "support/EntryKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace pelkora;

namespace {

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "writer fuzz: %s\n", qPrintable(EscapeControls(what)));
    std::abort();
}

// An entry the archive must hold: a file of the tree, or an entry of the
// first archive copied by the update (its record and stored bytes kept).
struct Want {
    QString name;
    QByteArray bytes;
    std::int32_t copiedFrom = -1;
};

// Two entries that cannot both be: the same name, or one a folder of the
// other. Keys are lower-cased.
bool clash(const QString& a, const QString& b)
{
    return a == b || a.startsWith(b + u'\\') || b.startsWith(a + u'\\');
}

void sortByStoredName(std::vector<Want>& wants)
{
    std::stable_sort(wants.begin(), wants.end(),
        [](const Want& a, const Want& b) { return ToAnsiForHash(ToUtf8(a.name)) < ToAnsiForHash(ToUtf8(b.name)); });
}

struct Messages {
    QStringList lines;
    PackMessage sink()
    {
        return [this](const QString& what, const QString& reason) { lines << what + QStringLiteral(": ") + reason; };
    }
};

// Progress must count up to the number of entries, told each time.
struct ProgressCheck {
    int last = 0;
    int total = -1;
    bool byOne = true;
    bool ok = true;
    PackProgress sink()
    {
        return [this](int done, int count, const QString&) {
            ok = ok && done > last && (!byOne || done == last + 1) && done <= count && (total < 0 || count == total);
            last = done;
            total = count;
        };
    }
    void expect(std::size_t entries, const char* stage) const
    {
        if (!ok || (entries > 0 && last != static_cast<int>(entries)))
            fail(QStringLiteral("%1: progress went wrong, last %2 of %3 entries").arg(stage).arg(last).arg(entries));
    }
};

void expectEntry(cBig& big, std::int32_t id, const Want& want, int level, const BigDirectory* first, const char* stage)
{
    const BigDirectory& dir = *big.Directory();
    const QString where = QStringLiteral("%1: entry %2 \"%3\"").arg(QLatin1String(stage)).arg(id).arg(want.name);
    QString name;
    QByteArray bytes;
    try {
        name = ToQString(dir.Name(id));
        bytes = ToQByteArray(ReadEntryContent(dir, id));
    } catch (const BigRuntimeError& e) {
        fail(where + QStringLiteral(" cannot be read: ") + ToQString(e.description()));
    }
    if (name != want.name)
        fail(where + QStringLiteral(" is named \"%1\"").arg(name));
    if (bytes != want.bytes)
        fail(where + QStringLiteral(" holds %1 other bytes, %2 expected").arg(bytes.size()).arg(want.bytes.size()));
    const BigEntry& e = dir.Entry(id);
    if (e.uncompressedSize != want.bytes.size())
        fail(where + QStringLiteral(" records size %1").arg(e.uncompressedSize));
    // A stream only when it is the smaller; level 0 stores.
    if (e.compressedFlag ? e.compressedSize >= e.uncompressedSize || (level == 0 && want.copiedFrom < 0)
                         : e.compressedSize != e.uncompressedSize)
        fail(where + QStringLiteral(" records packed %1 (flag %2)").arg(e.compressedSize).arg(e.compressedFlag));
    if (want.copiedFrom >= 0) {
        const BigEntry& o = first->Entry(want.copiedFrom);
        if (e.hash() != o.hash() || e.nameLength != o.nameLength || e.compressedSize != o.compressedSize
            || e.timestamp != o.timestamp || e.compressedFlag != o.compressedFlag
            || dir.Blob(id) != first->Blob(want.copiedFrom))
            fail(where + QStringLiteral(" is not entry %1 as it lay").arg(want.copiedFrom));
    }
    for (const QString& asked : {name, OtherCase(name, 0xFFFFFFFFu), OtherCase(name, 0x55555555u)})
        if (big.FindFullName(ToUtf8(asked)) != id)
            fail(where + QStringLiteral(" is not found as \"%1\"").arg(asked));
}

void expectArchive(const QString& path, const std::vector<Want>& wants, int level, const BigDirectory* first,
    const char* stage)
{
    cBig big;
    try {
        if (!big.Load(ToUtf8(path)))
            fail(QStringLiteral("%1: the archive does not load: %2").arg(stage, ToQString(big.Error().Description())));
    } catch (const BigRuntimeError& e) {
        fail(QStringLiteral("%1: the archive does not load: %2").arg(stage, ToQString(e.description())));
    }
    if (big.FileCount() != static_cast<std::int32_t>(wants.size()))
        fail(QStringLiteral("%1: %2 entries, %3 expected").arg(stage).arg(big.FileCount()).arg(wants.size()));
    for (std::int32_t id = 0; id < big.FileCount(); ++id)
        expectEntry(big, id, wants[static_cast<std::size_t>(id)], level, first, stage);
}

struct Workspace {
    FuzzFile anchor{"writer", ".big"}; // the per-process folder, removed at exit
    QString tree = anchor.folder() + QStringLiteral("/tree");
    QString patch = anchor.folder() + QStringLiteral("/patch");
    QString archive = anchor.folder() + QStringLiteral("/first.big");
    QString updated = anchor.folder() + QStringLiteral("/updated.big");

    void clean() const
    {
        QDir(tree).removeRecursively();
        QDir(patch).removeRecursively();
        QFile::remove(archive);
        QFile::remove(updated);
    }
    // Only the archives and the two trees: a temporary file left beside is
    // a finding.
    void expectOnly(const QStringList& names, const char* stage) const
    {
        QStringList found = QDir(anchor.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        found.removeAll(QStringLiteral("tree"));
        found.removeAll(QStringLiteral("patch"));
        found.sort();
        QStringList wanted = names;
        wanted.sort();
        if (found != wanted)
            fail(QStringLiteral("%1: the folder holds %2").arg(stage, found.join(u' ')));
    }
};

// The first archive's files, made and packed; false when the names clash and
// create refused them as it must.
bool createArchive(FuzzBytes& in, NameMaker& names, std::int64_t& budget, const Workspace& ws, int level,
    std::vector<Want>& wants)
{
    DiskTree disk(ws.tree);
    for (int count = in.byte() % 11; count > 0; --count) {
        const QString name = names.name(in);
        Want want{name, MakeContent(in, budget)};
        if (disk.add(name, want.bytes))
            wants.push_back(want);
    }
    bool clashes = false;
    for (std::size_t i = 0; i < wants.size(); ++i)
        for (std::size_t j = i + 1; j < wants.size(); ++j)
            clashes = clashes || clash(EntryKey(wants[i].name), EntryKey(wants[j].name));

    Messages messages;
    std::vector<PackInput> inputs;
    const bool collected = CollectPackInputs({ws.tree}, false, messages.sink(), inputs);
    if (clashes) {
        if (collected)
            fail(QStringLiteral("create: names that clash were taken"));
        return false;
    }
    if (!collected || inputs.size() != wants.size())
        fail(QStringLiteral("create: %1 of %2 files collected: %3")
                 .arg(inputs.size())
                 .arg(wants.size())
                 .arg(messages.lines.join(u'\n')));
    ProgressCheck progress;
    try {
        if (!WriteNewArchive(ws.archive, inputs, level, progress.sink(), {}))
            fail(QStringLiteral("create: stopped unasked"));
    } catch (const BigRuntimeError& e) {
        fail(QStringLiteral("create failed: ") + ToQString(e.description()));
    }
    progress.expect(wants.size(), "create");
    sortByStoredName(wants);
    expectArchive(ws.archive, wants, level, nullptr, "create");
    ws.expectOnly({QFileInfo(ws.archive).fileName()}, "create");
    return true;
}

// A remove: an entry's name or one of its folders, in another letter case,
// with "/" for "\" and a trailing "/" now and then; or a name no entry has.
QString makeRemove(FuzzBytes& in, const std::vector<Want>& first)
{
    const std::uint8_t how = in.byte();
    if (first.empty() || how % 4 == 3)
        return QStringLiteral("no-such-entry-%1").arg(in.byte());
    QString text = first[in.byte() % first.size()].name;
    if (how % 4 == 2 && text.contains(u'\\')) {
        const auto folders = text.count(u'\\');
        qsizetype cut = -1;
        for (int i = 0, keep = 1 + in.byte() % folders; i < keep; ++i)
            cut = text.indexOf(u'\\', cut + 1);
        text.truncate(cut);
        if (how & 0x20)
            text += u'\\';
    }
    text = OtherCase(text, in.byte() * 0x01010101u);
    if (how & 0x10)
        text.replace(u'\\', u'/');
    return text;
}

// The keys of the first archive's entries that `text` selects, read as
// written (it names an entry or a folder of the archive) or nothing.
std::vector<std::size_t> selected(const QString& text, const std::vector<Want>& first)
{
    QString key = EntryKey(text).replace(u'/', u'\\');
    while (key.endsWith(u'\\'))
        key.chop(1);
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const QString entry = EntryKey(first[i].name);
        if (entry == key || entry.startsWith(key + u'\\'))
            hits.push_back(i);
    }
    return hits;
}

void updateArchive(FuzzBytes& in, NameMaker& names, std::int64_t& budget, const Workspace& ws,
    const std::vector<Want>& first)
{
    const int level = in.byte() % 10;
    const std::uint8_t style = in.byte();
    const bool fromWindow = style & 1; // FILE arguments into one folder of the archive
    const bool inPlace = style & 2;
    const QString target = inPlace ? ws.archive : ws.updated;

    // The folder the window puts files into: the root, one of an entry, or
    // a new one (perhaps a file's name).
    QString into;
    if (fromWindow) {
        const std::uint8_t where = in.byte();
        if (where % 3 == 1 && !first.empty()) {
            const QString& name = first[in.byte() % first.size()].name;
            into = OtherCase(name.left(std::max<qsizetype>(0, name.lastIndexOf(u'\\'))), in.byte() * 0x01010101u);
        } else if (where % 3 == 2) {
            into = names.name(in);
        }
    }
    const QString intoKey = EntryKey(into);

    std::vector<Want> given;
    for (int count = in.byte() % 5; count > 0; --count) {
        const std::uint8_t how = in.byte();
        QString name;
        if (fromWindow) {
            // Beside an entry of that folder in another letter case, or new.
            std::vector<const Want*> beside;
            for (const Want& w : first) {
                const QString key = EntryKey(w.name);
                if (key.left(std::max<qsizetype>(0, key.lastIndexOf(u'\\'))) == intoKey)
                    beside.push_back(&w);
            }
            QString base;
            if ((how & 1) && !beside.empty()) {
                base = beside[in.byte() % beside.size()]->name.section(u'\\', -1);
                base = OtherCase(base, in.byte() * 0x01010101u);
            } else {
                base = names.component(in);
            }
            name = into.isEmpty() ? base : into + u'\\' + base;
        } else if ((how & 1) && !first.empty()) {
            name = first[in.byte() % first.size()].name;
            name = OtherCase(name, in.byte() * 0x01010101u);
        } else {
            name = names.name(in);
        }
        const QByteArray bytes = MakeContent(in, budget);
        const bool free = std::none_of(given.begin(), given.end(),
            [&](const Want& g) { return clash(EntryKey(g.name), EntryKey(name)); });
        if (free)
            given.push_back(Want{name, bytes});
    }
    QStringList removes;
    for (int count = in.byte() % 4; count > 0; --count)
        removes << makeRemove(in, first);

    // On disk: the tree below one DIR, or loose files.
    DiskTree disk(ws.patch);
    QStringList arguments;
    for (const Want& g : given) {
        const QString onDisk = fromWindow ? g.name.section(u'\\', -1) : g.name;
        if (!disk.add(onDisk, g.bytes))
            fail(QStringLiteral("update: cannot lay out \"%1\"").arg(g.name));
        if (fromWindow)
            arguments << ws.patch + u'/' + onDisk;
    }
    if (!fromWindow)
        arguments << ws.patch;

    // What the update must do.
    QHash<QString, std::size_t> givenByKey;
    for (std::size_t i = 0; i < given.size(); ++i)
        givenByKey.insert(EntryKey(given[i].name), i);
    std::vector<bool> removed(first.size(), false);
    bool refused = false;
    for (const QString& text : removes) {
        const std::vector<std::size_t> hits = selected(text, first);
        refused = refused || hits.empty();
        for (const std::size_t i : hits) {
            removed[i] = true;
            refused = refused || givenByKey.contains(EntryKey(first[i].name));
        }
    }
    std::vector<Want> wants;
    std::vector<bool> replacing(given.size(), false);
    int removedCount = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (removed[i]) {
            ++removedCount;
            continue;
        }
        const auto g = givenByKey.constFind(EntryKey(first[i].name));
        if (g != givenByKey.constEnd()) {
            replacing[*g] = true;
            wants.push_back(given[*g]);
        } else {
            wants.push_back(Want{first[i].name, first[i].bytes, static_cast<std::int32_t>(i)});
        }
    }
    std::vector<Want> added;
    for (std::size_t i = 0; i < given.size(); ++i)
        if (!replacing[i])
            added.push_back(given[i]);
    // An added file may not make a name both a file and a folder.
    for (const Want& a : added)
        for (const Want& w : wants)
            refused = refused || (w.copiedFrom >= 0 && clash(EntryKey(a.name), EntryKey(w.name)));
    sortByStoredName(added);
    const int replaced = static_cast<int>(given.size() - added.size());
    wants.insert(wants.end(), added.begin(), added.end());

    Messages messages;
    std::vector<PackInput> inputs;
    if (!CollectPackInputs(arguments, false, messages.sink(), inputs, into) || inputs.size() != given.size())
        fail(QStringLiteral("update: %1 of %2 files collected: %3")
                 .arg(inputs.size())
                 .arg(given.size())
                 .arg(messages.lines.join(u'\n')));
    cBig old;
    if (!old.Load(ToUtf8(ws.archive)))
        fail(QStringLiteral("update: the first archive does not load"));
    const std::shared_ptr<const BigDirectory> directory = old.Directory();
    UpdatePlan plan;
    bool planned = false;
    try {
        planned = PlanUpdate(*directory, ws.archive, inputs, removes, messages.sink(), plan);
    } catch (const BigRuntimeError& e) {
        fail(QStringLiteral("update: planning failed: ") + ToQString(e.description()));
    }
    if (refused) {
        if (planned)
            fail(QStringLiteral("update: planned although it must be refused (removes: %1)").arg(removes.join(u'|')));
        return;
    }
    if (!planned)
        fail(QStringLiteral("update: refused: ") + messages.lines.join(u'\n'));
    if (plan.replaced != replaced || plan.added != static_cast<int>(added.size()) || plan.removed != removedCount)
        fail(QStringLiteral("update: planned %1 replaced, %2 added, %3 removed; %4, %5, %6 expected")
                 .arg(plan.replaced)
                 .arg(plan.added)
                 .arg(plan.removed)
                 .arg(replaced)
                 .arg(added.size())
                 .arg(removedCount));
    ProgressCheck progress;
    progress.byOne = false;
    try {
        if (!WriteUpdatedArchive(target, *directory, plan, level, progress.sink(), {}))
            fail(QStringLiteral("update: stopped unasked"));
    } catch (const BigRuntimeError& e) {
        fail(QStringLiteral("update failed: ") + ToQString(e.description()));
    }
    progress.expect(wants.size(), "update");
    expectArchive(target, wants, level, directory.get(), "update");
    QStringList left{QFileInfo(ws.archive).fileName()};
    if (!inPlace)
        left << QFileInfo(ws.updated).fileName();
    ws.expectOnly(left, "update");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Workspace ws;
    ws.clean();
    FuzzBytes in(data, size);
    // The bytes all files of one input may take before they stay small.
    std::int64_t budget = 256 * 1024;
    const int level = in.byte() % 10;
    NameMaker names;
    std::vector<Want> first;
    if (createArchive(in, names, budget, ws, level, first))
        updateArchive(in, names, budget, ws, first);
    return 0;
}
