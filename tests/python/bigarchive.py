"""Writes "Big file" archives for the Python tests, with the knobs hostile
cases need: names as raw bytes, stored sizes, offsets and hashes that lie,
and flag bytes on data that is no LZSS stream. Layout: src/archive/FORMAT.md."""

import struct
import zlib
from dataclasses import dataclass
from typing import Optional

SIGNATURE = b"RBF1.23"
HEADER_SIZE = 16
RECORD_SIZE = 32


@dataclass
class Entry:
    name: str = ""
    data: bytes = b""
    timestamp: int = 0
    raw_name: Optional[bytes] = None  # name bytes as stored (before scrambling)
    flag: int = 0  # nonzero: the data claims to be an LZSS stream
    hash: Optional[int] = None  # stored hash instead of the lower-case name's
    unpacked: Optional[int] = None  # stored unpacked size instead of len(data)
    packed: Optional[int] = None  # stored packed size instead of len(data)
    offset: Optional[int] = None  # stored area offset instead of the real one

    def name_bytes(self) -> bytes:
        return self.raw_name if self.raw_name is not None else self.name.encode("cp1252")


def name_hash(name: bytes) -> int:
    """The key stored for a name: CRC-32 of each half of its lower-case bytes
    (an odd name's last byte is not hashed). ASCII letters are lowered here,
    which is all the tests rely on."""
    lower = bytes(b + 0x20 if 0x41 <= b <= 0x5A else b for b in name)
    half = len(lower) // 2
    return (zlib.crc32(lower[half : 2 * half]) << 32) | zlib.crc32(lower[:half])


def scramble(name: bytes) -> bytes:
    """The stored form of a name: the reader's running XOR key, undone."""
    out = bytearray()
    key = 0x6B
    for plain in name:
        out.append(plain ^ key)
        key = plain
    return bytes(out)


def build(entries, file_count=None, signature=SIGNATURE) -> bytes:
    areas = bytearray()
    records = bytearray()
    start = HEADER_SIZE + RECORD_SIZE * len(entries)
    for e in entries:
        name = e.name_bytes()
        offset = start + len(areas) if e.offset is None else e.offset
        areas += scramble(name) + b"\0" + e.data
        stored_hash = name_hash(name) if e.hash is None else e.hash
        records += struct.pack(
            "<IIiiiiiB3x",
            stored_hash & 0xFFFFFFFF,
            stored_hash >> 32,
            len(name),
            len(e.data) if e.packed is None else e.packed,
            len(e.data) if e.unpacked is None else e.unpacked,
            offset,
            e.timestamp,
            e.flag,
        )
    count = len(entries) if file_count is None else file_count
    return signature + b"\0" + struct.pack("<ii", count, 0) + records + areas


def write(path, entries, **options) -> str:
    with open(path, "wb") as f:
        f.write(build(entries, **options))
    return str(path)
