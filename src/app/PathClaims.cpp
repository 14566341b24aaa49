#include "app/PathClaims.h"

#include "app/QtText.h"

#include "archive/SafeName.h"
#include "support/EntryKey.h"

namespace pelkora {
namespace {

const QChar kSeparator = u'\\';

// The name of `key` that starts at `from`; `last` says whether it ends the key.
QStringView nameAt(const QString& key, qsizetype from, bool& last)
{
    const qsizetype end = key.indexOf(kSeparator, from);
    last = end < 0;
    return QStringView(key).sliced(from, (last ? key.size() : end) - from);
}

} // namespace

std::optional<PathClash> PathClaims::claim(std::int32_t id, const QString& fullName)
{
    const std::string name = ToUtf8(fullName);
    if (!UnsafeNameReason(name).empty())
        return std::nullopt;
    QString key = ToQString(EntryKey(name));

    // Down the nodes already claimed, as far as they go: a file on the way or
    // at the end, or a folder at the end, is some other entry's place.
    std::int32_t parent = -1;
    qsizetype from = 0;
    for (;;) {
        bool last = false;
        const QStringView name = nameAt(key, from, last);
        const auto found = mNodes.constFind(NodeKey{parent, name});
        if (found == mNodes.cend())
            break;
        const Node node = mNodeData[static_cast<std::size_t>(*found)];
        if (node.file || last) {
            const Holder& holder = mHolders[static_cast<std::size_t>(node.holder)];
            const PathClash::Kind kind = !node.file ? PathClash::Kind::NameIsFolder
                : last                              ? PathClash::Kind::SameName
                                                    : PathClash::Kind::BelowFile;
            return PathClash{kind, holder.id, holder.fullName};
        }
        parent = *found;
        from += name.size() + 1;
    }

    // The rest of the path is free: this entry holds it. Moving the key keeps
    // its characters where they are, so the nodes may view them.
    const auto holder = static_cast<std::int32_t>(mHolders.size());
    mHolders.push_back({id, fullName, std::move(key)});
    const QString& held = mHolders.back().key;
    for (;;) {
        bool last = false;
        const QStringView name = nameAt(held, from, last);
        const auto node = static_cast<std::int32_t>(mNodeData.size());
        mNodeData.push_back({holder, last});
        mNodes.insert(NodeKey{parent, name}, node);
        if (last)
            return std::nullopt;
        parent = node;
        from += name.size() + 1;
    }
}

QString PathClashText(const QString& fullName, std::int32_t id, const PathClash& clash)
{
    // One arg() call per text: a name may hold "%1".
    return QStringLiteral("\"%1\" (entry %2): skipped, ").arg(fullName, QString::number(id)) + PathClashReason(clash)
        + u'.';
}

QString PathClashReason(const PathClash& clash)
{
    const QString holder = QString::number(clash.holder);
    switch (clash.kind) {
    case PathClash::Kind::SameName:
        return QStringLiteral("entry %1 has the same name").arg(holder);
    case PathClash::Kind::NameIsFolder:
        return QStringLiteral("entry %1 (\"%2\") has it as a folder").arg(holder, clash.holderName);
    case PathClash::Kind::BelowFile:
        return QStringLiteral("entry %1 has its folder \"%2\" as a file").arg(holder, clash.holderName);
    }
    return {};
}

} // namespace pelkora
