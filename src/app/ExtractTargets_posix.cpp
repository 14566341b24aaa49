/*
 * The POSIX half of the destination checks, on UTF-8 std::string paths. MakeDestination works like
 * mkdir -p over a path cleaned by cleanAbsolute. TargetExists walks an entry's "\"-separated name
 * below ExtractRoot(root) with lstat, so no link is followed on the way.
 */
#include "app/ExtractTargets.h"

#include "app/ExtractEntry.h"
#include "archive/SafeName.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace pelkora {
namespace {

// `path` made absolute against the working folder, with "." and ".." worked
// out by name, no "//" and no "/" at the end.
std::string cleanAbsolute(const std::string& path)
{
    // When the working folder cannot be found, the path is kept as given.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = std::filesystem::path(path);
    std::string clean = absolute.lexically_normal().string();
    // lexically_normal keeps a trailing "/", so "/w/a/./b/../c/" becomes "/w/a/c"; a lone "/" is
    // kept.
    while (clean.size() > 1 && clean.ends_with('/'))
        clean.pop_back();
    return clean;
}

} // namespace

std::string MakeDestination(const std::string& path)
{
    // An empty path names no folder and answers the ENOENT text.
    if (path.empty())
        return std::strerror(ENOENT); // no folder named
    const std::string absolute = cleanAbsolute(path);
    std::size_t from = 1;
    for (;;) {
        const std::size_t slash = absolute.find('/', from);
        const std::string prefix = slash == std::string::npos ? absolute : absolute.substr(0, slash);
        struct stat st { };
        // Existing folders fail with EEXIST and are checked below; the mode 0777 is reduced by the
        // umask.
        if (::mkdir(prefix.c_str(), 0777) != 0) {
            const int error = errno;
            const bool present = error == EEXIST && ::stat(prefix.c_str(), &st) == 0;
            if (!present || !S_ISDIR(st.st_mode)) {
                const std::string reason = std::strerror(present ? ENOTDIR : error);
                // Only an upper folder that failed is named after the reason.
                return prefix == absolute ? reason : reason + " (" + prefix + ")";
            }
        }
        if (slash == std::string::npos)
            return {};
        from = slash + 1;
    }
}

bool TargetExists(const std::string& root, const std::string& fullName)
{
    if (!UnsafeNameReason(fullName).empty())
        return false;
    std::string path = ExtractRoot(root);
    struct stat st { };
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = fullName.find('\\', from);
        const bool last = end == std::string::npos;
        // Appends the next component: with root "/d" and "a\b.txt", "/d/a" is checked, then
        // "/d/a/b.txt".
        path.append(fullName, from, last ? std::string::npos : end - from);
        if (::lstat(path.c_str(), &st) != 0)
            return false;
        // The last component counts as present whatever it is, a link included.
        if (last)
            return true;
        if (!S_ISDIR(st.st_mode))
            return false; // a link or a file where a folder belongs
        path += '/';
        from = end + 1;
    }
}

} // namespace pelkora
