// Writes OUT.big: ENTRIES entries (default 1,000,000) whose records all point
// at the first entry's area, so that every one has its name and its 64 bytes
// of data: the shape of an archive that promises far more than it holds,
// for measuring what `info` and `list` take on it (bench/memory.sh).
// With MISMATCHED, every record but the first stores a hash of another name.
// Usage: pelkora-shared-archive OUT.big [ENTRIES [MISMATCHED]]

#include "BigWriter.h"
#include "ToolArguments.h"
#include "archive/BigFormat.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace pelkora::testsupport;

int main(int argc, char** argv)
{
    if (const int code = CheckToolArguments(argc, argv, 1, 3, "pelkora-shared-archive OUT.big [ENTRIES [MISMATCHED]]");
        code >= 0)
        return code;
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const bool mismatched = argc > 3 && std::strcmp(argv[3], "MISMATCHED") == 0;
    if (count < 1) {
        std::fprintf(stderr, "pelkora-shared-archive: ENTRIES must be positive\n");
        return 64;
    }
    const QByteArray data(64, 'd');
    const auto firstArea = static_cast<std::int32_t>(pelkora::big::kHeaderSize + count * pelkora::big::kEntrySize);
    std::vector<TestEntry> entries(static_cast<std::size_t>(count));
    entries[0] = {.name = QStringLiteral("shared\\data.bin"), .data = data};
    for (std::size_t i = 1; i < entries.size(); ++i) {
        // No area of its own: only the record, pointing at the first area.
        entries[i] = {.name = QStringLiteral("shared\\data.bin"), .packedSize = data.size(), .offset = firstArea};
        entries[i].uncompressedSize = data.size();
        if (mismatched)
            entries[i].hash = i;
    }
    if (!WriteBigArchive(QString::fromLocal8Bit(argv[1]), entries)) {
        std::fprintf(stderr, "pelkora-shared-archive: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
