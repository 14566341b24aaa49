/*
 * Turns the writer fuzz target's input into archive material. FuzzBytes hands out the input in
 * order, NameMaker turns bytes into "\"-separated names with pooled parts, MakeContent turns them
 * into file bodies under a shared byte budget, and DiskTree writes the results below one root as
 * "/"-separated paths. All of them read from one FuzzBytes, so the order of calls decides which
 * bytes each one takes. NameByte runs the character choice backwards to build seed inputs. Any
 * failing system call aborts with the errno text.
 */
#include "FuzzTree.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Letters a name mostly has, then the rest: every other printable character
// a name may hold (":" and the separators are refused, "\" and "/" cannot be
// file names on disk) and Windows-1252's letters and signs beyond ASCII.
const QString kPlain = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789.-_");
const QString kOdd = QStringLiteral(
    " !\"#$%&'()*+,;<=>?@[]^`{|}~ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "\u00e9\u00c9\u00df\u00fc\u00dc\u00f1\u00d1\u00f8\u00d8\u00e6\u00c6\u00e0\u00c0"
    "\u00fe\u00de\u00ff\u0178\u0161\u0160\u0153\u0152\u017e\u017d\u20ac\u00b9\u00b2"
    "\u00b3\u00b5\u00bf\u00d7\u00f7\u00a0\u00ad\u2019\u201c\u201d\u2013\u2014\u2026"
    "\u2030\u2039\u203a\u2022");

// The most distinct parts NameMaker::name keeps for reuse; once it is full, new parts are still
// made but never pooled.
constexpr std::size_t kPoolSize = 32;

std::uint64_t splitmix(std::uint64_t& state)
{
    // Adds a fixed step to `state` and scrambles the sum, so one seed always gives the same
    // sequence.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Windows' device names, which the writer refuses in any folder.
bool isDeviceName(const QString& component)
{
    // With no dot, indexOf gives -1 and left(-1) keeps the whole text; "com1.txt" becomes "COM1",
    // and trailing spaces are then dropped.
    QString base = component.left(component.indexOf(u'.')).toUpper();
    while (base.endsWith(u' '))
        base.chop(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL"})
        if (base == QLatin1String(device))
            return true;
    if (base.size() != 4 || !(base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))))
        return false;
    const QChar digit = base[3];
    // Superscript one to three count as digits too, so "LPT²" is refused like "LPT2".
    return (digit >= u'1' && digit <= u'9') || digit == u'\u00b9' || digit == u'\u00b2' || digit == u'\u00b3';
}

[[noreturn]] void fail(const char* what, const QString& path)
{
    std::fprintf(stderr, "writer fuzz: cannot %s %s: %s\n", what, qPrintable(path), std::strerror(errno));
    std::abort();
}

} // namespace

QByteArray FuzzBytes::take(std::size_t count)
{
    // Clamps to what is left, so the read position never passes the end and later reads give
    // zeros.
    const std::size_t n = std::min(count, mSize - mAt);
    QByteArray bytes(reinterpret_cast<const char*>(mData + mAt), static_cast<qsizetype>(n));
    mAt += n;
    return bytes;
}

QString NameMaker::component(FuzzBytes& in)
{
    QString text;
    // Takes one byte for a length of 1 to 12, then one byte per character: below 0x80 from kPlain,
    // otherwise from kOdd.
    for (int length = 1 + in.byte() % 12; length > 0; --length) {
        const std::uint8_t c = in.byte();
        text += c < 0x80 ? kPlain[c % kPlain.size()] : kOdd[c % kOdd.size()];
    }
    // The "_" prefix turns a name the writer would refuse into one it accepts.
    if (text == QLatin1String(".") || text == QLatin1String("..") || isDeviceName(text))
        text.prepend(u'_');
    return text;
}

QString NameMaker::name(FuzzBytes& in)
{
    const auto part = [&] {
        const std::uint8_t p = in.byte();
        // A byte with the high bit reuses a pooled part, so later names share folders with earlier
        // ones.
        if ((p & 0x80) && !mPool.empty())
            return mPool[p % mPool.size()];
        QString made = component(in);
        if (mPool.size() < kPoolSize)
            mPool.push_back(made);
        return made;
    };
    QString name;
    const std::uint8_t how = in.byte();
    // Below 0x40, and only when the last name had a folder, the new name goes into that same
    // folder.
    if (how < 0x40 && mLast.contains(u'\\')) {
        // Beside the last file.
        name = mLast.left(mLast.lastIndexOf(u'\\') + 1) + part();
    } else {
        // Now and then deeper than the folders a reader of the tree holds open.
        const int depth = how >= 0xF8 ? 62 + (how & 7) : 1 + how % 4;
        // For example `how` 0x41 gives 1 + 65 % 4 = 2 parts, and 0xFA gives 62 + 2 = 64 parts.
        for (int level = 0; level < depth; ++level)
            name += (level ? QStringLiteral("\\") : QString()) + part();
    }
    mLast = name;
    return name;
}

std::uint8_t NameByte(QChar c)
{
    if (const auto plain = kPlain.indexOf(c); plain >= 0)
        return static_cast<std::uint8_t>(plain);
    const auto odd = kOdd.indexOf(c);
    const auto n = kOdd.size();
    // Picks a byte of 0x80 or more whose remainder by n is `odd`. With n = 50 and odd = 3: 128 %
    // 50 = 28, (3 - 28 + 50) % 50 = 25, so the byte is 153, and 153 % 50 = 3. A character found
    // nowhere maps to 0.
    return static_cast<std::uint8_t>(odd < 0 ? 0 : 0x80 + (odd - 0x80 % n + n) % n);
}

