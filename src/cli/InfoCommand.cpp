#include "app/ArchiveInfo.h"
#include "app/JsonText.h"
#include "app/QtText.h"
#include "cli/ArchiveEntries.h"
#include "cli/Commands.h"

#include <charconv>
#include <string_view>

namespace pelkora::cli {
namespace {

// Output is written in pieces of about this many bytes.
constexpr qsizetype kPiece = 64 << 10;

void appendNumber(std::string& out, std::int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, end - digits);
}

// The summary as one indented JSON object (docs/info.schema.json), members
// in key order: the text
// QJsonDocument gives for it, written as it goes. An archive whose million
// entries share one data area has a million members in "shared_data", which
// as a document took gigabytes.
void printJson(const ArchiveInfo& info, CliOutput& out)
{
    std::string pending;
    pending.reserve(kPiece + (4 << 10));
    const auto flushIfFull = [&] {
        if (pending.size() >= static_cast<std::size_t>(kPiece)) {
            out.Bytes(pending.data(), pending.size());
            pending.resize(0); // its room is kept for the next piece
        }
    };
    bool firstMember = true;
    const auto key = [&](std::string_view name) {
        pending += firstMember ? "{\n    \"" : ",\n    \"";
        firstMember = false;
        pending += name;
        pending += "\": ";
    };
    const auto number = [&](std::string_view name, std::int64_t value) {
        key(name);
        appendNumber(pending, value);
    };
    const auto moment = [&](std::string_view name, std::int32_t seconds) {
        key(name);
        if (!info.any) {
            pending += "null";
            return;
        }
        char text[kModifiedTextSize];
        ModifiedChars(seconds, text);
        AppendJsonString(pending, std::string_view(text, kModifiedTextSize));
    };
    // An array of items, each written by `item` after its line's indent.
    const auto array = [&](std::string_view name, std::size_t count, const auto& item) {
        key(name);
        pending += '[';
        for (std::size_t i = 0; i < count; ++i) {
            pending += i == 0 ? "\n        " : ",\n        ";
            item(i);
            flushIfFull();
        }
        pending += "\n    ]";
    };

    number("compressed", info.compressed);
    moment("earliest", info.earliest);
    number("entries", info.entries);
    number("format_version", kJsonFormatVersion);
    array("hash_mismatches", info.mismatched.size(),
        [&](std::size_t i) { appendNumber(pending, info.mismatched[i].id); });
    moment("latest", info.latest);
    number("packed", info.packed);
    key("path");
    AppendJsonString(pending, ToUtf8(info.path));
    array("shared_data", info.shared.size(), [&](std::size_t i) {
        JsonObjectText object(pending, JsonObjectText::Layout::Indented, "        ");
        object.add("first", std::int64_t{info.shared[i].first});
        object.add("offset", std::int64_t{info.shared[i].offset});
        object.add("second", std::int64_t{info.shared[i].second});
        object.finish();
    });
    number("size", info.fileSize);
    number("unpacked", info.unpacked);
    pending += "\n}\n";
    out.Bytes(pending.data(), pending.size());
}

} // namespace

int InfoCommand(const CliOptions& options)
{
    CliOutput out(options.quiet);
    cBig big;
    if (!OpenArchive(big, options.archive, out))
        return ExitArchiveFailed;
    bool anyFailed = false;
    const EntryTable table = ReadEntries(big, options.archive, out, anyFailed);
    const ArchiveInfo info = GatherArchiveInfo(big, options.archive, table.entries);
    if (options.json)
        printJson(info, out);
    else
        ForEachArchiveInfoLine(info, [&](const QString& line) { out.Line(line); });
    return anyFailed ? ExitEntryFailed : ExitOk;
}

} // namespace pelkora::cli
