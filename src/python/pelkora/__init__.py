"""Reading, extracting and packing "Big file" game archives (.big).

    import pelkora
    with pelkora.open("game.big") as archive:
        for entry in archive:
            print(entry.name, entry.size, entry.modified)
        data = archive.read("data/maps/level1.map")

Names match in any letter case, with "/" for the archive's "\\". Every
failure is a pelkora.Error carrying the failure number, the operation that
failed (source) and the path or entry concerned (subject), as the
command-line tool reports them. Long work (decoding, extracting, testing,
packing) runs with the interpreter's lock released.
"""

from __future__ import annotations

import dataclasses as _dataclasses
import datetime as _datetime
import io as _io
import os as _os
import warnings as _warnings
from typing import NamedTuple as _NamedTuple

__all__ = [
    "Archive",
    "ArchiveError",
    "ArchiveInfo",
    "Entry",
    "EntryError",
    "Error",
    "ExtractError",
    "NotFoundError",
    "PackError",
    "Problem",
    "RefusedError",
    "Updated",
    "create",
    "open",
    "update",
]


class Error(Exception):
    """A failure of the archive, an entry or a write.

    number: the failure number (the same numbers the tool and the window
    report); source: the operation that failed ("Load", "GetFileBlob",
    "UnLZSS", "ExtractEntry", "Write", ...); subject: the path or the entry's
    name concerned; description: what went wrong."""

    def __init__(self, description: str, number: int = 0, source: str = "", subject: str = ""):
        super().__init__(description)
        self.description = description
        self.number = number
        self.source = source
        self.subject = subject

    def __str__(self) -> str:
        return self.description


class ArchiveError(Error):
    """The archive cannot be opened or read (or is closed)."""


class EntryError(Error):
    """An entry's name or data cannot be read, or its data is damaged."""


class NotFoundError(EntryError, KeyError):
    """No entry has the name, or a NAME pattern selects nothing."""


class ExtractError(Error):
    """extract() could not write some entries (failures: one EntryError each;
    written: the paths that were written) or could not start at all."""

    failures: list
    written: list


class PackError(Error):
    """Writing a new archive failed; nothing was written."""


class RefusedError(PackError):
    """Inputs refused before anything was written (failures: one Error each)."""

    failures: list


_KINDS = {
    "ArchiveError": ArchiveError,
    "EntryError": EntryError,
    "KeptBroken": EntryError,
    "NotFoundError": NotFoundError,
    "ExtractError": ExtractError,
    "PackError": PackError,
    "RefusedError": RefusedError,
}


def _make_error(fields, details=()):
    """The error for a failure the C++ core raises or reports:
    (kind, number, source, subject, description)."""
    kind, number, source, subject, description = fields
    error = _KINDS.get(kind, Error)(description, number, source, subject)
    if isinstance(error, (ExtractError, RefusedError)):
        error.failures = [_make_error(d) for d in details]
        error.written = []
    return error


from . import _pelkora  # noqa: E402  (its errors are made by _make_error above)

_EPOCH = _datetime.datetime(1970, 1, 1)


class Entry:
    """One entry of an archive, as its directory record states it."""

    __slots__ = ("id", "name", "size", "packed", "compressed", "timestamp", "hash_matches")

    def __init__(self, id, name, size, packed, compressed, timestamp, hash_matches):
        self.id = id  #: place in the directory
        self.name = name  #: full name, "\\" between folders
        self.size = size  #: unpacked size as stored
        self.packed = packed  #: stored size
        self.compressed = compressed  #: the data is an LZSS stream
        self.timestamp = timestamp  #: seconds after 1970-01-01 00:00:00, no time zone
        self.hash_matches = hash_matches  #: the stored hash is the name's

    @property
    def folder(self) -> str:
        """The name before its last "\\" ("" at the top)."""
        return self.name.rpartition("\\")[0]

    @property
    def file(self) -> str:
        """The name after its last "\\"."""
        return self.name.rpartition("\\")[2]

    @property
    def modified(self) -> _datetime.datetime:
        """The entry's moment as a naive datetime (no time-zone shift)."""
        return _EPOCH + _datetime.timedelta(seconds=self.timestamp)

    def __repr__(self) -> str:
        return f"<pelkora.Entry {self.id} {self.name!r} size={self.size} packed={self.packed}>"


class Problem(_NamedTuple):
    """An entry that does not verify (name is None when it cannot be read)."""

    id: int
    name: str | None
    description: str


@_dataclasses.dataclass(frozen=True)
class ArchiveInfo:
    """What an archive holds in sum, as `pelkora-cli info` gives it."""

    path: str
    size: int
    entries: int
    unpacked: int
    packed: int
    compressed: int
    earliest: _datetime.datetime | None
    latest: _datetime.datetime | None
    hash_mismatches: list
    shared_data: list  # (first id, second id, offset) of entries whose data overlap


