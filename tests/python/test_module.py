"""`import pelkora`: the API's paths on archives written here, its errors,
hostile archives (every failure a pelkora.Error, never a crash) and round
trips through create, read, extract and update."""

import datetime
import io
import os
import random
import struct
import threading
import time

import pytest

import bigarchive
from bigarchive import Entry

import pelkora

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1


def make_tree(root, files):
    """Files below `root` by relative path ("/" between folders) with their
    bytes and modification times."""
    for rel, (data, mtime) in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        os.utime(path, (mtime, mtime))
    return root


TREE = {
    "maps/level1.map": (b"tile " * 4000, 1_100_000_000),
    "maps/Level2.MAP": (random.Random(2).randbytes(5000), 1_200_000_000),
    "art/caf\u00e9 \u20ac.tga": (b"\x00\x01" * 3000, 1_000_000_000),
    "empty.txt": (b"", 946_684_800),
    "readme.txt": (b"Welcome.\n" * 50, 1_300_000_000),
}


@pytest.fixture(scope="module")
def packed(tmp_path_factory):
    """An archive pelkora.create made of TREE's folder, and the folder."""
    root = make_tree(tmp_path_factory.mktemp("tree") / "data", TREE)
    out = tmp_path_factory.mktemp("packed") / "mod.big"
    assert pelkora.create(out, root) == len(TREE)
    return out, root


@pytest.fixture
def archive(packed):
    with pelkora.open(packed[0]) as a:
        yield a


def names(archive):
    return [e.name for e in archive]


# ---- The API's paths: (what, call on the packed archive, expected) ----

API = [
    ("len counts the entries", lambda a: len(a), len(TREE)),
    ("iteration is in ID order, names sorted by create", lambda a: [e.id for e in a], list(range(len(TREE)))),
    ("names have backslashes", lambda a: names(a)[-1], "readme.txt"),
    ("entries is the iteration", lambda a: list(a.entries) == list(a), True),
    ("any letter case and / find a name", lambda a: a["MAPS/LEVEL1.map"].name, "maps\\level1.map"),
    ("a backslash finds a name", lambda a: a["maps\\level2.map"].name, "maps\\Level2.MAP"),
    ("in takes any letter case", lambda a: ("README.TXT" in a, "nope" in a, 3 in a), (True, False, False)),
    ("get gives the default", lambda a: a.get("nope", "none"), "none"),
    ("folder and file split at the last backslash", lambda a: (a["maps/level1.map"].folder, a["maps/level1.map"].file),
     ("maps", "level1.map")),
    ("a top-level entry has no folder", lambda a: a["readme.txt"].folder, ""),
    ("a compressible file is compressed", lambda a: (a["maps/level1.map"].compressed, a["maps/level1.map"].packed < 20000),
     (True, True)),
    ("random bytes are stored", lambda a: a["maps/level2.map"].compressed, False),
    ("size is the unpacked size", lambda a: a["maps/level1.map"].size, 20000),
    ("modified is the file's time as a naive datetime",
     lambda a: a["readme.txt"].modified.replace(tzinfo=datetime.timezone.utc).timestamp() + local_offset(1_300_000_000),
     1_300_000_000),
    ("hash_matches on a written archive", lambda a: all(e.hash_matches for e in a), True),
    ("read by name", lambda a: a.read("Readme.txt"), TREE["readme.txt"][0]),
    ("read by entry", lambda a: a.read(a.entries[0]) == TREE[a.entries[0].name.replace("\\", "/")][0], True),
    ("read of an empty entry", lambda a: a.read("empty.txt"), b""),
    ("open reads in small pieces", lambda a: read_in_pieces(a.open("maps/level1.map"), 7), TREE["maps/level1.map"][0]),
    ("open reads all", lambda a: a.open("maps/level2.map").read(), TREE["maps/Level2.MAP"][0]),
    ("open's size", lambda a: a.open("maps/level1.map").raw.size, 20000),
    ("select a folder", lambda a: [e.name for e in a.select("maps")], ["maps\\Level2.MAP", "maps\\level1.map"]),
    ("select a glob across folders", lambda a: [e.name for e in a.select("**.TXT")], ["empty.txt", "readme.txt"]),
    ("select with exclude", lambda a: [e.name for e in a.select(["maps/", "readme.txt"], exclude="*/level2*")],
     ["maps\\level1.map", "readme.txt"]),
    ("info sums", lambda a: (a.info().entries, a.info().unpacked, a.info().hash_mismatches, a.info().shared_data),
     (len(TREE), sum(len(d) for d, _ in TREE.values()), [], [])),
    ("info dates", lambda a: a.info().latest == a["readme.txt"].modified, True),
    ("test finds nothing wrong", lambda a: a.test(), []),
    ("file_count counts every record", lambda a: a.file_count, len(TREE)),
    ("no unreadable names", lambda a: a.unreadable, []),
]


