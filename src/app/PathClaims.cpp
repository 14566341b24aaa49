#include "app/PathClaims.h"

#include "archive/SafeName.h"
#include "support/EntryKey.h"

namespace pelkora {
namespace {

constexpr char kSeparator = '\\';

// The name of `key` that starts at `from`; `last` says whether it ends the key.
std::string_view nameAt(std::string_view key, std::size_t from, bool& last)
{
    const std::size_t end = key.find(kSeparator, from);
    last = end == std::string_view::npos;
    return key.substr(from, (last ? key.size() : end) - from);
}

} // namespace

std::optional<PathClash> PathClaims::claim(std::int32_t id, std::string_view fullName)
{
    if (!UnsafeNameReason(fullName).empty())
        return std::nullopt;
    std::string key = EntryKey(fullName);

    // Down the nodes already claimed, as far as they go: a file on the way or
    // at the end, or a folder at the end, is some other entry's place.
    std::int32_t parent = -1;
    std::size_t from = 0;
    for (;;) {
        bool last = false;
        const std::string_view name = nameAt(key, from, last);
        const auto found = mNodes.find(NodeKey{parent, name});
        if (found == mNodes.end())
            break;
        const Node node = mNodeData[static_cast<std::size_t>(found->second)];
        if (node.file || last) {
            const Holder& holder = mHolders[static_cast<std::size_t>(node.holder)];
            const PathClash::Kind kind = !node.file ? PathClash::Kind::NameIsFolder
                : last                              ? PathClash::Kind::SameName
                                                    : PathClash::Kind::BelowFile;
            return PathClash{kind, holder.id, holder.fullName};
        }
        parent = found->second;
        from += name.size() + 1;
    }

    // The rest of the path is free: this entry holds it. Holders stay where
    // they are put, so the nodes may view their keys.
    const auto holder = static_cast<std::int32_t>(mHolders.size());
    mHolders.push_back({id, std::string(fullName), std::move(key)});
    const std::string_view held = mHolders.back().key;
    for (;;) {
        bool last = false;
        const std::string_view name = nameAt(held, from, last);
        const auto node = static_cast<std::int32_t>(mNodeData.size());
        mNodeData.push_back({holder, last});
        mNodes.emplace(NodeKey{parent, name}, node);
        if (last)
            return std::nullopt;
        parent = node;
        from += name.size() + 1;
    }
}

std::string PathClashText(std::string_view fullName, std::int32_t id, const PathClash& clash)
{
    std::string text = "\"";
    text += fullName;
    text += "\" (entry " + std::to_string(id) + "): skipped, ";
    text += PathClashReason(clash);
    text += '.';
    return text;
}

std::string PathClashReason(const PathClash& clash)
{
    const std::string holder = "entry " + std::to_string(clash.holder);
    switch (clash.kind) {
    case PathClash::Kind::SameName:
        return holder + " has the same name";
    case PathClash::Kind::NameIsFolder:
        return holder + " (\"" + clash.holderName + "\") has it as a folder";
    case PathClash::Kind::BelowFile:
        return holder + " has its folder \"" + clash.holderName + "\" as a file";
    }
    return {};
}

} // namespace pelkora
