#pragma once
// Which of the entries extracted together gets a path. Two entries want the
// same place when their names are one key (EntryKey: any letter case), or
// when one's name is a folder of the other's ("x" and "x\y"). Written as they
// come, the outcome would depend on which thread or row reaches the place
// first; instead the entries claim their paths before anything is written,
// in ID order, and the first claim holds. An entry that loses is not written
// and is reported with the entry that holds its place.

#include <QHash>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

namespace pelkora {

struct PathClash {
    enum class Kind {
        SameName,     // the holder has the same name
        NameIsFolder, // the holder's name has this entry's name as a folder
        BelowFile,    // a folder of this entry's name is the holder's file
    };
    Kind kind;
    std::int32_t holder;
    QString holderName;
};

class PathClaims {
public:
    // Claims `fullName` for entry `id`; ids come in increasing order. Empty
    // when the entry has its path, else what holds it. A name extraction
    // refuses (SafeName) claims nothing: it is never written.
    std::optional<PathClash> claim(std::int32_t id, const QString& fullName);

private:
    // A folder or file of a claimed path: one name below its parent node
    // (-1: the destination itself), the name viewing a holder's key.
    struct NodeKey {
        std::int32_t parent;
        QStringView name;
        bool operator==(const NodeKey&) const = default;
    };
    friend std::size_t qHash(const NodeKey& key, std::size_t seed) noexcept
    {
        return qHashMulti(seed, key.parent, key.name);
    }
    struct Node {
        std::int32_t holder; // index into mHolders
        bool file;
    };
    struct Holder {
        std::int32_t id;
        QString fullName;
        QString key; // the characters the holder's nodes view
    };

    QHash<NodeKey, std::int32_t> mNodes; // -> index into mNodeData
    std::vector<Node> mNodeData;
    std::vector<Holder> mHolders;
};

// The report of an entry that lost its path: `"x" (entry 5): skipped, ...`.
QString PathClashText(const QString& fullName, std::int32_t id, const PathClash& clash);
// Why it lost it, the end of that report: `entry 0 has the same name`.
QString PathClashReason(const PathClash& clash);

} // namespace pelkora
