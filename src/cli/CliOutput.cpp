#include "cli/CliOutput.h"
#include "app/QtText.h"

#include "support/AnsiText.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#define PELKORA_ISATTY _isatty
#define PELKORA_FILENO _fileno
#else
#include <unistd.h>
#define PELKORA_ISATTY isatty
#define PELKORA_FILENO fileno
#endif

namespace pelkora::cli {
namespace {

// Why stdout first refused bytes (0 while it has not). stdout is one stream
// for the whole process, so the reason is kept beside its error flag, not in
// each CliOutput: once a write has failed, the flush at the end may find
// nothing left to write and so no reason to give.
std::atomic<int> gStdoutError{0};

bool put(std::FILE* stream, const char* data, std::size_t size)
{
    errno = 0;
    if (std::fwrite(data, 1, size, stream) == size)
        return true;
    if (stream == stdout) {
        int none = 0;
        gStdoutError.compare_exchange_strong(none, errno != 0 ? errno : EIO);
    }
    return false;
}

void write(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    put(stream, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A terminal that takes no escape sequences (Emacs's shell, some CI logs).
bool isDumbTerminal()
{
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}

} // namespace

int FlushStdout()
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    int none = 0;
    gStdoutError.compare_exchange_strong(none, errno != 0 ? errno : EIO);
    return gStdoutError;
}

CliOutput::CliOutput(bool quiet)
    : mQuiet(quiet)
    , mShowProgress(!quiet && PELKORA_ISATTY(PELKORA_FILENO(stderr)))
    , mDumbTerminal(isDumbTerminal())
{
}

void CliOutput::Line(const QString& text)
{
    write(stdout, text + u'\n');
}

void CliOutput::Text(const QString& text)
{
    write(stdout, text);
}

void CliOutput::Bytes(const QByteArray& bytes)
{
    put(stdout, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool CliOutput::Bytes(const char* data, std::size_t size)
{
    return put(stdout, data, size);
}

void CliOutput::Summary(const QString& text)
{
    if (!mShowProgress)
        return;
    EndProgress();
    write(stderr, text + u'\n');
    std::fflush(stderr);
}

void CliOutput::Error(const QString& what, const QString& reason)
{
    EndProgress();
    std::fflush(stdout);
    write(stderr,
        QStringLiteral("pelkora-cli: ") + EscapeControls(what) + QStringLiteral(": ") + EscapeControls(reason) + u'\n');
    std::fflush(stderr);
}

void CliOutput::Progress(int done, int total, const QString& name)
{
    // A terminal redraw costs more than a small entry: ten a second is plenty.
    if (!mShowProgress || (mProgressShown && done < total && mSinceRedraw.elapsed() < 100))
        return;
    mSinceRedraw.start();
    QString line = QStringLiteral("[%1/%2] %3").arg(done).arg(total).arg(EscapeControls(name));
    if (line.size() > 78)
        line = line.first(75) + QStringLiteral("...");
    const qsizetype shown = line.size();
    if (mDumbTerminal)
        line = line.leftJustified(mProgressWidth); // blanks over the longer line before
    write(stderr, (mDumbTerminal ? QStringLiteral("\r") : QStringLiteral("\r\x1b[K")) + line);
    std::fflush(stderr);
    mProgressShown = true;
    mProgressWidth = shown;
}

void CliOutput::EndProgress()
{
    if (!mProgressShown)
        return;
    write(stderr,
        mDumbTerminal ? QStringLiteral("\r") + QString(mProgressWidth, u' ') + u'\r' : QStringLiteral("\r\x1b[K"));
    std::fflush(stderr);
    mProgressShown = false;
    mProgressWidth = 0;
}

PackMessage ErrorsTo(CliOutput& out)
{
    return [&out](const QString& what, const QString& reason) { out.Error(what, reason); };
}

} // namespace pelkora::cli
