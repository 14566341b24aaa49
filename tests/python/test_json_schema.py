"""The JSON forms of list and info against the schemas in docs/: real
output of archives written here with odd and damaged records, and of the
demo archive."""

import json
import pathlib
import subprocess

import jsonschema
import pytest

import bigarchive
from bigarchive import Entry

DOCS = pathlib.Path(__file__).resolve().parents[2] / "docs"
SCHEMA_NAMES = ("list.schema.json", "list-line.schema.json", "info.schema.json")
INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1


def validator(name):
    """A draft 2020-12 validator of docs/NAME whose references to the other
    schemas resolve to the files beside it, never to the network."""
    schemas = {(DOCS / n).as_uri(): json.loads((DOCS / n).read_text()) for n in SCHEMA_NAMES}
    uri = (DOCS / name).as_uri()
    cls = jsonschema.Draft202012Validator
    cls.check_schema(schemas[uri])
    resolver = jsonschema.RefResolver(base_uri=uri, referrer=schemas[uri], store=schemas)
    return cls(schemas[uri], resolver=resolver)


def odd_entries():
    """Names that test escaping and splitting, and records that lie."""
    return [
        Entry("data\\maps\\level1.map", b"map" * 100, timestamp=1_000_000_000),
        Entry(raw_name=b"ctl\x01\x1f\x7f\\tab\there.txt", data=b"x"),  # control characters
        Entry("back\\\\double\\", b""),  # empty folder part, empty file part, empty data
        Entry("\\leading.txt", b"y"),
        Entry('quote"and\\slash/name.txt', b"z"),
        Entry("donn\u00e9es\\\u20acuro \u0160\u0178\u00ff.bin", b"cp", timestamp=INT32_MAX),  # code-page letters
        Entry(raw_name=bytes([0x81, 0x8D, 0x8F, 0x90, 0x9D]) + b".raw", data=b"u"),  # bytes cp1252 leaves unassigned
        Entry("", b"", timestamp=INT32_MIN),  # an empty name
        Entry("empty.dat", b""),
        Entry("noext", b"n", hash=0x1234),  # a stored hash that is not the name's
        Entry("lying\\sizes.bin", b"abc", unpacked=-7, packed=-3),  # negative sizes
        Entry("lying\\ratio.bin", b"a", unpacked=1, packed=INT32_MAX),  # ratio far below 0
        Entry("lying\\ratio2.bin", b"a", unpacked=1, packed=INT32_MIN),  # and far above 1
        Entry("damaged\\past-end.bin", b"q", packed=1 << 30, flag=1),  # data beyond the file
        Entry("damaged\\garbage.lz", bytes(range(256)), flag=1),  # flagged LZSS, but random bytes
        Entry("shared\\again.bin", b"", packed=300),  # its area overlaps the others' (offset set below)
    ]


@pytest.fixture(scope="module")
def odd_archive(tmp_path_factory):
    entries = odd_entries()
    entries[-1].offset = bigarchive.HEADER_SIZE + bigarchive.RECORD_SIZE * len(entries)
    # An entry whose name lies beyond the file: reported, left out of the listing.
    entries.append(Entry("unreadable", b"", offset=1 << 30))
    return bigarchive.write(tmp_path_factory.mktemp("odd") / "odd\u00e9 \\name.big", entries)


@pytest.fixture(scope="module")
def empty_archive(tmp_path_factory):
    return bigarchive.write(tmp_path_factory.mktemp("empty") / "empty.big", [])


def run(cli, *args):
    result = subprocess.run([cli, *args], capture_output=True, check=False)
    assert result.returncode in (0, 1), result.stderr
    return result.stdout.decode("utf-8"), result.returncode


def pairs(text):
    """Each JSON object's keys in the order the text has them."""
    orders = []

    def hook(items):
        orders.append([k for k, _ in items])
        return dict(items)

    return json.loads(text, object_pairs_hook=hook), orders