class Updated(_NamedTuple):
    """What update() changed."""

    replaced: int
    added: int
    removed: int


class _EntryStream(_io.RawIOBase):
    """An entry's content read in pieces, decoded as it is read: readinto
    decodes straight into the caller's buffer, and no more than a piece of
    the stored data (some hundred KB decoded) waits in between."""

    def __init__(self, reader, name):
        super().__init__()
        self._reader = reader
        self.name = name

    @property
    def size(self) -> int:
        """The entry's unpacked size as stored."""
        return self._reader.size

    def readable(self) -> bool:
        return True

    def seekable(self) -> bool:
        return True

    def readinto(self, buffer) -> int:
        self._checkClosed()
        return self._reader.readinto(buffer)

    def readall(self) -> bytes:
        self._checkClosed()
        return self._reader.read(-1)

    def tell(self) -> int:
        self._checkClosed()
        return self._reader.position

    def seek(self, offset: int, whence: int = _os.SEEK_SET) -> int:
        """Moves within the content, at most to its stored size. A stored
        entry reads on from there at once; a compressed one is decoded up to
        there (from its start again when going back)."""
        self._checkClosed()
        if whence == _os.SEEK_SET:
            target = offset
        elif whence == _os.SEEK_CUR:
            target = self._reader.position + offset
        elif whence == _os.SEEK_END:
            target = self._reader.size + offset
        else:
            raise ValueError(f"whence is 0, 1 or 2, not {whence!r}")
        if target < 0:
            raise ValueError(f"negative seek position {target}")
        return self._reader.seek(min(target, max(self._reader.size, 0)))


def _as_list(names):
    if names is None:
        return None
    if isinstance(names, (str, Entry)):
        return [names]
    return list(names)


def _warn_each(messages):
    for what, reason in messages:
        _warnings.warn(f"{what}: {reason}", stacklevel=3)


