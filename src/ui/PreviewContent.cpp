#include "ui/PreviewContent.h"
#include "app/QtText.h"

#include "app/EntryStream.h"
#include "app/TgaImage.h"
#include "archive/BigDirectory.h"
#include "archive/BigRuntimeError.h"
#include "support/AnsiText.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QStringDecoder>

#include <algorithm>

namespace pelkora {

namespace {

// Text has no NUL bytes and few controls besides line breaks and tabs,
// judged on its first 64 KB.
bool looksLikeText(const QByteArray& bytes)
{
    const qsizetype sample = std::min<qsizetype>(bytes.size(), kPreviewHexLimit);
    qsizetype controls = 0;
    for (qsizetype i = 0; i < sample; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0)
            return false;
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1A)
            ++controls;
    }
    return controls * 100 <= sample;
}

// A TGA picture by our own decoder, which reads every kind games write
// (the image plugin reads only some) and refuses what it cannot hold.
QImage readTga(const QByteArray& bytes)
{
    const auto tga =
        DecodeTga({reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
    if (!tga)
        return {};
    QImage image(tga->width, tga->height, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < tga->height; ++y)
        std::copy_n(tga->pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(tga->width), tga->width,
            reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    return image;
}

// A picture only from a complete entry. Formats without a signature (TGA)
// are only tried for a name with their suffix, so that other data is never
// taken for one.
QImage readImage(const QString& fullName, const QByteArray& bytes)
{
    const QByteArray suffix = QFileInfo(QString(fullName).replace(u'\\', u'/')).suffix().toLower().toLatin1();
    if (suffix == "tga")
        return readTga(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The name's suffix first: a signature can look like another format's
    // (a TGA header reads as an icon's).
    QList<QByteArray> formats;
    if (QImageReader::supportedImageFormats().contains(suffix))
        formats << suffix;
    const QByteArray detected = QImageReader::imageFormat(&buffer);
    if (!detected.isEmpty() && detected != "tga" && detected != suffix)
        formats << detected;
    for (const QByteArray& format : formats) {
        buffer.seek(0);
        QImageReader reader(&buffer, format);
        QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return {};
}

} // namespace

QString HexView(const QByteArray& bytes)
{
    QString view;
    const qsizetype size = std::min<qsizetype>(bytes.size(), kPreviewHexLimit);
    view.reserve(size / 16 * 78 + 78);
    for (qsizetype line = 0; line < size; line += 16) {
        view += QStringLiteral("%1  ").arg(line, 8, 16, QLatin1Char('0'));
        QString shown;
        for (qsizetype i = line; i < line + 16; ++i) {
            if (i < size) {
                const auto b = static_cast<unsigned char>(bytes[i]);
                view += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0'));
                shown += b >= 0x20 && b < 0x7F ? QChar(b) : QChar(u'.');
            } else {
                view += QStringLiteral("   ");
            }
            if (i == line + 7)
                view += u' ';
        }
        view += QStringLiteral(" |") + shown + QStringLiteral("|\n");
    }
    return view;
}

ShownText BoundText(QStringView text, const TextLimits& limits)
{
    ShownText shown;
    qsizetype lines = 0;
    qsizetype at = 0;
    const qsizetype size = text.size();
    while (at < size) {
        if (lines == limits.lines) {
            shown.cut = true;
            break;
        }
        qsizetype end = at;
        while (end < size && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        qsizetype kept = std::min(end - at, limits.lineCharacters);
        if (kept < end - at) {
            shown.cut = true;
            if (kept > 0 && text[at + kept - 1].isHighSurrogate())
                --kept;
        }
        shown.text += text.mid(at, kept);
        // The line's break, CR LF as one.
        qsizetype next = end;
        if (end < size) {
            next = end + 1;
            if (text[end] == u'\r' && next < size && text[next] == u'\n')
                ++next;
        }
        shown.text += text.mid(end, next - end);
        ++lines;
        at = next;
    }
    return shown;
}

PreviewContent MakePreview(const QString& fullName, const QByteArray& bytes, qint64 entrySize, const TextLimits& limits)
{
    PreviewContent content;
    content.entrySize = entrySize;
    content.readBytes = bytes.size();
    if (!content.partial()) {
        content.image = readImage(fullName, bytes);
        if (!content.image.isNull()) {
            content.kind = PreviewKind::Image;
            return content;
        }
    }
    if (looksLikeText(bytes)) {
        // Only the start that can be shown is decoded. A cut may split the
        // last character; a complete entry must end on a whole one.
        const QByteArray head = bytes.size() > limits.bytes ? bytes.left(limits.bytes) : bytes;
        const bool headCut = head.size() < entrySize;
        QStringDecoder utf8(QStringConverter::Utf8,
            headCut ? QStringConverter::Flag::Default : QStringConverter::Flag::Stateless);
        QString text = utf8.decode(head);
        if (!utf8.hasError()) {
            content.encoding = QStringLiteral("UTF-8");
        } else {
            text = ToQString(FromAnsi(BytesOf(head)));
            content.encoding = QStringLiteral("Windows-1252");
        }
        ShownText shown = BoundText(text, limits);
        content.text = std::move(shown.text);
        content.cut = headCut || shown.cut;
        content.kind = PreviewKind::Text;
        return content;
    }
    content.kind = PreviewKind::Hex;
    content.text = HexView(bytes);
    content.cut = std::min<qint64>(bytes.size(), kPreviewHexLimit) < entrySize;
    return content;
}

PreviewContent LoadPreview(const std::shared_ptr<const BigDirectory>& directory, std::int32_t ID,
    const QString& fullName, qint64 limit)
{
    PreviewContent failed;
    if (!directory) {
        failed.text = QStringLiteral("No archive is open.");
        return failed;
    }
    try {
        const EntrySource source = EntrySourceOf(*directory, ID);
        // Part of an entry is no picture: of a larger one, only what a text
        // or hex view shows is read.
        if (source.unpacked > limit)
            limit = std::min(limit, std::max<qint64>(kPreviewTextLimits.bytes, kPreviewHexLimit));
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(std::min<qint64>(source.unpacked, limit)));
        const StreamResult result = StreamEntry(
            *directory, source,
            [&bytes, limit](const char* data, std::size_t size) {
                const qsizetype room = static_cast<qsizetype>(limit) - bytes.size();
                bytes.append(data, std::min<qsizetype>(room, static_cast<qsizetype>(size)));
                return bytes.size() < limit;
            },
            true);
        if (result.end == StreamEnd::ReadFailed && result.readError) {
            failed.text = ToQString(result.readError->description());
            return failed;
        }
        return MakePreview(fullName, bytes, source.unpacked);
    } catch (const BigRuntimeError& e) {
        failed.text = ToQString(e.description());
    } catch (const std::bad_alloc&) {
        failed.text = QStringLiteral("Out of memory reading \"%1\".").arg(fullName);
    }
    return failed;
}

} // namespace pelkora