QString OtherCase(const QString& text, std::uint32_t bits)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Bit i % 32 decides, so the pattern repeats every 32 characters.
        if (!((bits >> (i % 32)) & 1))
            continue;
        const QChar c = out[i];
        const QChar other = c.isUpper() ? c.toLower() : c.toUpper();
        // Switches only when the other case is also a name character and both lower-case alike, so
        // a lookup that ignores case still treats the result as the same name.
        if (other != c && (kPlain.contains(other) || kOdd.contains(other))
            && QString(other).toLower() == QString(c).toLower())
            out[i] = other;
    }
    return out;
}

QByteArray MakeContent(FuzzBytes& in, std::int64_t& budget)
{
    const int kind = in.byte() % 8;
    const std::uint16_t w = in.word();
    // One size in sixteen up to 256 KiB, the others below 2 KiB: packing at
    // levels 7-9 takes most of a run's time.
    std::int64_t size = (w & 0xF000) == 0xF000 ? std::int64_t(w & 0x0FFF) * 64 : w % 2048;
    if (size > budget)
        size %= 512;
    std::uint64_t state = in.word();
    state |= std::uint64_t(in.word()) << 16;
    QByteArray out;
    out.reserve(size);
    switch (kind) {
    case 0: // empty
        break;
    case 1: { // one unit again and again
        QByteArray unit = in.take(1 + in.byte() % 16);
        // At the end of the input take returns nothing, and the unit becomes "x" so the loop still
        // ends.
        if (unit.isEmpty())
            unit = "x";
        while (out.size() < size)
            out += unit;
        out.truncate(size);
        break;
    }
    case 2: // noise
        for (std::int64_t i = 0; i < size; ++i)
            out += static_cast<char>(splitmix(state));
        break;
    case 3: { // words
        static const char* const words[] = {"the ", "map ", "level ", "unit", "\n", "data ", "0", "1", ", ", "sound "};
        while (out.size() < size)
            out += words[splitmix(state) % 10];
        out.truncate(size);
        break;
    }
    case 4: // the input's own bytes
        // Near the end of the input this can be shorter than `size`.
        out = in.take(static_cast<std::size_t>(size));
        break;
    case 5: { // noise with copies at distances around the LZSS window's size
        static const int distances[] = {1, 2, 3, 17, 18, 4078, 4095, 4096, 4097, 8192};
        while (out.size() < size) {
            const std::uint64_t r = splitmix(state);
            const int distance = distances[r % 10];
            // Copies only once the output is at least `distance` long. Bytes are appended one at a
            // time, so a copy longer than its distance repeats its own output.
            if ((r >> 8) % 3 && out.size() >= distance) {
                const int length = 1 + static_cast<int>((r >> 16) % 40);
                for (int i = 0; i < length; ++i)
                    out += out[out.size() - distance];
            } else {
                out += static_cast<char>(r >> 24);
            }
        }
        out.truncate(size);
        break;
    }
    case 6: // two letters at random: many short matches
        for (std::int64_t i = 0; i < size; ++i)
            out += (splitmix(state) & 1) ? 'a' : 'b';
        break;
    default: { // one byte with a rare other one
        // The fill byte comes from the low byte of the seed, taken before any splitmix call; about
        // one byte in 97 is the position's low byte instead.
        const char fill = static_cast<char>(state);
        for (std::int64_t i = 0; i < size; ++i)
            out += splitmix(state) % 97 ? fill : static_cast<char>(i);
        break;
    }
    }
    budget -= out.size();
    return out;
}

DiskTree::DiskTree(const QString& root)
    : mRoot(root)
{
    // mkdir fails when `root` already exists, so each DiskTree needs a fresh folder.
    if (::mkdir(QFile::encodeName(root).constData(), 0700) != 0)
        fail("make", root);
}

bool DiskTree::add(const QString& name, const QByteArray& bytes)
{
    const QStringList parts = name.split(u'\\');
    QString relative;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        relative += parts[i];
        // A file already sits where this name needs a folder.
        if (mFiles.count(relative))
            return false;
        relative += u'/';
    }
    relative += parts.back();
    if (mFiles.count(relative) || mFolders.count(relative))
        return false;

    QString folder;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder += (i ? QStringLiteral("/") : QString()) + parts[i];
        // insert reports a new folder only once, so each folder is made exactly once.
        if (mFolders.insert(folder).second && ::mkdir(QFile::encodeName(mRoot + u'/' + folder).constData(), 0700) != 0)
            fail("make", mRoot + u'/' + folder);
    }
    const QString path = mRoot + u'/' + relative;
    // O_EXCL makes creation fail if the path exists, which the name checks above should rule out.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("create", path);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        // write may store only part of the buffer; the loop resumes at `done` until all bytes are
        // written.
        if (n <= 0)
            fail("write", path);
        done += n;
    }
    ::close(fd);
    // Recorded only after the whole write succeeded, so a later name cannot use this file as a
    // folder.
    mFiles.insert(relative);
    return true;
}
