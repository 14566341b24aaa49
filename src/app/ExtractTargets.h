#pragma once
// The destination of an extraction before anything is written to it: the
// folder made, and whether an entry's file is there already (to keep it).
// The command-line tool and the Python module share them. Paths and texts
// are UTF-8; the system's half is in ExtractTargets_posix.cpp.

#include <string>

namespace pelkora {

// Makes `path` and the folders above it as `mkdir -p` does. Empty when the
// folder is there afterwards, otherwise the system's reason, naming the
// folder that could not be made when it is not `path` itself.
std::string MakeDestination(const std::string& path);

// Whether something already has the path of the entry `fullName` below
// `root`. Only a safe name reached through real folders counts; anything
// else goes on to the writer, which refuses it and says why, rather than
// passing as kept.
bool TargetExists(const std::string& root, const std::string& fullName);

} // namespace pelkora
