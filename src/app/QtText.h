#pragma once
// Where the Qt types of the app, the tool and the window meet the layers
// below them (support, lzss, archive), which use the standard library only:
// text there is UTF-8 in std::string (std::string_view when borrowed), and
// byte buffers are std::string too. Every conversion goes through here.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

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

} // namespace pelkora
