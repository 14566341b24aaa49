#pragma once
// Cutting texts at a separator and creating nested folders.

#include <QChar>
#include <QString>

namespace pelkora {

// The part of `text` after (right = true) or before (right = false) the last
// `separator`. Without a separator the right part is the whole text and the
// left part is empty.
QString SplitAtLast(const QString& text, bool right, QChar separator);

// Makes sure the folder `path` exists, creating missing parents first. The
// path uses the platform's native separator, with or without a trailing one.
// Never reports a failure: a folder that could not be made shows up when the
// caller writes into it.
void MakeDirs(const QString& path);

// The first program argument (1-based) whose bytes are not valid UTF-8, or
// 0. Names are read as UTF-8 whatever the locale says; read as text, such a
// path would name another file, so the programs refuse it instead.
int UndecodableArgument(int argc, const char* const* argv);
inline int UndecodableArgument(int argc, char** argv)
{
    return UndecodableArgument(argc, const_cast<const char* const*>(argv));
}

// The encoding names are read in, for messages about a name that is not
// valid in it: "the locale's encoding (UTF-8)", or, when the locale has
// another one, "UTF-8 (the locale's encoding is ISO-8859-1)".
QString NameEncodingText();
// The locale's character encoding as the system names it ("UTF-8",
// "ANSI_X3.4-1968"); needs setlocale() done, as QCoreApplication does.
QString LocaleEncodingName();

} // namespace pelkora
