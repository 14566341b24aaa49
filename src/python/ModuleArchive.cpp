/*
 * Wraps one loaded Big archive for Python. ModuleArchive loads the directory once, keeps each
 * readable entry's name in rising ID order, and serves listing, name lookup, pattern selection,
 * whole-entry reads, streaming readers, parallel extraction, statistics and an integrity test.
 * Each archive operation reaches the archive through big(), so every such call after close()
 * raises ArchiveError, while ModuleEntryReader objects hold their own share of the directory. The
 * reading methods work with the interpreter's lock released, catch C++ errors there as a Failure,
 * and raise the Python error only once the lock is back. Damage means a decoded length other than
 * the stored unpacked size, checked unless keep_broken is set.
 */
#include "python/ModuleArchive.h"

#include "app/EntryStream.h"
#include "app/ExtractTargets.h"
#include "app/FreeSpace.h"
#include "app/NamePattern.h"
#include "app/ParallelExtraction.h"
#include "app/PathClaims.h"
#include "archive/BigRuntimeError.h"
#include "support/Crc.h"

#include <QSet>

#include <algorithm>
#include <new>

namespace pelkora::python {
namespace {

// Wraps a name in double quotes for the start of each failure description.
QString quoted(const QString& name)
{
    return u'"' + name + u'"';
}

// The wording follows the decoded count: more than the stored size reads as an overrun, anything
// else as a mismatch. For example, decoded 90 against stored 100 gives the "differs" text. The
// source is the decoder for compressed entries and the raw blob read otherwise.
ModuleFailure damaged(const QString& name, const EntrySource& source, std::int64_t decoded)
{
    const QString source_ = source.compressed ? QStringLiteral("UnLZSS") : QStringLiteral("GetFileBlob");
    const QString reason = decoded > source.unpacked
        ? QStringLiteral("damaged, it decodes to more than its stored unpacked size %1.").arg(source.unpacked)
        : QStringLiteral("damaged, its decoded length %1 differs from its stored unpacked size %2.")
              .arg(decoded)
              .arg(source.unpacked);
    return {failure::DamagedEntry, source_, quoted(name) + QStringLiteral(": ") + reason, name};
}

// Keeps the read error's own number and source so Python sees the original cause, with the quoted
// entry name in front.
ModuleFailure unreadable(const QString& name, const BigRuntimeError& error)
{
    return {error.number(), error.source(),
        quoted(name) + QStringLiteral(": cannot be read: ") + ToQString(error.description()), name};
}

ModuleFailure outOfMemory(const QString& name)
{
    // The source is UnLZSS whatever kind of entry was being read.
    return {failure::OutOfMemory, QStringLiteral("UnLZSS"),
        quoted(name) + QStringLiteral(": out of memory while decoding."), name};
}

// What an LZSS stream of `packed` bytes can decode to at most: a flag byte
// and eight two-byte matches of 18 bytes each.
qint64 mostDecoded(const EntrySource& source)
{
    // Eight 18-byte matches per 17 packed bytes is under nine output bytes per packed byte, so
    // 1000 compressed bytes bound the output at 9064. Stored entries decode to exactly their
    // packed size.
    return source.compressed ? source.data.size * 9 + 64 : source.data.size;
}

} // namespace

ModuleEntryReader::ModuleEntryReader(std::shared_ptr<const BigDirectory> directory, const EntrySource& source,
    QString name, bool keepBroken)
    : mReader(std::move(directory), source)
    , mName(std::move(name))
    , mKeepBroken(keepBroken)
{
}

// Damage is judged from the reader's position alone: past the stored size at any time, or at the
// end with any other count. With stored size 100, ending at 90 or standing at 101 both fail.
// keep_broken turns the check off.
Failure ModuleEntryReader::damage() const
{
    const std::int64_t at = mReader.position();
    const std::int64_t promised = mReader.source().unpacked;
    if (!mKeepBroken && (at > promised || (mReader.atEnd() && at != promised)))
        return damaged(mName, mReader.source(), at);
    return {};
}

py::bytes ModuleEntryReader::read(std::int64_t size)
{
    std::string out;
    Failure failure;
    {
        py::gil_scoped_release release;
        try {
            if (size < 0) {
                // The loop ends at the end of the entry or at the first overrun, whichever comes
                // first.
                while (!mReader.atEnd() && failure.ok()) {
                    // Reading in 1 MiB pieces lets an overrun stop the loop soon after it passes
                    // the stored size, instead of decoding the whole damaged stream into memory
                    // first.
                    out += mReader.read(std::size_t(1) << 20);
                    if (!mKeepBroken && mReader.position() > mReader.source().unpacked)
                        failure = damaged(mName, mReader.source(), mReader.position());
                }
            } else {
                // A sized read is a single call, and damage is then judged by damage() alone.
                out = mReader.read(static_cast<std::size_t>(size));
            }
            if (failure.ok())
                failure = damage();
        } catch (const BigRuntimeError& error) {
            failure = unreadable(mName, error);
        } catch (const std::bad_alloc&) {
            failure = outOfMemory(mName);
        }
    }
    // Raise runs only after the release scope has closed, so the Python error is made with the
    // interpreter's lock held.
    if (!failure.ok())
        Raise("EntryError", failure);
    return py::bytes(out);
}

std::int64_t ModuleEntryReader::readinto(const py::object& buffer)
{
    // A contiguous writable view, held (so neither freed nor resized) while
    // the bytes are decoded into it without the interpreter's lock.
    Py_buffer view;
    if (PyObject_GetBuffer(buffer.ptr(), &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) != 0)
        throw py::error_already_set();
    const std::unique_ptr<Py_buffer, void (*)(Py_buffer*)> held(&view, PyBuffer_Release);
    std::size_t written = 0;
    Failure failure;
    {
        py::gil_scoped_release release;
        try {
            // Fills at most view.len bytes and returns how many it wrote. A short count at the end
            // of the entry becomes a failure only when damage() finds a wrong length.
            written = mReader.readInto(static_cast<char*>(view.buf), static_cast<std::size_t>(view.len));
            failure = damage();
        } catch (const BigRuntimeError& error) {
            failure = unreadable(mName, error);
        } catch (const std::bad_alloc&) {
            failure = outOfMemory(mName);
        }
    }
    if (!failure.ok())
        Raise("EntryError", failure);
    return static_cast<std::int64_t>(written);
}

std::int64_t ModuleEntryReader::seek(std::int64_t position)
{
    std::int64_t reached = 0;
    Failure failure;
    {
        py::gil_scoped_release release;
        try {
            // Seeking returns where the reader landed and runs no damage check; the next read or
            // readinto does that.
            reached = mReader.seek(position);
        } catch (const BigRuntimeError& error) {
            failure = unreadable(mName, error);
        } catch (const std::bad_alloc&) {
            failure = outOfMemory(mName);
        }
    }
    if (!failure.ok())
        Raise("EntryError", failure);
    return reached;
}

// The directory is loaded with the lock released. Names are read one ID at a time, so a bad name
// costs only its own entry.
ModuleArchive::ModuleArchive(const py::bytes& path)
    : mPath(PathFromPython(path))
    , mBig(std::make_shared<cBig>())
{
    try {
        py::gil_scoped_release release;
        if (!mBig->Load(ToUtf8(mPath))) {
            const cError& error = mBig->Error();
            Raise("ArchiveError", {error.Number(), QStringLiteral("Load"), error.Description(), mPath});
        }
        mFileCount = mBig->FileCount();
        // mPlace maps an ID to its index in mEntries, because unreadable names leave gaps; -1
        // marks an ID with no entry.
        mPlace.assign(static_cast<std::size_t>(mFileCount), -1);
        for (std::int32_t id = 0; id < mFileCount; ++id) {
            try {
                mEntries.push_back({id, ToQString(mBig->GetFileName(id))});
                mPlace[static_cast<std::size_t>(id)] = static_cast<std::int32_t>(mEntries.size() - 1);
            } catch (const BigRuntimeError& error) {
                // The subject holds the ID as decimal text, which test() parses back into a
                // number.
                mUnreadable.push_back(ModuleFailure{error.number(), error.source(),
                    QStringLiteral("entry %1: %2").arg(id).arg(ToQString(error.description())), QString::number(id)});
            }
        }
    } catch (const BigRuntimeError& error) {
        Raise("ArchiveError", {error.number(), error.source(), error.description(), mPath});
    } catch (const std::bad_alloc&) {
        Raise("ArchiveError",
            {failure::OutOfMemory, QStringLiteral("Load"), QStringLiteral("out of memory reading the directory."),
                mPath});
    }
}

std::shared_ptr<cBig> ModuleArchive::big() const
{
    // close() empties mBig, so every method that goes through here raises ArchiveError from then
    // on.
    if (!mBig)
        Raise("ArchiveError",
            {failure::NotLoaded, QStringLiteral("Archive"), QStringLiteral("the archive is closed."), mPath});
    return mBig;
}

std::shared_ptr<const BigDirectory> ModuleArchive::directory() const
{
    return big()->Directory();
}

const QString& ModuleArchive::nameOf(std::int32_t id) const
{
    // Rejects IDs out of range and IDs whose name could not be read, so callers may index mEntries
    // through mPlace afterwards.
    if (id < 0 || id >= mFileCount || mPlace[static_cast<std::size_t>(id)] < 0)
        Raise("NotFoundError",
            {failure::IdOutOfBounds, QStringLiteral("Archive"), QStringLiteral("no readable entry %1.").arg(id),
                QString::number(id)});
    return mEntries[static_cast<std::size_t>(mPlace[static_cast<std::size_t>(id)])].name;
}

py::tuple ModuleArchive::entries() const
{
    // Each row holds the ID, the name, the unpacked and packed sizes, the compressed flag, the
    // timestamp in seconds, and whether the stored name hash equals NameKey of the name.
    // Unreadable entries come back separately as EntryError tuples.
    const std::shared_ptr<cBig> reader = big();
    py::list rows(mEntries.size());
    std::size_t i = 0;
    for (const NamedEntry& e : mEntries) {
        rows[i++] = py::make_tuple(e.id, ToPython(e.name), reader->data_uncompressed_size(e.id),
            reader->data_compressed_size(e.id), reader->data_compressed_flag(e.id), reader->timestamp_seconds(e.id),
            reader->name_hash(e.id) == NameKey(e.name));
    }
    py::list failures;
    for (const Failure& f : mUnreadable)
        failures.append(FailureTuple("EntryError", f));
    return py::make_tuple(rows, failures);
}

std::int32_t ModuleArchive::find(const std::string& name)
{
    QString fullName = FromPython(name);
    // Python callers may use '/' as the separator, while the directory is searched with '\\'. The
    // result is whatever FindFullName returns; no NotFoundError is raised here.
    fullName.replace(u'/', u'\\');
    return big()->FindFullName(ToUtf8(fullName));
}

std::vector<std::int32_t> ModuleArchive::select(const std::vector<std::string>& names,
    const std::vector<std::string>& excludes)
{
    std::vector<NamePattern> wanted;
    std::vector<NamePattern> unwanted;
    for (const std::string& name : names)
        wanted.emplace_back(ToUtf8(FromPython(name)));
    for (const std::string& name : excludes)
        unwanted.emplace_back(ToUtf8(FromPython(name)));
    std::vector<bool> used(wanted.size(), false);
    // Patterns are tested against the key EntryKey gives each name, computed once per entry rather
    // than once for every pattern.
    std::vector<std::string> lower;
    lower.reserve(mEntries.size());
    for (const NamedEntry& e : mEntries)
        lower.push_back(EntryKey(ToUtf8(e.name)));
    // A NAME with wildcard characters is a glob only when it names nothing
    // as written (NamePattern.h), which every name decides.
    for (std::vector<NamePattern>* patterns : {&wanted, &unwanted}) {
        for (NamePattern& p : *patterns) {
            for (std::size_t i = 0; i < lower.size() && p.isGlob(); ++i)
                p.namesAsWritten(lower[i]);
        }
    }
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < mEntries.size(); ++i) {
        // With no NAME patterns every entry is a candidate, and exclusions still apply.
        bool chosen = wanted.empty();
        for (std::size_t w = 0; w < wanted.size(); ++w) {
            if (wanted[w].matches(lower[i])) {
                chosen = true;
                // A pattern counts as used as soon as it matches, even if an exclusion then drops
                // the entry. An excluded match therefore never raises NotFoundError.
                used[w] = true;
            }
        }
        const auto excluded = [&](const NamePattern& p) { return p.matches(lower[i]); };
        if (chosen && std::none_of(unwanted.begin(), unwanted.end(), excluded))
            ids.push_back(mEntries[i].id);
    }
    // Checked after the whole selection is built: a NAME pattern that matched no readable entry
    // raises NotFoundError, reporting the first such pattern in the given order.
    for (std::size_t w = 0; w < wanted.size(); ++w) {
        if (!used[w])
            Raise("NotFoundError",
                {failure::NotInArchive, QStringLiteral("select"),
                    quoted(ToQString(wanted[w].text())) + QStringLiteral(": not in the archive."),
                    ToQString(wanted[w].text())});
    }
    return ids;
}

