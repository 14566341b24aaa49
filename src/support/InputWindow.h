#pragma once
// A file's content at its own offsets in reserved address space, of which
// only a stretch is in memory: read ahead as a reader moves on, given back
// behind it. For encoding files too large to hold whole.

#include <cstddef>

namespace pelkora {

class InputWindow {
public:
    // Reserves `size` bytes for the open file `fd`, read from its start.
    // Throws std::bad_alloc when the address space is not there.
    InputWindow(int fd, std::size_t size);
    ~InputWindow();
    InputWindow(const InputWindow&) = delete;
    InputWindow& operator=(const InputWindow&) = delete;

    const char* data() const { return mBase; }

    enum class Reach { Done, FileEnded, Failed }; // Failed leaves errno set
    // Makes the bytes below `end` readable (reading on a piece ahead).
    Reach reach(std::size_t end);
    // Gives back what lies more than a piece before `position`.
    void release(std::size_t position);

private:
    int mFd;
    std::size_t mSize;
    char* mBase = nullptr;
    std::size_t mReserved = 0;
    std::size_t mRead = 0;
    std::size_t mReleased = 0;
};

} // namespace pelkora