def local_offset(seconds):
    """What the zone adds at that moment: create stores a file's local time."""
    return -int(datetime.datetime.fromtimestamp(seconds).astimezone().utcoffset().total_seconds())


def read_in_pieces(stream, size):
    out = bytearray()
    while piece := stream.read(size):
        out += piece
    return bytes(out)


@pytest.mark.parametrize("what, call, expected", API, ids=[row[0] for row in API])
def test_api(archive, what, call, expected):
    assert call(archive) == expected


# ---- Errors: the class, number, source and subject each failure carries ----


def hostile_entries():
    return [
        Entry("ok.txt", b"fine"),
        Entry("lies\\size.bin", b"abc", unpacked=10),  # 3 bytes where the record says 10
        Entry("lies\\stream.lz", b"\xff" * 40, flag=1, unpacked=5),  # 35 literals where the record says 5
        Entry("past\\end.bin", b"x", packed=1 << 20),  # data beyond the file
        Entry("..\\escape.txt", b"evil"),  # a name extraction refuses
        Entry("nul\x01name.txt", b"ctl"),
    ]


@pytest.fixture
def hostile(tmp_path):
    return pelkora.open(bigarchive.write(tmp_path / "hostile.big", hostile_entries()))


def test_errors_carry_class_number_source_and_subject(tmp_path, hostile):
    cases = [
        (lambda: pelkora.open(tmp_path / "missing.big"), pelkora.ArchiveError, 1001, "Load"),
        (lambda: pelkora.open(tmp_path), pelkora.ArchiveError, 1001, "Load"),
        (lambda: pelkora.open(write_bytes(tmp_path / "text.big", b"not an archive")), pelkora.ArchiveError, 1002, "Load"),
        (lambda: pelkora.open(write_bytes(tmp_path / "cut.big", b"RBF1.23\0" + struct.pack("<ii", 5, 0))),
         pelkora.ArchiveError, None, "Load"),
        (lambda: hostile["nope"], pelkora.NotFoundError, 1004, "FindFullName"),
        (lambda: hostile.read("lies/size.bin"), pelkora.EntryError, 63, "GetFileBlob"),
        (lambda: hostile.read("lies/stream.lz"), pelkora.EntryError, 63, "UnLZSS"),
        (lambda: hostile.read("past/end.bin"), pelkora.EntryError, None, "GetFileBlob"),
        (lambda: hostile.open("lies/size.bin").read(), pelkora.EntryError, 63, "GetFileBlob"),
        (lambda: read_in_pieces(hostile.open("lies/stream.lz"), 1), pelkora.EntryError, 63, "UnLZSS"),
        (lambda: hostile.select("no/such/*"), pelkora.NotFoundError, 1004, "select"),
        (lambda: hostile.extract(tmp_path / "x", "nothing-here"), pelkora.NotFoundError, 1004, "select"),
    ]
    for call, cls, number, source in cases:
        with pytest.raises(cls) as caught:
            call()
        assert isinstance(caught.value, pelkora.Error)
        assert number is None or caught.value.number == number, caught.value
        assert caught.value.source == source, caught.value
        assert caught.value.subject and str(caught.value) == caught.value.description
    assert isinstance(pytest.raises(KeyError, lambda: hostile["nope"]).value, pelkora.NotFoundError)


def write_bytes(path, data):
    path.write_bytes(data)
    return path