py::bytes ModuleArchive::read(std::int32_t id, bool keepBroken)
{
    const QString name = nameOf(id);
    const std::shared_ptr<const BigDirectory> shared = directory();
    std::string content;
    Failure failure;
    {
        py::gil_scoped_release release;
        try {
            const EntrySource source = EntrySourceOf(*shared, id);
            // The reservation is capped by what the packed bytes can decode to, so a huge stored
            // size on a small entry cannot reserve huge memory. A stored size of 4 GB with 1000
            // compressed bytes reserves only 9064 bytes.
            content.reserve(static_cast<std::size_t>(std::min<qint64>(source.unpacked, mostDecoded(source))));
            const StreamResult streamed = StreamEntry(
                *shared, source,
                [&](const char* data, std::size_t size) {
                    content.append(data, size);
                    return true;
                },
                !keepBroken);
            // A read failure outranks damage, and with keep_broken the content is returned
            // whatever its length. An overrun is passed on as stored size plus one, which makes
            // damaged() choose the overrun wording.
            if (streamed.end == StreamEnd::ReadFailed)
                failure = unreadable(name, *streamed.readError);
            else if (!keepBroken && (streamed.end == StreamEnd::TooLong || streamed.produced != source.unpacked))
                failure =
                    damaged(name, source, streamed.end == StreamEnd::TooLong ? source.unpacked + 1 : streamed.produced);
        } catch (const BigRuntimeError& error) {
            failure = unreadable(name, error);
        } catch (const std::bad_alloc&) {
            failure = outOfMemory(name);
        }
    }
    if (!failure.ok())
        Raise("EntryError", failure);
    return py::bytes(content);
}

