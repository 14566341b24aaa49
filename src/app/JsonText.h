#pragma once
// JSON text of one flat object, written straight into bytes: the text the
// listing's JSON form has always had (members in key order, its escapes and
// number forms), without building a document per object. Listing a million
// entries writes a million objects.

#include <cstdint>
#include <string>
#include <string_view>

namespace pelkora {

class JsonObjectText {
public:
    enum class Layout { Compact, Indented };

    // Appends to `out`. Members must be added in the order of their keys'
    // bytes. `indent` is put before every line after the first (for an
    // object inside an indented array).
    JsonObjectText(std::string& out, Layout layout, const char* indent = "");

    void add(std::string_view key, std::int64_t value);
    // Shortest form that reads back as `value`: plain digits, or with an
    // exponent ("1e-07", "1e+21") where that is shorter; "null" when not
    // finite.
    void add(std::string_view key, double value);
    void add(std::string_view key, bool value);
    // `value`: UTF-8.
    void add(std::string_view key, std::string_view value);
    void add(std::string_view key, const char* value) { add(key, std::string_view(value)); }
    // Closes the object (no line feed after it).
    void finish();

private:
    void key(std::string_view key);

    std::string& mOut;
    Layout mLayout;
    std::string_view mIndent;
    bool mFirst = true;
};

// `text` (UTF-8) as a JSON string, quotes included, appended to `out`.
void AppendJsonString(std::string& out, std::string_view text);

// `value`, finite, in the shortest form JsonObjectText writes.
void AppendJsonNumber(std::string& out, double value);

} // namespace pelkora