def test_damaged_entries_are_readable_when_kept_broken(hostile):
    assert hostile.read("lies/size.bin", keep_broken=True) == b"abc"
    assert hostile.open("lies/size.bin", keep_broken=True).read() == b"abc"
    # 320 bits: 35 literals, then a cut literal that gives a zero byte
    assert hostile.read("lies/stream.lz", keep_broken=True) == b"\xff" * 35 + b"\0"
    assert hostile.open("lies/stream.lz", keep_broken=True).read() == b"\xff" * 35 + b"\0"
    # 4 and 5 lie inside the area past\end.bin claims: shared data
    assert [p.id for p in hostile.test()] == [1, 2, 3, 4, 5]


def test_extract_writes_the_good_entries_and_raises_the_others_together(tmp_path, hostile):
    dest = tmp_path / "out"
    with pytest.raises(pelkora.ExtractError) as caught:
        hostile.extract(dest)
    error = caught.value
    numbers = {f.description.split('"')[1]: f.number for f in error.failures}
    assert numbers == {"lies\\size.bin": 63, "lies\\stream.lz": 63, "past\\end.bin": numbers["past\\end.bin"],
                       "..\\escape.txt": 52, "nul\x01name.txt": 52}
    assert all(isinstance(f, pelkora.EntryError) for f in error.failures)
    assert sorted(os.path.relpath(p, dest) for p in error.written) == ["ok.txt"]
    assert (dest / "ok.txt").read_bytes() == b"fine"
    assert not (tmp_path / "escape.txt").exists()


def test_pack_refusals_and_failures(tmp_path, packed):
    archive_path, root = packed
    odd = tmp_path / "odd"
    odd.mkdir()
    (odd / "\u0436.txt").write_bytes(b"a name the code page cannot spell")
    cases = [
        (lambda: pelkora.create(tmp_path / "a.big", odd), pelkora.RefusedError),
        (lambda: pelkora.create(root / "inside.big", root, root / "readme.txt"), pelkora.RefusedError),
        (lambda: pelkora.create(tmp_path / "no" / "such" / "dir.big", root), pelkora.PackError),
        (lambda: pelkora.create(tmp_path / "b.big", tmp_path / "missing"), pelkora.RefusedError),
        (lambda: pelkora.update(archive_path, remove="not-there"), pelkora.RefusedError),
        (lambda: pelkora.update(tmp_path / "missing.big", root), pelkora.ArchiveError),
    ]
    before = archive_path.read_bytes()
    for call, cls in cases:
        with pytest.raises(cls) as caught:
            call()
        assert isinstance(caught.value, pelkora.Error) and caught.value.number and caught.value.subject
        if cls is pelkora.RefusedError:
            assert caught.value.failures and all(isinstance(f, pelkora.Error) for f in caught.value.failures)
    assert archive_path.read_bytes() == before
    assert not (tmp_path / "a.big").exists() and not (root / "inside.big").exists()
    for bad in (lambda: pelkora.create(tmp_path / "c.big", root, level=10), lambda: pelkora.create(tmp_path / "d.big")):
        with pytest.raises(ValueError):
            bad()


def test_a_closed_archive_raises(packed):
    a = pelkora.open(packed[0])
    stream = a.open("readme.txt")
    a.close()
    for call in (lambda: a.read("readme.txt"), lambda: a.open("readme.txt"), lambda: a.info(), lambda: a.test()):
        with pytest.raises(pelkora.ArchiveError):
            call()
    assert stream.read() == TREE["readme.txt"][0]  # a stream keeps what it reads from


# ---- Hostile archives: whatever the bytes, a pelkora.Error or a result ----


def exercise(path, dest):
    """Every path of the API over one archive; only pelkora.Error may come out."""
    try:
        a = pelkora.open(path)
    except pelkora.Error:
        return
    with a:
        for e in list(a)[:50]:
            for call in (lambda: a.read(e), lambda: a.read(e, keep_broken=True), lambda: a.open(e).read(),
                         lambda: read_in_pieces(a.open(e, keep_broken=True), 4096), lambda: a[e.name],
                         lambda: seek_about(a.open(e, keep_broken=True, buffer_size=64), max(e.size, 0))):
                try:
                    call()
                except pelkora.Error:
                    pass
        a.info()
        a.test()
        try:
            a.extract(dest, force=True)
        except pelkora.Error:
            pass


