#pragma once
// The tool's command line:
//   pelkora-cli [-q] VERB [OPTIONS] ARGUMENTS...
//   pelkora-cli list    [-l | --json | --json-lines] [--exclude PATTERN]... ARCHIVE [NAME...]
//   pelkora-cli extract [-C DIR | -O] [-k | --overwrite] [-v] [--force] [--keep-broken] [--exclude PATTERN]...
//                       ARCHIVE [DEST] [NAME...]
//   pelkora-cli test    ARCHIVE
//   pelkora-cli info    [--json] ARCHIVE
//   pelkora-cli create  [-0|-1..-9] [--follow] OUT.big DIR|FILE...
//   pelkora-cli update  [-0|-1..-9] [--follow] [-o OUT.big] [--remove NAME]... ARCHIVE [DIR|FILE...]
//   pelkora-cli mount   [-f] [--cache-size MB] ARCHIVE DIR
//   pelkora-cli umount  DIR
//   pelkora-cli --help | --version | VERB --help
// Options may stand before or after the arguments; "--" ends them.

#include <QString>
#include <QStringList>

namespace pelkora::cli {

enum class Verb { None, Help, Version, List, Extract, Test, Info, Create, Update, Mount, Umount };

struct CliOptions {
    Verb verb = Verb::None;
    Verb helpFor = Verb::None; // with Help: the verb whose help was asked for
    bool quiet = false;
    bool json = false;         // list, info: one JSON document
    bool jsonLines = false;    // list: one JSON object per line
    bool longList = false;     // list: the window's columns, aligned
    bool verbose = false;      // extract: print each path written
    bool force = false;        // extract: even when the sizes exceed the free space
    bool toStdout = false;     // extract: the bytes to stdout instead of files
    bool keepExisting = false; // extract: skip entries whose target exists
    bool keepBroken = false;   // extract: write damaged entries as their data gives
    QString archive;
    QString destination;
    bool destinationIsArgument = false; // extract: DEST given as an argument, not by -C
    QStringList names;                  // full names, folder prefixes or globs
    QStringList excludes;               // patterns of the same kinds
    QString usageError;                 // set when the command line is not usable
    int level = 6;                      // create, update: 0 stores, 1-9 the LZSS level
    bool follow = false;                // create, update: follow symbolic links below a DIR
    QString output;                     // update: -o, written instead of replacing ARCHIVE
    QStringList removes;                // update: full names to drop
    QStringList inputs;                 // create, update: the DIRs and FILEs to pack
    QString mountPoint;                 // mount, umount: the folder
    bool foreground = false;            // mount: serve the file system from this process
    qint64 cacheMegabytes = 64;         // mount: decoded entries kept, in MiB
};

// `arguments` without the program name.
CliOptions ParseCommandLine(const QStringList& arguments);

// The general usage, or one verb's usage, options and examples.
QString UsageText(Verb verb = Verb::None);

} // namespace pelkora::cli