std::unique_ptr<ModuleEntryReader> ModuleArchive::open(std::int32_t id, bool keepBroken)
{
    const QString name = nameOf(id);
    const std::shared_ptr<const BigDirectory> shared = directory();
    try {
        // The reader gets its own share of the directory rather than going through big().
        return std::make_unique<ModuleEntryReader>(shared, EntrySourceOf(*shared, id), name, keepBroken);
    } catch (const BigRuntimeError& error) {
        Raise("EntryError", unreadable(name, error));
    }
}

py::tuple ModuleArchive::extract(const py::bytes& destination, const std::optional<std::vector<std::int32_t>>& ids,
    bool overwrite, bool keepBroken, bool force)
{
    const QString root = PathFromPython(destination);
    const std::shared_ptr<cBig> reader = big();
    std::vector<const NamedEntry*> selected;
    // Every given ID is checked by nameOf before any file is touched, so one unknown ID raises and
    // nothing is extracted.
    if (ids) {
        for (const std::int32_t id : *ids) {
            nameOf(id); // raises for an ID with no readable entry
            selected.push_back(&mEntries[static_cast<std::size_t>(mPlace[static_cast<std::size_t>(id)])]);
        }
        // In ID order, each once: the lowest ID keeps a place that several want.
        std::sort(selected.begin(), selected.end(), [](auto* a, auto* b) { return a->id < b->id; });
        // Duplicates are equal pointers, because one ID always maps to one NamedEntry, and the
        // sort has made them adjacent.
        selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    } else {
        // Without IDs, mEntries is already in ID order, because the constructor filled it by
        // rising ID.
        for (const NamedEntry& e : mEntries)
            selected.push_back(&e);
    }

    std::vector<Failure> failures;
    std::vector<QString> written;
    std::vector<ParallelExtraction::Item> toWrite;
    std::vector<std::optional<PathClash>> clashes;
    QSet<std::int32_t> kept;
    qint64 needed = 0;
    {
        py::gil_scoped_release release;
        // An empty text from MakeDestination means the folder is ready.
        const QString problem = ToQString(MakeDestination(ToUtf8(root)));
        if (!problem.isEmpty()) {
            Raise("ExtractError",
                {failure::FileAccess, QStringLiteral("ExtractEntry"),
                    QStringLiteral("the destination folder cannot be created: ") + problem + u'.', root});
        }
        PathClaims claims;
        clashes.reserve(selected.size());
        const std::string rootPath = ToUtf8(root);
        for (const NamedEntry* e : selected) {
            std::string name = ToUtf8(e->name);
            // A clash means an earlier entry already claimed the name. That entry is left out of
            // toWrite here and reported as DuplicateName below.
            clashes.push_back(claims.claim(e->id, name));
            if (clashes.back())
                continue;
            // Without overwrite, an entry whose target already exists is kept: it adds no failure
            // and no written path.
            if (!overwrite && TargetExists(rootPath, name))
                kept.insert(e->id);
            else
                toWrite.push_back({e->id, std::move(name)});
        }
        // Only entries that will be written count toward the space needed, and a negative stored
        // size counts as zero.
        for (const ParallelExtraction::Item& item : toWrite)
            needed += std::max(0, reader->Directory()->Entry(item.id).uncompressedSize);
    }
    const qint64 available = FreeBytesAt(ToUtf8(root));
    // A negative free-space figure means the space is unknown, and then the check is skipped;
    // force skips it too. Needing 5000 bytes with 4000 free raises ExtractError before any file is
    // written.
    if (!force && available >= 0 && needed > available)
        Raise("ExtractError",
            {failure::DeviceIo, QStringLiteral("FreeSpace"),
                QStringLiteral("the entries to extract need %1 bytes, but the destination has only %2 bytes free "
                               "(force=True extracts anyway).")
                    .arg(needed)
                    .arg(available),
                root});
    {
        py::gil_scoped_release release;
        ParallelExtraction extraction(*reader, std::move(toWrite), ToUtf8(root), ParallelExtraction::DefaultThreads(),
            keepBroken ? BrokenEntries::Keep : BrokenEntries::Refuse);
        // Walks selected in the same order toWrite was built, skipping exactly the clashes and
        // kept entries. Each next() thus pairs with the next queued entry, and a null result ends
        // the loop.
        for (std::size_t i = 0; i < selected.size(); ++i) {
            const NamedEntry* e = selected[i];
            if (clashes[i]) {
                failures.push_back(ModuleFailure{failure::DuplicateName, QStringLiteral("ExtractEntry"),
                    ToQString(PathClashText(ToUtf8(e->name), e->id, *clashes[i])), e->name});
                continue;
            }
            if (kept.contains(e->id))
                continue;
            const ParallelExtraction::Result* result = extraction.next();
            if (!result)
                break;
            // An entry kept despite damage is both listed as written and reported, tagged
            // KeptBroken rather than EntryError.
            if (result->failure.ok() || result->failure.number == failure::KeptBroken)
                written.push_back(ToQString(result->failure.subject));
            if (!result->failure.ok())
                failures.push_back(result->failure);
        }
    }
    py::list paths;
    for (const QString& path : written)
        paths.append(PathToPython(path));
    py::list problems;
    for (const Failure& f : failures)
        problems.append(FailureTuple(f.number == failure::KeptBroken ? "KeptBroken" : "EntryError", f));
    return py::make_tuple(paths, problems);
}