def seek_about(stream, size):
    """Back and forth in an entry, reading a little at each place."""
    for offset, whence in ((size // 2, os.SEEK_SET), (0, os.SEEK_END), (size // 3, os.SEEK_SET), (0, os.SEEK_CUR)):
        stream.seek(offset, whence)
        stream.read(3)


def record(i, field):
    return bigarchive.HEADER_SIZE + bigarchive.RECORD_SIZE * i + field


def with_int32(data, at, value):
    return data[:at] + struct.pack("<i", value) + data[at + 4:]


HOSTILE = {
    "file count -1": lambda v: with_int32(v, 8, -1),
    "file count huge": lambda v: with_int32(v, 8, INT32_MAX),
    "file count 1000": lambda v: with_int32(v, 8, 1000),
    "offset past end": lambda v: with_int32(v, record(0, 20), len(v) + 1000),
    "offset negative": lambda v: with_int32(v, record(0, 20), -5),
    "offset maximal": lambda v: with_int32(v, record(0, 20), INT32_MAX),
    "name length past end": lambda v: with_int32(v, record(0, 8), len(v)),
    "name length negative": lambda v: with_int32(v, record(0, 8), -1),
    "name length masked bits": lambda v: with_int32(v, record(0, 8), 0x7F98FFFF),
    "packed past end": lambda v: with_int32(v, record(0, 12), len(v)),
    "packed negative": lambda v: with_int32(v, record(1, 12), INT32_MIN),
    "unpacked huge": lambda v: with_int32(v, record(1, 16), INT32_MAX),
    "unpacked negative": lambda v: with_int32(v, record(1, 16), -1),
    "flag on stored data": lambda v: v[: record(0, 28)] + b"\x07" + v[record(0, 28) + 1:],
    "flag off on a stream": lambda v: v[: record(1, 28)] + b"\x00" + v[record(1, 28) + 1:],
    "areas overlapping": lambda v: with_int32(v, record(1, 20), struct.unpack_from("<i", v, record(0, 20))[0]),
    "offset plus length overflows": lambda v: with_int32(with_int32(v, record(0, 20), 0x7FFFFFF0), record(0, 8), 0x100),
    "lower-case signature": lambda v: b"rbf1.23" + v[7:],
}


@pytest.fixture(scope="module")
def valid_bytes(tmp_path_factory):
    root = make_tree(tmp_path_factory.mktemp("valid") / "in",
                     {"dir/first.txt": (b"first data", 0), "second.txt": (b"second data " * 40, 0)})
    out = tmp_path_factory.mktemp("validout") / "valid.big"
    pelkora.create(out, root)
    data = out.read_bytes()
    assert struct.unpack_from("<B", data, record(1, 28))[0] == 1  # the second entry is a stream
    return data


@pytest.mark.parametrize("case", sorted(HOSTILE))
def test_hostile_archives_raise_errors_only(tmp_path, valid_bytes, case):
    path = write_bytes(tmp_path / "bad.big", HOSTILE[case](valid_bytes))
    exercise(path, tmp_path / "out")


def test_every_truncation_and_random_damage_raise_errors_only(tmp_path, valid_bytes):
    for n in range(len(valid_bytes)):
        exercise(write_bytes(tmp_path / f"cut{n}.big", valid_bytes[:n]), tmp_path / f"out{n}")
    rng = random.Random(29)
    for n in range(300):
        data = bytearray(valid_bytes)
        for _ in range(rng.randrange(1, 6)):
            data[rng.randrange(8, len(data))] = rng.randrange(256)
        exercise(write_bytes(tmp_path / f"flip{n}.big", bytes(data)), tmp_path / f"flipout{n}")


def test_names_with_control_characters_and_unassigned_bytes_list_and_read(tmp_path):
    entries = [Entry(raw_name=b"ctl\x01\\\x81\x8d\x8f\x90\x9d.bin", data=b"odd"), Entry("", b"noname")]
    with pelkora.open(bigarchive.write(tmp_path / "odd.big", entries)) as a:
        assert [e.name for e in a] == ["ctl\x01\\\x81\x8d\x8f\x90\x9d.bin", ""]
        assert a.read(a.entries[0]) == b"odd" and a.read(a.entries[1]) == b"noname"
        with pytest.raises(pelkora.ExtractError) as caught:
            a.extract(tmp_path / "out")
        assert len(caught.value.failures) == 2 and caught.value.written == []


# ---- Round trips ----


@pytest.mark.parametrize("level", [0, 1, 6, 9])
def test_create_read_extract_round_trip(tmp_path, level):
    root = make_tree(tmp_path / "in", TREE)
    out = tmp_path / "rt.big"
    pelkora.create(out, root / "maps", root / "readme.txt", root / "art", root / "empty.txt", level=level)
    with pelkora.open(out) as a:
        assert sorted(names(a)) == sorted(["level1.map", "Level2.MAP", "readme.txt", "caf\u00e9 \u20ac.tga", "empty.txt"])
        assert all(e.compressed == (level > 0 and e.packed < e.size) for e in a)
        assert a.test() == []
        for rel, (data, _) in TREE.items():
            assert a.read(rel.rpartition("/")[2]) == data
        written = a.extract(tmp_path / "x")
    assert len(written) == len(TREE)
    for rel, (data, mtime) in TREE.items():
        path = tmp_path / "x" / rel.rpartition("/")[2]
        assert path.read_bytes() == data
        assert int(path.stat().st_mtime) == mtime


def test_extract_names_overwrite_and_patterns(tmp_path, archive):
    dest = tmp_path / "x"
    assert [os.path.relpath(p, dest) for p in archive.extract(dest, "maps/*.map")] == [
        os.path.join("maps", "Level2.MAP"), os.path.join("maps", "level1.map")]
    target = dest / "maps" / "level1.map"
    target.write_bytes(b"mine")
    assert archive.extract(dest, ["MAPS/LEVEL1.MAP"], overwrite=False) == []
    assert target.read_bytes() == b"mine"
    assert archive.extract(dest, [archive["maps/level1.map"]]) == [str(target)]
    assert target.read_bytes() == TREE["maps/level1.map"][0]
    assert archive.extract(dest, exclude=["maps", "art"]) == [str(dest / "empty.txt"), str(dest / "readme.txt")]


def test_update_replaces_adds_removes_and_copies_the_rest(tmp_path, packed):
    archive_path, _ = packed
    patch = make_tree(tmp_path / "patch", {"readme.txt": (b"new readme", 1_400_000_000),
                                           "maps/level3.map": (b"third", 1_400_000_000)})
    out = tmp_path / "new.big"
    assert pelkora.update(archive_path, patch, out=out, remove="art") == (1, 1, 1)
    with pelkora.open(archive_path) as old, pelkora.open(out) as new:
        assert new.read("README.TXT") == b"new readme" and new.read("maps/level3.map") == b"third"
        assert "art/caf\u00e9 \u20ac.tga" not in new
        for e in old:
            if e.name not in ("readme.txt", "art\\caf\u00e9 \u20ac.tga"):
                assert new.read(e.name) == old.read(e) and new[e.name].packed == e.packed
        assert new.test() == []
    in_place = tmp_path / "inplace.big"
    in_place.write_bytes(archive_path.read_bytes())
    assert pelkora.update(in_place, remove=["empty.txt"]) == (0, 0, 1)
    assert len(pelkora.open(in_place)) == len(TREE) - 1


# ---- Long work runs without the interpreter's lock ----


def test_decoding_lets_other_threads_run(tmp_path):
    """While one thread decodes a large entry, another keeps running Python:
    with the lock held it would stand still for the whole call."""
    root = make_tree(tmp_path / "in", {"big.bin": (b"abcdefgh" * (8 << 20), 0)})
    pelkora.create(tmp_path / "big.big", root, level=1)
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.perf_counter())

    with pelkora.open(tmp_path / "big.big") as a:
        thread = threading.Thread(target=tick)
        thread.start()
        time.sleep(0.05)
        start = time.perf_counter()
        a.read("big.bin")
        end = time.perf_counter()
        stop.set()
        thread.join()
    during = [t for t in ticks if start <= t <= end]
    assert len(during) > 1, "the other thread never ran during the call"
    gaps = [b - a for a, b in zip([start] + during, during + [end])]
    # A busy machine may hold the other thread back for a while; with the
    # lock held it would not run at all during the call.
    assert max(gaps) < (end - start) * 0.9


@pytest.mark.parametrize("level", [0, 6])
def test_streaming_across_many_pieces_gives_what_read_gives(tmp_path, level):
    rng = random.Random(level)
    data = b"".join(rng.randbytes(rng.randrange(1, 300)) * rng.randrange(1, 40) for _ in range(4000))
    root = make_tree(tmp_path / "in", {"big.bin": (data, 0)})
    pelkora.create(tmp_path / "s.big", root, level=level)
    with pelkora.open(tmp_path / "s.big") as a:
        assert a["big.bin"].packed > 4 * 65536  # many of the reader's pieces
        assert a.read("big.bin") == data
        stream = a.open("big.bin")
        assert read_in_pieces(stream, 100_003) == data
        assert stream.read() == b"" and stream.raw.tell() == len(data)


@pytest.mark.parametrize("level", [0, 6])
def test_file_object_seeks_and_tells(tmp_path, level):
    """Each step (seek, read) against the same on the bytes in memory: a
    stored entry jumps, a compressed one decodes forward and starts again
    to go back; a buffer smaller than a step makes the raw stream move."""
    rng = random.Random(level)
    data = b"".join(rng.randbytes(rng.randrange(1, 200)) * rng.randrange(1, 30) for _ in range(3000))
    pelkora.create(tmp_path / "s.big", make_tree(tmp_path / "in", {"big.bin": (data, 0)}), level=level)
    size = len(data)
    steps = [
        ("read from the start", None, 1000),
        ("forward across pieces", (700_000, os.SEEK_SET), 5000),
        ("back to before", (123, os.SEEK_SET), 4096),
        ("back from here", (-3000, os.SEEK_CUR), 100),
        ("forward from here", (300_001, os.SEEK_CUR), 70_000),
        ("from the end", (-10, os.SEEK_END), 100),
        ("past the end stays at the end", (size + 5, os.SEEK_SET), 100),
        ("the end from the end", (0, os.SEEK_END), 1),
        ("back to the start", (0, os.SEEK_SET), 2),
    ]
    with pelkora.open(tmp_path / "s.big") as a:
        assert a["big.bin"].compressed == (level > 0) and size > 700_000 + 5 * 65536
        for buffer_size in (4096, 1 << 20):
            stream, mirror = a.open("big.bin", buffer_size=buffer_size), io.BytesIO(data)
            assert stream.seekable()
            for what, seek, length in steps:
                if seek:
                    expected = min(mirror.seek(*seek), size)
                    mirror.seek(expected)
                    assert stream.seek(*seek) == expected, what
                assert stream.read(length) == mirror.read(length), what
                assert stream.tell() == mirror.tell(), what
            for bad in ((-1, os.SEEK_SET), (-size - 1, os.SEEK_END), (0, 3)):
                with pytest.raises(ValueError):
                    stream.seek(*bad)


def test_readinto_writes_into_the_callers_buffer(packed):
    """The raw stream decodes into the buffer given (a slice of a larger one
    stays a window onto it); buffers it cannot write are refused."""
    content = TREE["maps/level1.map"][0]
    with pelkora.open(packed[0]) as a:
        stream = a.open("maps/level1.map")
        raw = stream.raw
        whole = bytearray(b"#" * 30)
        assert raw.readinto(memoryview(whole)[10:20]) == 10
        assert whole == b"#" * 10 + content[:10] + b"#" * 10
        rest = bytearray(len(content))
        assert raw.readinto(rest) == len(content) - 10 and rest[: len(content) - 10] == content[10:]
        assert raw.readinto(bytearray(5)) == 0
        for unwritable in (b"12345", memoryview(bytearray(10))[::2]):
            with pytest.raises((TypeError, BufferError)):
                raw.readinto(unwritable)
        raw.close()
        with pytest.raises(ValueError):
            raw.readinto(bytearray(5))
