import datetime
import io
import os
from typing import Iterable, Iterator, NamedTuple, Sequence, Union

_Path = Union[str, bytes, os.PathLike]
_Names = Union[str, "Entry", Iterable[Union[str, "Entry"]]]

class Error(Exception):
    description: str
    number: int
    source: str
    subject: str
    def __init__(self, description: str, number: int = ..., source: str = ..., subject: str = ...) -> None: ...

class ArchiveError(Error): ...
class EntryError(Error): ...
class NotFoundError(EntryError, KeyError): ...

class ExtractError(Error):
    failures: list[Error]
    written: list[str]

class PackError(Error): ...

class RefusedError(PackError):
    failures: list[Error]

class Entry:
    id: int
    name: str
    size: int
    packed: int
    compressed: bool
    timestamp: int
    hash_matches: bool
    @property
    def folder(self) -> str: ...
    @property
    def file(self) -> str: ...
    @property
    def modified(self) -> datetime.datetime: ...

class Problem(NamedTuple):
    id: int
    name: str | None
    description: str

class ArchiveInfo:
    path: str
    size: int
    entries: int
    unpacked: int
    packed: int
    compressed: int
    earliest: datetime.datetime | None
    latest: datetime.datetime | None
    hash_mismatches: list[int]
    shared_data: list[tuple[int, int, int]]

class Updated(NamedTuple):
    replaced: int
    added: int
    removed: int

class Archive:
    path: str
    unreadable: list[EntryError]
    def __init__(self, path: _Path) -> None: ...
    def __enter__(self) -> Archive: ...
    def __exit__(self, *exc: object) -> None: ...
    def close(self) -> None: ...
    @property
    def entries(self) -> tuple[Entry, ...]: ...
    @property
    def file_count(self) -> int: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[Entry]: ...
    def __contains__(self, name: object) -> bool: ...
    def __getitem__(self, name: str) -> Entry: ...
    def get(self, name: str, default: Entry | None = ...) -> Entry | None: ...
    def read(self, name_or_entry: str | Entry, *, keep_broken: bool = ...) -> bytes: ...
    def open(self, name_or_entry: str | Entry, *, keep_broken: bool = ..., buffer_size: int = ...) -> io.BufferedReader: ...
    def select(self, names: _Names, exclude: _Names = ...) -> list[Entry]: ...
    def extract(
        self,
        dest: _Path,
        names: _Names | None = ...,
        overwrite: bool = ...,
        *,
        exclude: _Names = ...,
        keep_broken: bool = ...,
        force: bool = ...,
    ) -> list[str]: ...
    def info(self) -> ArchiveInfo: ...
    def test(self) -> list[Problem]: ...

def open(path: _Path) -> Archive: ...
def create(out: _Path, *inputs: _Path, level: int = ..., follow: bool = ...) -> int: ...
def update(
    archive: _Path,
    *inputs: _Path,
    out: _Path | None = ...,
    remove: str | Sequence[str] = ...,
    level: int = ...,
    follow: bool = ...,
) -> Updated: ...
