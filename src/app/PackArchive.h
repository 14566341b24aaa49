#pragma once
// Writing a new archive from collected files, shared by the command-line
// tool and the window: each entry reported as it is written, a stop asked
// for between two entries. Files are read and encoded on several threads at
// once and written in their order, so the archive is the same whatever the
// number of threads.

#include "app/PackInputs.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pelkora {

class ArchiveWriter;

// Told before each entry is written: its place, the count, its name.
using PackProgress = std::function<void(int done, int total, const QString& name)>;
// True when the user wants the work stopped.
using PackStop = std::function<bool()>;

// The threads that encode files: one per core.
int PackThreads();

// Writes `inputs` as the archive `target` in their order, encoding on
// `threads` threads (0: PackThreads()). Throws BigRuntimeError on a failure;
// false when stopped. Either way nothing is left at `target` (the writer
// removes what it began).
bool WriteNewArchive(const QString& target, const std::vector<PackInput>& inputs, int level,
    const PackProgress& progress, const PackStop& stop, int threads = 0);

// One piece of an archive's body, in the order pieces are written: a file
// packed as entry `slot`, or (no file) a piece the caller writes itself.
struct PackPiece {
    const PackInput* file = nullptr;
    std::int32_t slot = -1;
};

// Writes `pieces` through `writer` in their order: files packed at `level`,
// read and encoded ahead on `threads` threads (0: PackThreads()) while
// earlier pieces are written, with a few files and a bounded number of
// bytes held at once; `other(i)` writes piece i when it is no file.
// `announce(i)` is told before piece i is written, after `stop` was asked
// (false then). A file's failure is raised when its turn comes.
bool WritePackPieces(ArchiveWriter& writer, const std::vector<PackPiece>& pieces, int level, int threads,
    const std::function<void(std::size_t)>& announce, const std::function<void(std::size_t)>& other,
    const PackStop& stop);

} // namespace pelkora