class Archive:
    """An open archive: its readable entries in ID order, read and
    extracted by name (any letter case, "/" or "\\") or by Entry."""

    def __init__(self, path):
        self.path = _os.fspath(path)
        self._core = _pelkora._Archive(_os.fsencode(path))
        rows, unreadable = self._core.entries()
        self._entries = tuple(Entry(*row) for row in rows)
        self._by_id = {entry.id: entry for entry in self._entries}
        #: an EntryError for each entry whose name cannot be read
        self.unreadable = [_make_error(failure) for failure in unreadable]

    def __enter__(self) -> Archive:
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def close(self) -> None:
        """Closes the archive's file; entries already listed stay readable
        as values, reading raises ArchiveError."""
        self._core.close()

    @property
    def entries(self) -> tuple:
        """Every entry whose name can be read, in ID order."""
        return self._entries

    @property
    def file_count(self) -> int:
        """Every record of the directory, readable or not."""
        return self._core.file_count

    def __len__(self) -> int:
        return len(self._entries)

    def __iter__(self):
        return iter(self._entries)

    def __contains__(self, name) -> bool:
        return isinstance(name, str) and self._core.find(name) >= 0

    def __getitem__(self, name: str) -> Entry:
        """The entry of a full name, in any letter case, "/" or "\\"."""
        if not isinstance(name, str):
            raise TypeError("an archive is indexed by an entry's full name")
        id = self._core.find(name)
        if id < 0 or id not in self._by_id:
            raise NotFoundError(f'"{name}": not in the archive.', 1004, "FindFullName", name)
        return self._by_id[id]

    def get(self, name: str, default=None):
        try:
            return self[name]
        except NotFoundError:
            return default

    def _id(self, name_or_entry) -> int:
        if isinstance(name_or_entry, Entry):
            return name_or_entry.id
        return self[name_or_entry].id

    def read(self, name_or_entry, *, keep_broken: bool = False) -> bytes:
        """The entry's decoded content. A damaged entry (content of another
        length than its record states) raises EntryError unless keep_broken."""
        return self._core.read(self._id(name_or_entry), keep_broken)

    def open(self, name_or_entry, *, keep_broken: bool = False, buffer_size: int = 1 << 20):
        """A binary file object over the entry's content, decoded as it is
        read: an entry of any size in bounded memory. Damage is raised as
        EntryError once the content runs past or ends short of its size."""
        id = self._id(name_or_entry)
        raw = _EntryStream(self._core.open(id, keep_broken), self._by_id[id].name)
        return _io.BufferedReader(raw, buffer_size)

    def select(self, names, exclude=()) -> list:
        """The entries NAMEs select, as the tool's NAME arguments do: a full
        name, a folder (everything below it) or a glob ("*", "?", "**",
        "[a-z]"); less those `exclude` selects. A NAME that selects nothing
        raises NotFoundError."""
        ids = self._core.select(_as_list(names) or [], _as_list(exclude) or [])
        return [self._by_id[i] for i in ids]

    def extract(self, dest, names=None, overwrite: bool = True, *, exclude=(), keep_broken: bool = False,
                force: bool = False) -> list:
        """Writes entries below the folder `dest` (made if missing) and
        answers the paths written. `names`: NAMEs as select() takes them, or
        Entry objects; every entry when None. As the tool does: unsafe names
        are refused, no symbolic link is written through, a file is replaced
        only once complete and stamped with the entry's time, and of entries
        that want one path the lowest ID is written. overwrite=False keeps
        existing files. A run whose sizes add up to more than the free space
        raises ExtractError before writing unless force. Entries that fail
        are raised together as one ExtractError after the others are written."""
        names = _as_list(names)
        ids = None
        if names is not None:
            ids = [n.id for n in names if isinstance(n, Entry)]
            patterns = [n for n in names if not isinstance(n, Entry)]
            if patterns:
                ids += self._core.select(patterns, [])
        if exclude:
            allowed = self._core.select([], _as_list(exclude))
            ids = allowed if ids is None else sorted(set(ids).intersection(allowed))
        written, failures = self._core.extract(_os.fsencode(dest), ids, overwrite, keep_broken, force)
        written = [_os.fsdecode(path) for path in written]
        errors = [_make_error(f) for f in failures if f[0] != "KeptBroken"]
        for kept in (f for f in failures if f[0] == "KeptBroken"):
            _warnings.warn(kept[4], stacklevel=2)
        if errors:
            error = ExtractError(
                f"{len(errors)} of the entries could not be written; first: {errors[0].description}",
                errors[0].number, errors[0].source, _os.fspath(dest))
            error.failures = errors
            error.written = written
            raise error
        return written

    def info(self) -> ArchiveInfo:
        """What the archive holds in sum."""
        fields = self._core.info()
        for key in ("earliest", "latest"):
            if fields[key] is not None:
                fields[key] = _EPOCH + _datetime.timedelta(seconds=fields[key])
        fields["path"] = _os.fsdecode(fields["path"])
        return ArchiveInfo(**fields)

    def test(self) -> list:
        """Decodes every entry and checks it: a Problem for each entry whose
        name or data cannot be read, whose content has another length than
        its record states or whose stored hash is not its name's, and for
        entries that share data. An empty list: the archive verifies."""
        return [Problem(*row) for row in self._core.test()]

    def __repr__(self) -> str:
        return f"<pelkora.Archive {self.path!r} {len(self._entries)} entries>"


def open(path) -> Archive:  # noqa: A001 (the module's verb, as tarfile.open)
    """Opens the archive at `path`; raises ArchiveError when it cannot."""
    return Archive(path)


def _level(level: int) -> int:
    if not isinstance(level, int) or not 0 <= level <= 9:
        raise ValueError("level is 0 (store) to 9 (smallest)")
    return level


def create(out, *inputs, level: int = 6, follow: bool = False) -> int:
    """Packs files and folders into a new archive `out`, as `pelkora-cli
    create` does: files below a folder named by their path there, a file by
    its name; entries sorted, each an LZSS stream only when smaller. Answers
    the number of entries. Raises RefusedError before writing for names the
    format cannot take, two inputs for one name, or the output among the
    inputs; PackError when writing fails (nothing is left at `out`)."""
    if not inputs:
        raise ValueError("create needs at least one file or folder")
    count, messages = _pelkora.create(_os.fsencode(out), [_os.fsencode(i) for i in inputs], _level(level), follow)
    _warn_each(messages)
    return count


def update(archive, *inputs, out=None, remove=(), level: int = 6, follow: bool = False) -> Updated:
    """As `pelkora-cli update`: the files below each folder (or each file)
    replace the entries of their names or join the archive; `remove`'s NAMEs
    are dropped; every other entry is copied byte for byte. Written to `out`
    or, when None, in place of `archive` once complete."""
    removes = [str(r) for r in (_as_list(remove) or [])]
    if not inputs and not removes:
        raise ValueError("update needs files, folders or names to remove")
    output = b"" if out is None else _os.fsencode(out)
    replaced, added, removed, messages = _pelkora.update(
        _os.fsencode(archive), [_os.fsencode(i) for i in inputs], output, removes, _level(level), follow)
    _warn_each(messages)
    return Updated(replaced, added, removed)
