/*
 * Reads the process's mount table into records of mount point, file system type and source,
 * undoing the table's octal escapes in the point and the source. MountPointPath turns a path into
 * the absolute form the table's mount points use, and falls back to resolving only the parent
 * folder, so a mount point whose file system no longer answers can still be compared with the
 * table.
 */
#include "cli/MountTable.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pelkora::cli {
namespace {

// The table writes blanks, tabs, line ends and backslashes as "\ooo".
std::string unescaped(const std::string& field)
{
    // Each backslash followed by three octal digits becomes one byte and everything else is copied
    // as it stands: "a\040b" becomes "a b", while a backslash without three octal digits after it
    // is kept.
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto digit = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && digit(i + 1) && digit(i + 2) && digit(i + 3)) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

std::optional<std::vector<MountRecord>> ReadMountTable()
{
    std::ifstream table("/proc/self/mountinfo");
    if (!table)
        return std::nullopt;
    // ID, parent ID, device, root, mount point, options, optional fields
    // ending in "-", then type, source and the file system's options.
    std::vector<MountRecord> mounts;
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string skip, point, field;
        // The fifth field is the mount point; the four before it are read into skip and dropped.
        fields >> skip >> skip >> skip >> skip >> point;
        // Skips the mount options and any number of optional fields up to and including the "-"
        // separator, so the next two fields are always the type and the source.
        while (fields >> field && field != "-") { }
        MountRecord record;
        record.point = unescaped(point);
        fields >> record.type >> field;
        record.source = unescaped(field);
        mounts.push_back(std::move(record));
    }
    return mounts;
}

std::string MountPointPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved))
        return resolved;
    // Trailing slashes would leave the last name empty, so they are dropped, keeping a lone "/":
    // "mnt/arch/" becomes "mnt/arch", split into folder "mnt" and name "arch".
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    // A path with no slash is resolved against ".", and one whose only slash leads, such as "/x",
    // against "/".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (!::realpath(folder.c_str(), resolved))
        return {};
    if (name.empty() || name == ".")
        return resolved;
    // ".." names the resolved folder's parent: "a/.." with "a" resolving to "/home/u/a" gives
    // "/home/u", and a folder directly below "/" gives "/".
    if (name == "..") {
        const std::string above = resolved;
        const std::size_t at = above.rfind('/');
        return at == 0 || at == std::string::npos ? "/" : above.substr(0, at);
    }
    const std::string base = resolved;
    // Avoids a double slash when the folder resolves to the root.
    return base == "/" ? "/" + name : base + '/' + name;
}

} // namespace pelkora::cli
