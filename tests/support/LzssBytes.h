#pragma once
// The decoder and encoder for tests whose fixtures hold bytes in QByteArray:
// the LZSS layer takes and gives std::string, and these wrap its calls so that
// a fixture is compared as it is.

#include "lzss/LzssEncoder.h"
#include "lzss/UnLZSS.h"

#include <QByteArray>
#include <cstddef>
#include <string_view>

namespace pelkora::testsupport {

inline std::string_view View(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

inline QByteArray QBytes(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline QByteArray UnLZSS(const QByteArray& input, std::size_t sizeHint = 0)
{
    return QBytes(pelkora::UnLZSS(View(input), sizeHint));
}

inline QByteArray EncodeLZSS(const QByteArray& content, int level = kLzssDefaultLevel)
{
    return QBytes(pelkora::EncodeLZSS(View(content), level));
}

} // namespace pelkora::testsupport
