#pragma once
// Opening collected inputs again to read them: from the argument down
// through each folder the walk went, relative to the folder above, never
// following a symbolic link the walk did not follow. A folder or file that
// is no longer the one collected (another device and inode, another type:
// a link, a file or a folder swapped in meanwhile) is refused, so what is
// packed is what was collected.
//
// The opener holds the folders of the last one it opened (the deepest
// kHeldPackFolders of them), so that the inputs of one folder, which lie
// together in name order, open it once.

#include "app/PackInputs.h"
#include "support/Failure.h"
#include "support/FileDescriptor.h"

#include <memory>
#include <vector>

namespace pelkora {

inline constexpr int kHeldPackFolders = 64;

class PackInputOpener {
public:
    // The folder, open for reading it and opening what is in it; the opener
    // keeps the descriptor until a later call. -1 with `failure` (NoInput:
    // its subject the folder's path, its description the reason) when it
    // cannot be opened or is no longer the folder collected.
    int folder(const std::shared_ptr<const PackFolder>& folder, Failure& failure);

    // The input's file, open for reading. Raises BigRuntimeError (NoInput,
    // source "Write", naming the file) when it cannot be opened or is no
    // longer the file collected.
    FileDescriptor file(const PackInput& input);

private:
    struct Held {
        std::shared_ptr<const PackFolder> folder; // kept, so its address names it
        FileDescriptor fd;                        // closed once it is not among the deepest held
    };
    bool held(const PackFolder& folder) const;

    std::vector<Held> mHeld; // by depth: the folders down to the last one opened
};

} // namespace pelkora
