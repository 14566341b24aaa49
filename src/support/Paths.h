#pragma once
// Cutting texts at a separator and creating nested folders.

#include <string>
#include <string_view>

namespace pelkora {

// The part of `text` after (right = true) or before (right = false) the last
// `separator`. Without a separator the right part is the whole text and the
// left part is empty.
std::string SplitAtLast(std::string_view text, bool right, char separator);

// Makes sure the folder `path` exists, creating missing parents first. The
// path uses "/" separators, with or without a trailing one. Never reports a
// failure: a folder that could not be made shows up when the caller writes
// into it.
void MakeDirs(const std::string& path);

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
std::string NameEncodingText();
// The locale's character encoding as the system names it ("UTF-8",
// "ANSI_X3.4-1968"); needs setlocale(LC_ALL, "") done, as the programs do.
std::string LocaleEncodingName();

} // namespace pelkora
