// The code page table, the escaping of control characters, the key of a name
// and the name hash against what the program did when it took them from Qt
// (its Windows-1252 converter and its UTF-16 texts): the same characters,
// bytes and hashes for every byte and every character.

#include "support/AnsiText.h"
#include "support/Crc.h"
#include "support/EntryKey.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

#include <string>

using namespace pelkora;

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString qtFromAnsi(const std::string& bytes)
{
    QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string qtToAnsi(const QString& text)
{
    QStringEncoder encoder("windows-1252", QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString fromUcs4(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// The escaping as it was written on UTF-16 text.
QString qtEscapeControls(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!(u < 0x20 || (u >= 0x7F && u <= 0x9F)))
            out += c;
        else if (u < 0x80)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
    }
    return out;
}

// The hash as it was taken: halves in UTF-16 units, each half's bytes from
// the converter.
std::uint64_t qtCrc64(const QString& text)
{
    const qsizetype half = text.size() / 2;
    const std::string lo = qtToAnsi(text.first(half));
    const std::string hi = qtToAnsi(text.sliced(half, half));
    return (std::uint64_t{Crc32Bytes(hi.data(), hi.size())} << 32) | Crc32Bytes(lo.data(), lo.size());
}

} // namespace

TEST(AnsiText, EveryByteDecodesAsTheConverterDid)
{
    ASSERT_TRUE(QStringDecoder("windows-1252").isValid());
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(FromAnsi(byte), utf8(qtFromAnsi(byte))) << "byte " << b;
        EXPECT_EQ(AnsiCharacter(static_cast<unsigned char>(b)), qtFromAnsi(byte)[0].unicode()) << "byte " << b;
    }
    // The code page's five undefined bytes are the C1 controls of their number.
    for (const unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(AnsiCharacter(b), char32_t{b});
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(FromAnsi(all), utf8(qtFromAnsi(all)));
}

TEST(AnsiText, EveryByteComesBackFromItsCharacter)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string text = FromAnsi(all);
    ASSERT_TRUE(ToAnsi(text).has_value());
    EXPECT_EQ(*ToAnsi(text), all);
    EXPECT_EQ(ToAnsiForHash(text), all);
    EXPECT_EQ(qtToAnsi(QString::fromStdString(text)), all);
}

// Characters the code page lacks: ToAnsi refuses each, and the hash's bytes
// are the converter's (0x1A, or nothing for an invisible formatting
// character), over every code point in pieces.
TEST(AnsiText, CharactersTheCodePageLacksAreRefusedAndHashAsTheConverterGaveThem)
{
    constexpr char32_t kPiece = 4096;
    for (char32_t first = 0; first < 0x110000; first += kPiece) {
        QString piece;
        for (char32_t c = first; c < first + kPiece; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            piece += fromUcs4(c);
        }
        ASSERT_EQ(ToAnsiForHash(utf8(piece)), qtToAnsi(piece)) << "from U+" << std::hex << static_cast<unsigned>(first);
    }
    for (const char32_t c : {char32_t{0x100}, char32_t{0x20AD}, char32_t{0x200D}, char32_t{0x1F600}})
        EXPECT_FALSE(ToAnsi(utf8(fromUcs4(c))).has_value()) << std::hex << static_cast<unsigned>(c);
    EXPECT_FALSE(
        ToAnsi("a\xFF"
               "b")
            .has_value()); // not UTF-8
    EXPECT_EQ(*ToAnsi(utf8(QStringLiteral("caf\u00e9 \u20ac5"))),
        "caf\xE9 \x80"
        "5");
}

TEST(AnsiText, EscapingIsAsOnUtf16Text)
{
    QString text;
    for (char32_t c = 0; c < 0x300; ++c)
        text += fromUcs4(c);
    text += QStringLiteral("\u2028 tail \U0001F600 \u0085");
    EXPECT_EQ(EscapeControls(utf8(text)), utf8(qtEscapeControls(text)));
    EXPECT_EQ(EscapeControls("a\tb\x7F"), "a\\x09b\\x7f");
    EXPECT_EQ(EscapeControls("\xC2\x9B[31m"), "\\u009b[31m");
    // Bytes that are not UTF-8 are shown, never passed on.
    EXPECT_EQ(EscapeControls("a\xFF\x1B"), "a\\xff\\x1b");
}

TEST(EntryKey, LowerCasesEveryCharacterOfTheCodePageAsQtDid)
{
    for (int b = 0; b < 256; ++b) {
        const QString c = qtFromAnsi(std::string(1, static_cast<char>(b)));
        EXPECT_EQ(EntryKey(utf8(c)), utf8(c.toLower())) << "byte " << b;
    }
    EXPECT_EQ(EntryKey("Data\\ÄRT\\Tree.TGA"), "data\\ärt\\tree.tga");
}

// The hash of any text is what it was; texts past U+FFFF (which no archive
// name holds) were cut in UTF-16 units.
TEST(Crc, HashOfAnyTextIsWhatItWas)
{
    const QString texts[] = {
        QStringLiteral("data\\art\\tree.tga"),
        QStringLiteral("\u00e9\u20ac\u0081"),
        QStringLiteral("a\U0001F600b"),
        QStringLiteral("\U0001F600"),
        QStringLiteral("ab\U0001F600"),
        QStringLiteral("x\U0001F600\U0001F601yz"),
        QStringLiteral("zero\u200Dwidth"),
        QStringLiteral("\u0100\u0101"),
    };
    for (const QString& text : texts)
        EXPECT_EQ(GetCrc64(utf8(text)), qtCrc64(text)) << utf8(text);
}