py::dict ModuleArchive::info()
{
    const std::shared_ptr<cBig> reader = big();
    const ArchiveInfo info = GatherArchiveInfo(*reader, mPath, mEntries);
    py::dict out;
    out["path"] = PathToPython(info.path);
    out["size"] = info.fileSize;
    out["entries"] = info.entries;
    out["unpacked"] = info.unpacked;
    out["packed"] = info.packed;
    out["compressed"] = info.compressed;
    out["earliest"] = info.any ? py::object(py::int_(info.earliest)) : py::none();
    out["latest"] = info.any ? py::object(py::int_(info.latest)) : py::none();
    py::list mismatches;
    for (const NamedEntry& e : info.mismatched)
        mismatches.append(e.id);
    out["hash_mismatches"] = mismatches;
    py::list shared;
    // Each shared-data tuple holds the two entry IDs and the offset they share.
    for (const SharedData& s : info.shared)
        shared.append(py::make_tuple(s.first, s.second, s.offset));
    out["shared_data"] = shared;
    return out;
}

py::list ModuleArchive::test()
{
    const std::shared_ptr<cBig> reader = big();
    const std::shared_ptr<const BigDirectory> shared = reader->Directory();
    struct Problem {
        std::int32_t id;
        QString name;
        QString description;
    };
    std::vector<Problem> problems;
    {
        py::gil_scoped_release release;
        for (const NamedEntry& e : mEntries) {
            // The hash check and the data check are independent, so one entry can add two
            // problems.
            if (shared->Entry(e.id).hash() != NameKey(e.name))
                problems.push_back({e.id, e.name, QStringLiteral("its stored name hash does not match its name.")});
            // Decoded in pieces and only counted: any entry in a few MB.
            try {
                const EntrySource source = EntrySourceOf(*shared, e.id);
                const StreamResult streamed = StreamEntry(
                    *shared, source, [](const char*, std::size_t) { return true; }, false);
                if (streamed.end == StreamEnd::ReadFailed)
                    problems.push_back({e.id, e.name,
                        QStringLiteral("its data cannot be read: ") + ToQString(streamed.readError->description())});
                else if (streamed.produced != source.unpacked)
                    problems.push_back({e.id, e.name,
                        QStringLiteral("its decoded length %1 differs from its stored unpacked size %2.")
                            .arg(streamed.produced)
                            .arg(source.unpacked)});
            } catch (const BigRuntimeError& error) {
                problems.push_back({e.id, e.name,
                    QStringLiteral("its data cannot be read: ") + ToQString(error.description())});
            } catch (const std::bad_alloc&) {
                problems.push_back({e.id, e.name, QStringLiteral("out of memory while decoding it.")});
            }
        }
    }
    // Problems come out in three groups: entries whose names could not be read, with no name and
    // the ID parsed from the subject text; then per-entry hash and data problems; then shared
    // data, filed under the second entry of each pair.
    py::list out;
    for (const Failure& f : mUnreadable)
        out.append(py::make_tuple(std::stoi(f.subject), py::none(), ToPython(f.description)));
    for (const Problem& p : problems)
        out.append(py::make_tuple(p.id, ToPython(p.name), ToPython(p.description)));
    for (const SharedData& s : FindSharedData(*reader, mEntries))
        out.append(py::make_tuple(s.second, ToPython(nameOf(s.second)),
            ToPython(QStringLiteral("entries %1 and %2 share data at offset %3.")
                         .arg(s.first)
                         .arg(s.second)
                         .arg(s.offset))));
    return out;
}

void ModuleArchive::close()
{
    // Only the archive object is let go; the names and IDs stay, and readers made by open keep
    // their share of the directory.
    mBig.reset();
}

} // namespace pelkora::python
