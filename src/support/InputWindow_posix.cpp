#include "support/InputWindow.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace pelkora {
namespace {

// Read at a time, and kept behind the reader: large enough that reading
// costs few calls, small enough that the stretch in memory stays a few MiB.
constexpr std::size_t kPiece = std::size_t{1} << 20;

} // namespace

InputWindow::InputWindow(int fd, std::size_t size)
    : mFd(fd)
    , mSize(size)
    , mReserved(std::max<std::size_t>(size, 1))
{
    void* base = ::mmap(nullptr, mReserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        throw std::bad_alloc();
    mBase = static_cast<char*>(base);
}

InputWindow::~InputWindow()
{
    ::munmap(mBase, mReserved);
}

InputWindow::Reach InputWindow::reach(std::size_t end)
{
    end = std::min(end, mSize);
    if (mRead >= end)
        return Reach::Done;
    const std::size_t until = std::min(mSize, end + kPiece);
    while (mRead < until) {
        const ssize_t n = ::pread(mFd, mBase + mRead, std::min(kPiece, until - mRead), static_cast<off_t>(mRead));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Reach::Failed;
        if (n == 0)
            return mRead >= end ? Reach::Done : Reach::FileEnded;
        mRead += static_cast<std::size_t>(n);
    }
    return Reach::Done;
}

void InputWindow::release(std::size_t position)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t behind = position > kPiece ? (position - kPiece) / page * page : 0;
    if (behind <= mReleased)
        return;
    // Anonymous pages given back read as zeros: nothing reads them again.
    ::madvise(mBase + mReleased, behind - mReleased, MADV_DONTNEED);
    mReleased = behind;
}

} // namespace pelkora