def check_key_order(orders):
    for keys in orders:
        assert keys == sorted(keys), keys


@pytest.mark.parametrize("which", ["odd", "empty", "demo"])
def test_every_json_form_validates_and_keeps_its_key_order(cli, which, odd_archive, empty_archive, demo_archive):
    archive = {"odd": odd_archive, "empty": empty_archive, "demo": str(demo_archive)}[which]

    listed, code = run(cli, "list", "--json", archive)
    document, orders = pairs(listed)
    validator("list.schema.json").validate(document)
    check_key_order(orders)

    lines, lines_code = run(cli, "list", "--json-lines", archive)
    assert lines_code == code
    line_validator = validator("list-line.schema.json")
    objects = []
    for line in lines.splitlines():
        value, orders = pairs(line)
        line_validator.validate(value)
        check_key_order(orders)
        objects.append(value)
    assert objects == document

    info, _ = run(cli, "info", "--json", archive)
    value, orders = pairs(info)
    validator("info.schema.json").validate(value)
    check_key_order(orders)


def test_odd_archive_output_reaches_the_edges_the_schemas_allow(cli, odd_archive):
    """The odd archive really shows what the schemas are written for, so the
    validation above is not of tame output only."""
    listed, code = run(cli, "list", "--json", odd_archive)
    assert code == 1  # the unreadable entry is reported
    entries = {e["id"]: e for e in json.loads(listed)}
    assert len(entries) == len(odd_entries())
    assert entries[1]["name"] == "ctl\x01\x1f\x7f\\tab\there.txt"
    assert entries[2]["file"] == "" and entries[2]["folder"] == "back\\\\double"
    assert entries[5]["name"] == "donn\u00e9es\\\u20acuro \u0160\u0178\u00ff.bin"
    assert entries[7]["name"] == "" and entries[7]["type"] == " File"
    assert entries[7]["modified"] == "1901-12-13 20:45:52"
    assert entries[9]["hash_matches"] is False and entries[0]["hash_matches"] is True
    assert (entries[10]["size"], entries[10]["packed"], entries[10]["ratio"]) == (-7, -3, 0)
    assert entries[11]["ratio"] == 1 - INT32_MAX and entries[12]["ratio"] == 1 - INT32_MIN
    assert all(e["format_version"] == 1 for e in entries.values())

    info = json.loads(run(cli, "info", "--json", odd_archive)[0])
    assert info["entries"] == len(odd_entries()) + 1
    assert info["shared_data"] and info["hash_mismatches"]
    assert info["format_version"] == 1


@pytest.mark.parametrize(
    "schema, change",
    [
        ("list-line.schema.json", lambda e: e.update(extra=1)),
        ("list-line.schema.json", lambda e: e.pop("format_version")),
        ("list-line.schema.json", lambda e: e.update(format_version=2)),
        ("list-line.schema.json", lambda e: e.update(size=2**31)),
        ("list-line.schema.json", lambda e: e.update(id=-1)),
        ("list-line.schema.json", lambda e: e.update(modified="2001-09-09T01:46:40")),
        ("list-line.schema.json", lambda e: e.update(compressed=1)),
        ("info.schema.json", lambda i: i.update(format_version="1")),
        ("info.schema.json", lambda i: i["shared_data"].append({"first": 0, "second": 1, "offset": 16, "x": 0})),
        ("info.schema.json", lambda i: i.update(packed=-1)),
        ("info.schema.json", lambda i: i.pop("path")),
    ],
)
def test_schemas_refuse_output_of_another_shape(cli, odd_archive, schema, change):
    if schema == "info.schema.json":
        value = json.loads(run(cli, "info", "--json", odd_archive)[0])
    else:
        value = json.loads(run(cli, "list", "--json", odd_archive)[0])[0]
    check = validator(schema)
    check.validate(value)
    change(value)
    with pytest.raises(jsonschema.ValidationError):
        check.validate(value)
