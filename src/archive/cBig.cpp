/*
 * Carries out the reader's public calls over a parsed BigDirectory that it holds through a shared
 * pointer. Each call clears the error record, answers the reader's own numbered failures itself
 * and hands the rest to the directory. A BigRuntimeError from the directory passes through
 * recorded, which copies it into Error() and raises it again. Full-name lookups compare the names
 * of hash twins; past kTwinsBeforeIndex of them they build a lower-cased name index once and keep
 * it. Load must succeed before any per-entry call answers anything but NotLoaded.
 */
#include "archive/cBig.h"
#include "support/EntryKey.h"

#include "archive/BigRuntimeError.h"
#include "support/Crc.h"
#include "support/TimestampCText.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace pelkora {

cBig::cBig() = default;

cBig::~cBig() = default;

// Returns read's result unchanged. Only a BigRuntimeError is caught, noted in mError and raised
// again with a bare throw, so the caller gets the original object; other exceptions, such as
// std::bad_alloc, pass through without being recorded.
template <typename Read> auto cBig::recorded(Read read)
{
    try {
        return read();
    } catch (const BigRuntimeError& e) {
        mError.setNumber(e.number());
        mError.setDescription(e.description());
        throw;
    }
}

// A reader that already holds an archive answers false with a cleared record, so the directory in
// use is never replaced. When Open declines without raising, its refusal number, such as
// FileNotFound, is left in Error().
bool cBig::Load(const std::string& filename)
{
    mError.Clear();
    if (Loaded())
        return false;
    mName.clear();
    const BigDirectory::Opened opened = recorded([&] { return BigDirectory::Open(filename); });
    if (!opened.directory) {
        mError.setNumber(opened.refusal);
        return false;
    }
    mDirectory = opened.directory;
    mName = filename;
    return true;
}

std::int32_t cBig::FindFile(std::uint64_t crc64)
{
    mError.Clear();
    if (!Loaded()) {
        mError.setNumber(cError::NotLoaded);
        return -1;
    }
    const std::int32_t id = mDirectory->FindFile(crc64);
    if (id < 0)
        mError.setNumber(cError::NotInArchive);
    return id;
}

std::int32_t cBig::FindNextFile(std::uint64_t crc64, std::int32_t afterId) const
{
    return Loaded() ? mDirectory->FindNextFile(crc64, afterId) : -1;
}

bool cBig::nameIs(std::int32_t ID, std::string_view lowerName)
{
    try {
        return EntryKey(mDirectory->Name(ID, &mNameBlock)) == lowerName;
    } catch (const BigRuntimeError&) {
        return false;
    }
}

std::int32_t cBig::FindFullName(std::string_view fullName)
{
    if (!Loaded())
        return -1;
    const std::string lower = EntryKey(fullName);
    // Until the index exists, at most kTwinsBeforeIndex entries sharing the lower-cased name's
    // hash are compared. With 3 twins and no match, the walk ends with id -1 and answers -1
    // without building anything.
    if (!mFullNameIndexBuilt) {
        const std::uint64_t key = GetCrc64(lower);
        std::int32_t id = FindNextFile(key, -1);
        for (int tried = 0; id >= 0 && tried < kTwinsBeforeIndex; ++tried, id = FindNextFile(key, id)) {
            if (nameIs(id, lower))
                return id;
        }
        if (id < 0)
            return -1;
        // Many twins: one pass over every name beats walking them per lookup.
        const std::int32_t count = FileCount();
        mFullNameIndex.reserve(count);
        for (std::int32_t i = 0; i < count; ++i) {
            try {
                // emplace keeps the first key inserted and IDs rise, so names differing only in
                // case map to the lowest ID; unreadable names are skipped.
                mFullNameIndex.emplace(EntryKey(mDirectory->Name(i, &mNameBlock)), i); // the lowest ID wins
            } catch (const BigRuntimeError&) {
            }
        }
        mFullNameIndexBuilt = true;
    }
    const auto found = mFullNameIndex.find(lower);
    return found == mFullNameIndex.end() ? -1 : found->second;
}

std::string cBig::GetFileName(std::int32_t ID)
{
    if (!checkEntry(ID))
        return {};
    return recorded([&] { return mDirectory->Name(ID, &mNameBlock); });
}

cBig::StoredData cBig::GetFileData(std::int32_t ID)
{
    if (!checkEntry(ID))
        return {};
    return recorded([&] { return mDirectory->Stored(ID); });
}

std::string cBig::GetFileBlob(std::int32_t ID)
{
    if (!checkEntry(ID))
        return {};
    return recorded([&] { return mDirectory->Blob(ID); });
}

// Being const, it cannot record anything, so "not loaded" is raised as a DeviceIo failure carrying
// the EBADF text.
void cBig::ReadData(std::int64_t offset, char* dst, std::int64_t size, std::int32_t ID) const
{
    if (!Loaded())
        throw BigRuntimeError(failure::DeviceIo, "GetFileBlob",
            "Cannot read the data of entry " + std::to_string(ID) + ": " + std::strerror(EBADF) + ".");
    mDirectory->ReadData(offset, dst, size, ID);
}

int cBig::Handle() const
{
    return Loaded() ? mDirectory->Handle() : -1;
}

std::int64_t cBig::data_offset(std::int32_t ID)
{
    if (!checkEntry(ID))
        return -1;
    return recorded([&] { return mDirectory->DataOffset(ID); });
}

// Clears the record and answers 1003 / 1005 for an unusable ID.
bool cBig::checkEntry(std::int32_t ID)
{
    mError.Clear();
    if (!Loaded()) {
        mError.setNumber(cError::NotLoaded);
        return false;
    }
    if (ID < 0 || ID >= FileCount()) {
        mError.setNumber(cError::IdOutOfBounds);
        return false;
    }
    return true;
}

// On an unusable ID these getters answer 0, false or empty text, so only Error().Number() tells a
// failure from a real zero.
std::int32_t cBig::data_compressed_size(std::int32_t ID)
{
    return checkEntry(ID) ? mDirectory->Entry(ID).compressedSize : 0;
}

std::int32_t cBig::data_uncompressed_size(std::int32_t ID)
{
    return checkEntry(ID) ? mDirectory->Entry(ID).uncompressedSize : 0;
}

std::string cBig::timestamp(std::int32_t ID)
{
    return checkEntry(ID) ? TimestampCText(mDirectory->Entry(ID).timestamp) : std::string();
}

bool cBig::data_compressed_flag(std::int32_t ID)
{
    return checkEntry(ID) && mDirectory->Entry(ID).compressedFlag != 0;
}

std::int32_t cBig::timestamp_seconds(std::int32_t ID)
{
    return checkEntry(ID) ? mDirectory->Entry(ID).timestamp : 0;
}

std::uint64_t cBig::name_hash(std::int32_t ID)
{
    return checkEntry(ID) ? mDirectory->Entry(ID).hash() : 0;
}

} // namespace pelkora
