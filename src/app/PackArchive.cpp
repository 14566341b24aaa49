#include "app/PackArchive.h"

#include "app/QtText.h"

#include "app/PackInputOpener.h"
#include "archive/ArchiveNames.h"
#include "archive/ArchiveWriter.h"
#include "support/FileDescriptor.h"
#include "support/OrderedWork.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace pelkora {
namespace {

// The bytes of files that each thread may have read and not yet written
// (their streams come on top, a little more at most). A file larger than
// all threads' share is packed while no other is held. Files larger than
// ArchiveWriter::kStreamedAbove are not read ahead at all: the writer
// encodes them in their turn, holding a few MiB of each, while the threads
// go on with the files after them.
constexpr std::int64_t kHeldBytesPerThread = std::int64_t(8) << 20;
// Files started and not yet written, per thread: enough that a thread
// never waits for the writer on small files.
constexpr std::size_t kAheadPerThread = 4;

// A piece made ready by a thread: a file opened and, when it is encoded,
// read and encoded (stored files are copied as they are written).
struct ReadyPiece {
    FileDescriptor file;
    std::optional<ArchiveWriter::PreparedFile> prepared;
};

} // namespace

int PackThreads()
{
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 64);
}

bool WritePackPieces(ArchiveWriter& writer, const std::vector<PackPiece>& pieces, int level, int threads,
    const std::function<void(std::size_t)>& announce, const std::function<void(std::size_t)>& other,
    const PackStop& stop)
{
    const int workers = threads > 0 ? threads : PackThreads();
    std::vector<PackInputOpener> openers(static_cast<std::size_t>(workers));
    const auto streamed = [&](std::size_t i) { return pieces[i].file->size > ArchiveWriter::kStreamedAbove; };
    const auto prepare = [&](std::size_t i, int worker, const std::atomic<bool>& stopping) {
        ReadyPiece ready;
        const PackInput* input = pieces[i].file;
        if (!input)
            return ready;
        ready.file = openers[static_cast<std::size_t>(worker)].file(*input);
        if (level > 0 && !streamed(i)) {
            ready.prepared =
                writer.PrepareFile(ToUtf8(input->fullName), ready.file.get(), ToUtf8(input->path), level, &stopping);
            ready.file.reset();
        }
        return ready;
    };
    const auto weight = [&](std::size_t i) -> std::int64_t {
        return pieces[i].file && level > 0 && !streamed(i) ? pieces[i].file->size : 0;
    };
    OrderedWork<ReadyPiece> work(pieces.size(), workers, kAheadPerThread * static_cast<std::size_t>(workers),
        kHeldBytesPerThread * workers, weight, prepare);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (stop && stop())
            return false;
        if (announce)
            announce(i);
        ReadyPiece ready = work.next();
        const PackPiece& piece = pieces[i];
        if (!piece.file)
            other(i);
        else if (ready.prepared)
            writer.AddPrepared(piece.slot, *ready.prepared);
        else
            writer.AddFile(piece.slot, ToUtf8(piece.file->fullName), ready.file.get(), ToUtf8(piece.file->path), level);
    }
    return true;
}

bool WriteNewArchive(const QString& target, const std::vector<PackInput>& inputs, int level,
    const PackProgress& progress, const PackStop& stop, int threads)
{
    CheckArchiveSize(ArchiveSize(static_cast<qint64>(inputs.size()), AreaBytesOf(inputs)));
    const auto count = static_cast<std::int32_t>(inputs.size());
    ArchiveWriter writer(ToUtf8(target), count);
    std::vector<PackPiece> pieces;
    pieces.reserve(inputs.size());
    for (std::int32_t slot = 0; slot < count; ++slot)
        pieces.push_back(PackPiece{&inputs[static_cast<std::size_t>(slot)], slot});
    const auto announce = [&](std::size_t i) {
        if (progress)
            progress(static_cast<int>(i) + 1, count, inputs[i].fullName);
    };
    if (!WritePackPieces(writer, pieces, level, threads, announce, {}, stop))
        return false;
    writer.Commit();
    return true;
}

} // namespace pelkora
