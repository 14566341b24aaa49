#pragma once
// What the writer fuzz target packs, made from its input: entry names (odd
// but valid characters, shared and deep folders) and contents (empty,
// repetitive, random, text-like, the input's own bytes), and the files on
// disk that hold them.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

// The input read front to back; zeros once it is used up.
class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size)
        : mData(data)
        , mSize(size)
    {
    }
    std::uint8_t byte() { return mAt < mSize ? mData[mAt++] : 0; }
    std::uint16_t word()
    {
        const std::uint8_t low = byte();
        return static_cast<std::uint16_t>(low | byte() << 8);
    }
    // Up to `count` of the bytes left.
    QByteArray take(std::size_t count);

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mAt = 0;
};

// Names ("\" between folders) whose parts come from a pool, so that files
// share folders and parts repeat in other letter cases.
class NameMaker {
public:
    QString component(FuzzBytes& in);
    QString name(FuzzBytes& in);

private:
    std::vector<QString> mPool;
    QString mLast;
};

// The input byte that makes `c` in a name part, for seed inputs; `c` is one
// of the characters names are made of.
std::uint8_t NameByte(QChar c);

// `text` with the letters that `bits` picks in the other case, where that
// letter is the same one to a lookup.
QString OtherCase(const QString& text, std::uint32_t bits);

// Content for one file; `budget` (bytes left for the whole input) keeps the
// run fast: past it contents stay small.
QByteArray MakeContent(FuzzBytes& in, std::int64_t& budget);

// The files and folders made below one root, by their names as written
// (letter case counts on disk).
class DiskTree {
public:
    explicit DiskTree(const QString& root);
    // Makes the file `name` with its folders; false (nothing made) when a
    // file lies where a folder goes or the name is taken.
    bool add(const QString& name, const QByteArray& bytes);
    const QString& root() const { return mRoot; }

private:
    QString mRoot;
    std::set<QString> mFiles;
    std::set<QString> mFolders;
};
