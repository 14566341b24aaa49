#include "support/FileCopy.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace pelkora {

CopyEnd CopyRange(int in, std::int64_t from, std::int64_t size, int out, std::int64_t& copied)
{
    copied = 0;
    off_t position = static_cast<off_t>(from);
    while (copied < size) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(size - copied, std::int64_t(1) << 30));
        const ssize_t done = ::copy_file_range(in, &position, out, nullptr, want, 0);
        if (done > 0) {
            copied += done;
            continue;
        }
        if (done == 0)
            return CopyEnd::SourceShort;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)
            return CopyEnd::Unsupported;
        return CopyEnd::Failed;
    }
    return CopyEnd::Done;
}

} // namespace pelkora
