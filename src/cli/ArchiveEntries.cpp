/*
 * Turns a loaded cBig into what the command-line verbs work on. OpenArchive loads an archive and
 * explains a failure; ReadEntries and ReadListedOrder read every name; EntrySelector and
 * SelectEntries filter names by NAME and exclude patterns. Names are copied into TextArena blocks
 * and handed out as QStrings that point into those blocks without owning them, so a table must
 * outlive the names taken from it. An entry whose name cannot be read is reported under the
 * archive's path and skipped, and anyFailed is set, rather than the read stopping.
 */
#include "cli/ArchiveEntries.h"
#include "app/QtText.h"

#include "app/TimestampText.h"
#include "archive/BigRuntimeError.h"
#include "cli/NamePattern.h"

#include <QFileInfo>

#include <algorithm>
#include <new>

namespace pelkora::cli {

// Load raises BigRuntimeError for a file it cannot read and std::bad_alloc when memory runs out;
// both end as a printed error and false.
bool OpenArchive(cBig& big, const QString& path, CliOutput& out)
{
    try {
        if (big.Load(ToUtf8(path)))
            return true;
        QString description = ToQString(big.Error().Description());
        if (big.Error().Number() == cError::FileNotFound) {
            // The reader only knows "not found"; say what the path is instead.
            const QFileInfo info(path);
            if (info.isDir())
                description += QStringLiteral(" (it is a directory)");
            else if (info.exists() || info.isSymLink())
                description += info.exists() ? QStringLiteral(" (it is not a regular file)")
                                             : QStringLiteral(" (it is a broken symbolic link)");
        }
        out.Error(path, description);
    } catch (const BigRuntimeError& e) {
        out.Error(path, ToQString(e.description()));
    } catch (const std::bad_alloc&) {
        out.Error(path, QStringLiteral("out of memory reading the directory."));
    }
    return false;
}

QString TextArena::add(QStringView text)
{
    const auto size = static_cast<std::size_t>(text.size());
    // A new block starts when the text would pass the last block's reserved capacity. A text
    // longer than kBlock (2,097,152 characters) gets a block of its own size, so a
    // 3,000,000-character text reserves 3,000,000.
    if (mBlocks.empty() || mBlocks.back().size() + size > mBlocks.back().capacity()) {
        mBlocks.emplace_back();
        mBlocks.back().reserve(std::max(static_cast<std::size_t>(kBlock), size));
    }
    // Within the reserved room a block never moves, so earlier texts stay put.
    LargeVector<char16_t>& block = mBlocks.back();
    const std::size_t at = block.size();
    block.insert(block.end(), text.utf16(), text.utf16() + size);
    // fromRawData copies nothing: the QString refers to the block's characters and is valid only
    // while this arena lives.
    return QString::fromRawData(reinterpret_cast<const QChar*>(block.data() + at), text.size());
}

EntryTable ReadEntries(cBig& big, const QString& archive, CliOutput& out, bool& anyFailed)
{
    EntryTable table;
    table.entries.reserve(static_cast<std::size_t>(big.FileCount()));
    for (std::int32_t id = 0; id < big.FileCount(); ++id) {
        try {
            table.entries.push_back({id, table.names.add(ToQString(big.GetFileName(id)))});
        } catch (const BigRuntimeError& e) {
            out.Error(archive, QStringLiteral("entry %1: %2").arg(id).arg(ToQString(e.description())));
            anyFailed = true;
        }
    }
    return table;
}

EntrySelector::EntrySelector(const QStringList& names, const QStringList& excludes)
{
    for (const QString& name : names)
        mWanted.emplace_back(ToUtf8(name));
    for (const QString& name : excludes)
        mUnwanted.emplace_back(ToUtf8(name));
    mUsed.assign(mWanted.size(), false);
}

bool EntrySelector::wantsEveryName() const
{
    const auto glob = [](const NamePattern& p) { return p.isGlob(); };
    return std::any_of(mWanted.begin(), mWanted.end(), glob) || std::any_of(mUnwanted.begin(), mUnwanted.end(), glob);
}

void EntrySelector::notice(const QString& fullName)
{
    const std::string lower = EntryKey(ToUtf8(fullName));
    for (std::vector<NamePattern>* patterns : {&mWanted, &mUnwanted}) {
        for (NamePattern& p : *patterns) {
            if (p.isGlob())
                p.namesAsWritten(lower);
        }
    }
}

bool EntrySelector::selects(const QString& fullName)
{
    if (mWanted.empty() && mUnwanted.empty())
        return true;
    const std::string lower = EntryKey(ToUtf8(fullName));
    // Without NAMEs, every entry starts chosen and only excludes drop it. Each matching NAME is
    // marked used, even when an exclude then drops the entry, so reportUnused does not report it.
    bool chosen = mWanted.empty();
    for (std::size_t i = 0; i < mWanted.size(); ++i) {
        if (mWanted[i].matches(lower)) {
            chosen = true;
            mUsed[i] = true;
        }
    }
    const auto excluded = [&](const NamePattern& p) { return p.matches(lower); };
    return chosen && std::none_of(mUnwanted.begin(), mUnwanted.end(), excluded);
}

bool EntrySelector::reportUnused(const QString& archive, CliOutput& out) const
{
    bool any = false;
    for (std::size_t i = 0; i < mWanted.size(); ++i) {
        if (!mUsed[i]) {
            out.Error(archive, u'"' + ToQString(mWanted[i].text()) + QStringLiteral("\": not in the archive."));
            any = true;
        }
    }
    return any;
}

std::vector<const CliEntry*> SelectEntries(const std::vector<CliEntry>& entries, const QStringList& names,
    const QStringList& excludes, const QString& archive, CliOutput& out, bool& anyFailed)
{
    EntrySelector selector(names, excludes);
    if (selector.wantsEveryName()) {
        for (const CliEntry& e : entries)
            selector.notice(e.name);
    }
    std::vector<const CliEntry*> selected;
    // Room for every entry is reserved only when no NAMEs are given; with NAMEs, the vector grows
    // as matches come.
    selected.reserve(names.isEmpty() ? entries.size() : 0);
    for (const CliEntry& e : entries) {
        if (selector.selects(e.name))
            selected.push_back(&e);
    }
    if (selector.reportUnused(archive, out))
        anyFailed = true;
    return selected;
}

ListedOrder ReadListedOrder(cBig& big, const QString& archive, CliOutput& out, bool& anyFailed)
{
    ListedOrder listed;
    LargeVector<QStringView> keys;
    keys.reserve(static_cast<std::size_t>(big.FileCount()));
    QString key; // reused, so that making a key allocates nothing
    for (std::int32_t id = 0; id < big.FileCount(); ++id) {
        try {
            const QString name = ToQString(big.GetFileName(id));
            const qsizetype slash = name.lastIndexOf(u'\\');
            key.resize(0);
            AppendSortCellOf(key, name);
            keys.push_back(listed.mKeys.add(key));
            // The row keeps the ID, the folder part's length and the full length. For
            // "data\maps\a.map", the last backslash is at 9, giving pathLength 10 and nameLength
            // 15; a name without a backslash gets 0, since lastIndexOf answers -1.
            listed.mRows.push_back({id, static_cast<std::int32_t>(slash + 1), static_cast<std::int32_t>(name.size())});
        } catch (const BigRuntimeError& e) {
            out.Error(archive, QStringLiteral("entry %1: %2").arg(id).arg(ToQString(e.description())));
            anyFailed = true;
        }
    }
    // keys and mRows grow together, so index i means the same entry in both, and mOrder holds
    // those indexes in sorted order. keys is sorted before it is moved in.
    listed.mOrder = SortOrder(keys);
    listed.mKeyViews = std::move(keys);
    return listed;
}

CliEntry ListedOrder::at(std::size_t place) const
{
    const std::size_t i = mOrder[place];
    const Row& row = mRows[i];
    const QStringView key = mKeyViews[i];
    const qsizetype file = row.nameLength - row.pathLength;
    // The key is [mark, path] type name: the path follows the mark, the
    // file's name ends the key.
    if (row.pathLength == 0)
        return {row.id, key.right(file).toString()};
    QString name;
    name.reserve(row.nameLength);
    // For pathLength 10 and nameLength 15, file is 5: the name is the 10 characters after the
    // key's one-character mark, then the key's last 5 characters.
    name.append(key.mid(1, row.pathLength)).append(key.right(file));
    return {row.id, name};
}

} // namespace pelkora::cli
