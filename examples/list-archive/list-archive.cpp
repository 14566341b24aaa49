// list-archive ARCHIVE: one line per entry (decoded size, stored size, "c"
// for a compressed one, the stored moment, the full name), each entry read
// to check that it decodes to its size, then a summary line. Exit status 1
// when the archive cannot be opened or an entry cannot be read.

#include <pelkora/Archive.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

void report(const pelkora::Failure& failure)
{
    std::fprintf(stderr, "list-archive: %s (%d, %s)\n", failure.description.c_str(), failure.number,
        failure.source.c_str());
}

void printEntry(const pelkora::Entry& entry)
{
    using namespace std::chrono;
    const local_days day = floor<days>(entry.modified());
    const year_month_day date(day);
    const hh_mm_ss time(entry.modified() - day);
    std::printf("%10llu %10llu %s %04d-%02u-%02u %02lld:%02lld:%02lld %s\n",
        static_cast<unsigned long long>(entry.size), static_cast<unsigned long long>(entry.packed),
        entry.compressed ? "c" : "-", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
        static_cast<unsigned>(date.day()), static_cast<long long>(time.hours().count()),
        static_cast<long long>(time.minutes().count()), static_cast<long long>(time.seconds().count()),
        entry.name.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: list-archive ARCHIVE\n");
        return 64;
    }
    const pelkora::Result<pelkora::Archive> archive = pelkora::Archive::open(argv[1]);
    if (!archive) {
        report(archive.failure());
        return 1;
    }
    int status = 0;
    std::uint64_t decoded = 0;
    std::vector<std::byte> buffer; // one buffer, grown to the largest entry
    for (std::uint32_t id = 0; id < archive->entryCount(); ++id) {
        const pelkora::Result<pelkora::Entry> entry = archive->entry(id);
        if (!entry) {
            report(entry.failure());
            status = 1;
            continue;
        }
        printEntry(*entry);
        if (buffer.size() < entry->size)
            buffer.resize(entry->size);
        const pelkora::Result<std::size_t> read = archive->read(id, buffer);
        if (!read) {
            report(read.failure());
            status = 1;
            continue;
        }
        decoded += *read;
    }
    std::printf("%u entries, %llu bytes decoded\n", archive->entryCount(), static_cast<unsigned long long>(decoded));
    return status;
}
