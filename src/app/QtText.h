#pragma once
// Where the Qt types of the app, the tool and the window meet the layers
// below them (support, lzss, archive), which use the standard library only:
// text there is UTF-8 in std::string (std::string_view when borrowed), and
// byte buffers are std::string too. Every conversion goes through here, and
// so do the few rules of those layers that Qt text needs on its own terms.

#include "support/AnsiText.h"
#include "support/Crc.h"
#include "support/EntryKey.h"
#include "support/Failure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

inline QString ToQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string ToUtf8(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline std::vector<std::string> ToUtf8(const QStringList& texts)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts)
        out.push_back(ToUtf8(text));
    return out;
}

inline QByteArray ToQByteArray(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The bytes of `bytes`, borrowed: valid while it lives unchanged.
inline std::string_view BytesOf(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

inline Failure MakeFailure(int number, const QString& source, const QString& description, const QString& subject = {})
{
    return {number, ToUtf8(source), ToUtf8(description), ToUtf8(subject)};
}

// support's rules on Qt text.

inline QString EntryKey(const QString& fullName)
{
    return ToQString(EntryKey(ToUtf8(fullName)));
}

inline QString EscapeControls(const QString& text)
{
    return ToQString(EscapeControls(ToUtf8(text)));
}

inline bool IsControlCharacter(QChar c)
{
    return IsControlCharacter(static_cast<char32_t>(c.unicode()));
}

inline std::uint64_t NameKey(QStringView fullName)
{
    // Listing hashes every name, nearly all of them ASCII: those are their
    // own UTF-8, hashed without a conversion.
    char bytes[512];
    if (fullName.size() <= qsizetype(sizeof bytes)) {
        qsizetype i = 0;
        for (; i < fullName.size() && fullName[i].unicode() < 0x80; ++i)
            bytes[i] = static_cast<char>(fullName[i].unicode());
        if (i == fullName.size())
            return NameKey(std::string_view(bytes, static_cast<std::size_t>(i)));
    }
    return NameKey(ToUtf8(fullName));
}

// The part of `text` after (right) or before the last `separator`, as
// support's SplitAtLast cuts it.
inline QString SplitAtLast(const QString& text, bool right, QChar separator)
{
    const qsizetype k = text.lastIndexOf(separator);
    if (k < 0)
        return right ? text : QString();
    return right ? text.sliced(k + 1) : text.first(k);
}

} // namespace pelkora
