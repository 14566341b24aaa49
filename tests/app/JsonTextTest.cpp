// The JSON writer against QJsonDocument, whose text the listing's JSON form
// has always had: same bytes for awkward strings and numbers, in both layouts.
#include "app/JsonText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace pelkora {
namespace {

// One row of the table, whose four values are written under the keys flag, integer, number and
// text; `what` only names the row in a failure message.
struct JsonCase {
    const char* what;
    QString text;
    std::int64_t integer;
    double number;
    bool flag;
};

// Every code point below 0x20, NUL included, and then 0x7F, so that the escape written for each
// one is compared with QJsonDocument's.
QString AllControlCharacters()
{
    QString s;
    for (char16_t c = 0; c < 0x20; ++c)
        s += QChar(c);
    return s + QChar(0x7F);
}

// The integers reach both ends of the 32-bit range and 2^40. The numbers include NaN, negative
// zero, 1e21 and values just around 0.01 and 0.0001.
const JsonCase kCases[] = {
    {"plain", QStringLiteral("data\\maps\\level1.map"), 0, 0.0, false},
    {"quotes and backslashes", QStringLiteral("a\"b\\\\c\"\""), -1, 80.0, true},
    {"control characters", AllControlCharacters(), 2147483647, 12.5, false},
    {"code page letters", QStringLiteral("caf\u00e9 \u20ac \u00df"), -2147483648LL, 1.0 / 3.0, true},
    {"outside the basic plane", QString::fromUtf8("\xF0\x9F\x98\x80 x"), 1LL << 40, 214748364700.0, false},
    {"empty", QString(), 42, 1e-7, true},
    {"slash and unicode escapes", QStringLiteral("a/b\u2028c"), 7, 99.99, false},
    {"not a number", QStringLiteral("x"), 0, std::numeric_limits<double>::quiet_NaN(), false},
    {"large ratio", QStringLiteral("y"), 0, 1e21, true},
    // Ratios around the range written without Qt's formatting.
    {"stored entry's ratio", QStringLiteral("lvl\\a.bin"), 0, 0.0, false},
    {"negative zero", QStringLiteral("z"), 0, -0.0, false},
    {"lowest plain ratio", QStringLiteral("z"), 0, 0.01, false},
    {"just below it", QStringLiteral("z"), 0, 0.009999999999999998, false},
    {"ten thousandth", QStringLiteral("z"), 0, 0.0001, false},
    {"long ratio", QStringLiteral("z"), 0, 1.0 - 13.0 / 34.0, false},
    {"nearly one", QStringLiteral("z"), 0, 0.9999999999999999, false},
    {"grown entry", QStringLiteral("z"), 0, -0.37, false},
    {"escapes then a code page letter", QStringLiteral("a\\\"b\u00e9\\c\""), 0, 0.5, true},
};

// QJsonObject keeps its keys sorted, so the keys are named in the same order as Written adds them:
// flag, integer, number, text.
QByteArray Expected(const JsonCase& c, QJsonDocument::JsonFormat format)
{
    const QJsonObject object{
        {"flag", c.flag}, {"integer", static_cast<qint64>(c.integer)}, {"number", c.number}, {"text", c.text}};
    QByteArray text = QJsonDocument(object).toJson(format);
    // QJsonDocument's indented text starts at column zero and ends with a newline. Chopping that
    // newline and putting four spaces after every other newline matches an object written with the
    // four-space prefix that Written passes for this layout.
    if (format == QJsonDocument::Indented) {
        text.chop(1);
        text.replace("\n", "\n    ");
    }
    return text;
}

// finish() must come before `out` is read. The text reaches the writer as the UTF-8 bytes that
// toStdString gives.
QByteArray Written(const JsonCase& c, JsonObjectText::Layout layout)
{
    std::string out;
    JsonObjectText object(out, layout, layout == JsonObjectText::Layout::Indented ? "    " : "");
    object.add("flag", c.flag);
    object.add("integer", c.integer);
    object.add("number", c.number);
    object.add("text", c.text.toStdString());
    object.finish();
    return QByteArray::fromStdString(out);
}

TEST(JsonText, WritesWhatQJsonDocumentWrites)
{
    // Each case is checked in both layouts, so a string or number that is wrong in only one layout
    // still fails.
    for (const JsonCase& c : kCases) {
        EXPECT_EQ(Written(c, JsonObjectText::Layout::Compact), Expected(c, QJsonDocument::Compact)) << c.what;
        EXPECT_EQ(Written(c, JsonObjectText::Layout::Indented), Expected(c, QJsonDocument::Indented)) << c.what;
    }
}

// Numbers of every size and length of digits: the shortest text Qt's
// QByteArray::number gives ('g', shortest), plain or with an exponent,
// whichever it chose; the listing's numbers have always been written so.
// (A document would write an integral value below 2^53 as an integer.)
TEST(JsonText, NumbersAreWrittenAsQtsShortestForm)
{
    // The fixed values sit around where Qt's shortest form switches between plain digits and an
    // exponent, plus the largest, smallest normal, smallest denormal and epsilon doubles.
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 1.5, 10.0, 100.0, 1e5, 123456.0, 1e15, 1e16, 1e17,
        1.25e17, 1e20, 1e21, 1e22, 1e-3, 1e-4, 1e-5, 0.00123, 0.000123, 1.5e-5, 12345678901234567890.0,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::epsilon(), 2.0 / 3.0, 100.0 / 3.0,
        1e7 / 3.0};
    // These loops add five mantissas at every power of ten from -30 to 30, which gives 305 more
    // values. An inexact pow does not matter, because each double is compared only with what Qt
    // prints for that same double.
    for (int exponent = -30; exponent <= 30; ++exponent) {
        for (const double mantissa : {1.0, 1.2, 9.99, 123.0, 4.0 / 7.0})
            values.push_back(mantissa * std::pow(10.0, exponent));
    }
    for (const double value : values) {
        // Negating each value checks both signs. For -0.0 this also gives +0.0.
        for (const double signedValue : {value, -value}) {
            std::string out;
            JsonObjectText object(out, JsonObjectText::Layout::Compact);
            object.add("n", signedValue);
            object.finish();
            const QByteArray number = QByteArray::number(signedValue, 'g', QLocale::FloatingPointShortest);
            EXPECT_EQ(out, "{\"n\":" + number.toStdString() + "}") << signedValue;
        }
    }
}

} // namespace
} // namespace pelkora
