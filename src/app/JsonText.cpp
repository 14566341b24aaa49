#include "app/JsonText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pelkora {

void AppendJsonString(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    // Most names are printable ASCII, "\\" between folders: written into room
    // made once (two bytes per byte at most, six for a control character).
    std::size_t room = 2;
    for (const char c : text)
        room += static_cast<unsigned char>(c) < 0x20 ? 6 : 2;
    const std::size_t start = out.size();
    out.resize(start + room);
    char* at = out.data() + start;
    *at++ = '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20) {
            if (u == '"' || u == '\\')
                *at++ = '\\';
            *at++ = c;
            continue;
        }
        *at++ = '\\';
        switch (u) {
        case '\b':
            *at++ = 'b';
            break;
        case '\f':
            *at++ = 'f';
            break;
        case '\n':
            *at++ = 'n';
            break;
        case '\r':
            *at++ = 'r';
            break;
        case '\t':
            *at++ = 't';
            break;
        default:
            at = std::copy_n("u00", 3, at);
            *at++ = kHex[u >> 4];
            *at++ = kHex[u & 0xF];
        }
    }
    *at++ = '"';
    out.resize(static_cast<std::size_t>(at - out.data()));
}

void AppendJsonNumber(std::string& out, double value)
{
    // The shortest digits that read back as the value, and where the point
    // goes: value = 0.DIGITS * 10^point.
    char buffer[40];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value), std::chars_format::scientific).ptr;
    const char* e = std::find(buffer, end, 'e');
    std::string digits;
    for (const char* p = buffer; p != e; ++p) {
        if (*p != '.')
            digits += *p;
    }
    // The exponent's text ends at `end`: to_chars writes no terminator.
    const char* exponentAt = e + 1;
    if (exponentAt != end && *exponentAt == '+')
        ++exponentAt;
    int exponentValue = 0;
    std::from_chars(exponentAt, end, exponentValue);
    const int point = exponentValue + 1;
    const int length = static_cast<int>(digits.size());
    if (value < 0)
        out += '-';
    if (digits == "0") {
        out.resize(out.size() - (value < 0 ? 1 : 0)); // no "-0"
        out += '0';
        return;
    }
    // Plain digits unless the form with an exponent is shorter. The exponent
    // form adds "e", a sign and at least two digits, and a point after the
    // first digit when there are more; the plain one adds leading zeros
    // and a point, or trailing zeros.
    int bias = 4;
    if (length <= point && length > 1)
        ++bias;
    else if (length == 1 && point <= 0)
        --bias;
    const bool plain = point <= 0 ? 1 - point <= bias : point <= length || point <= length + bias;
    if (!plain) {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out.append(digits, 1);
        }
        const int exponent = point - 1;
        out += exponent < 0 ? "e-" : "e+";
        const int magnitude = std::abs(exponent);
        if (magnitude < 10)
            out += '0';
        out += std::to_string(magnitude);
    } else if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= length) {
        out += digits;
        out.append(static_cast<std::size_t>(point - length), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
}

JsonObjectText::JsonObjectText(std::string& out, Layout layout, const char* indent)
    : mOut(out)
    , mLayout(layout)
    , mIndent(indent)
{
    mOut += '{';
}

void JsonObjectText::key(std::string_view name)
{
    if (!mFirst)
        mOut += ',';
    mFirst = false;
    if (mLayout == Layout::Indented) {
        mOut += '\n';
        mOut += mIndent;
        mOut.append(4, ' ');
    }
    mOut += '"';
    mOut += name;
    mOut += mLayout == Layout::Indented ? "\": " : "\":";
}

void JsonObjectText::add(std::string_view name, std::int64_t value)
{
    key(name);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    mOut.append(digits, end);
}

void JsonObjectText::add(std::string_view name, double value)
{
    key(name);
    if (!std::isfinite(value)) {
        mOut += "null";
        return;
    }
    AppendJsonNumber(mOut, value);
}

void JsonObjectText::add(std::string_view name, bool value)
{
    key(name);
    mOut += value ? "true" : "false";
}

void JsonObjectText::add(std::string_view name, std::string_view value)
{
    key(name);
    AppendJsonString(mOut, value);
}

void JsonObjectText::finish()
{
    if (mLayout == Layout::Indented) {
        mOut += '\n';
        mOut += mIndent;
    }
    mOut += '}';
}

} // namespace pelkora
