// The preview window on large text entries, offscreen: `write OUT` writes
// OUT holding "one-line.txt" (64 MiB without a line break) and
// "short-lines.txt" (64 MiB of five-byte lines, about 13.4 million of them);
// `show ARCHIVE NAME` opens the preview of entry NAME, waits until it is shown
// and painted, prints how long that took from the request and exits. Run it
// under /usr/bin/time -v for the peak memory (bench/window-preview.sh).
// Usage: pelkora-preview-bench write OUT | show ARCHIVE NAME

#include "BigWriter.h"
#include "app/QtText.h"

#include "archive/cBig.h"
#include "ui/PreviewWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <cstring>

using namespace pelkora;

namespace {

constexpr qsizetype kEntrySize = qsizetype(64) << 20;

QByteArray repeated(const QByteArray& piece)
{
    QByteArray bytes(kEntrySize, Qt::Uninitialized);
    for (qsizetype at = 0; at < kEntrySize; at += piece.size())
        std::memcpy(bytes.data() + at, piece.constData(),
            static_cast<std::size_t>(std::min(piece.size(), kEntrySize - at)));
    return bytes;
}

int usage()
{
    std::fprintf(stderr, "usage: pelkora-preview-bench write OUT | show ARCHIVE NAME\n");
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
        const bool written = testsupport::WriteBigArchive(QString::fromLocal8Bit(argv[2]),
            {{.name = "one-line.txt", .data = repeated("the same words on one line ")},
                {.name = "short-lines.txt", .data = repeated("abcd\n")}});
        return written ? 0 : 1;
    }
    if (argc != 4 || std::strcmp(argv[1], "show") != 0)
        return usage();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    cBig big;
    if (!big.Load(ToUtf8(QString::fromLocal8Bit(argv[2]))))
        return 1;
    const QString name = QString::fromLocal8Bit(argv[3]);
    const std::int32_t id = big.FindFullName(ToUtf8(name));
    if (id < 0)
        return 1;
    PreviewWindow window;
    window.show();
    QEventLoop loop;
    QObject::connect(&window, &PreviewWindow::shown, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    window.preview(big.Directory(), id, name);
    loop.exec();
    const qint64 read = timer.elapsed();
    // Laid out and painted as the user would first see it.
    window.repaint();
    QApplication::processEvents();
    std::printf("%s: shown after %lld ms (the view filled after %lld ms), %lld characters in the view\n",
        qPrintable(name), static_cast<long long>(timer.elapsed()), static_cast<long long>(read),
        static_cast<long long>(window.content().text.size()));
    return 0;
}
