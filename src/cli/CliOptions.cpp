/*
 * Turns the tool's arguments into one CliOptions, or into one carrying only a usageError message.
 * ParseCommandLine walks the options placed before the verb, finds the verb and passes the
 * remaining arguments, with any -q seen before the verb, to parseVerb. parseVerb registers on a
 * fresh QCommandLineParser only the options that verb takes, so another verb's option fails the
 * parse. It then checks the positional arguments and the options that exclude each other.
 * UsageText holds each verb's help and the general summary.
 */
#include "cli/CliOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include "cli/PackingOptions.h"

namespace pelkora::cli {
namespace {

// A cache past a terabyte is a typing mistake.
constexpr qint64 kLargestCacheMegabytes = qint64(1) << 20;

// Every refusal returns through here with all other fields at their defaults, so no half-parsed
// value travels with the message.
CliOptions usageError(const QString& message)
{
    CliOptions options;
    options.usageError = message;
    return options;
}

struct VerbName {
    const char* name;
    Verb verb;
};
// The names as typed after the options. A name missing from this table maps to Verb::None; Help
// and Version are reached only through -h/--help and --version.
constexpr VerbName kVerbs[] = {{"list", Verb::List}, {"extract", Verb::Extract}, {"test", Verb::Test},
    {"info", Verb::Info}, {"create", Verb::Create}, {"update", Verb::Update}, {"mount", Verb::Mount},
    {"umount", Verb::Umount}};

// The comparison is exact and case-sensitive, so "List" is an unknown command.
Verb verbNamed(const QString& name)
{
    for (const VerbName& v : kVerbs)
        if (name == QLatin1String(v.name))
            return v.verb;
    return Verb::None;
}

bool isHelp(const QString& argument)
{
    return argument == QLatin1String("-h") || argument == QLatin1String("--help");
}

bool isQuiet(const QString& argument)
{
    return argument == QLatin1String("-q") || argument == QLatin1String("--quiet");
}

// The options each verb takes, besides -q and -h that every verb takes.
struct VerbOptions {
    QCommandLineOption json{{QStringLiteral("j"), QStringLiteral("json")}};
    QCommandLineOption jsonLines{{QStringLiteral("J"), QStringLiteral("json-lines")}};
    QCommandLineOption longList{{QStringLiteral("l"), QStringLiteral("long")}};
    QCommandLineOption exclude{{QStringLiteral("x"), QStringLiteral("exclude")}, QString(), QStringLiteral("PATTERN")};
    QCommandLineOption directory{{QStringLiteral("C"), QStringLiteral("directory")}, QString(), QStringLiteral("DIR")};
    QCommandLineOption toStdout{{QStringLiteral("O"), QStringLiteral("to-stdout")}};
    QCommandLineOption keepExisting{{QStringLiteral("k"), QStringLiteral("keep-existing")}};
    QCommandLineOption keepBroken{QStringLiteral("keep-broken")};
    // overwrite and output share -o, and force and foreground share -f. addTo never puts both of a
    // pair into one parser, because each verb gets only its own set.
    QCommandLineOption overwrite{{QStringLiteral("o"), QStringLiteral("overwrite")}};
    QCommandLineOption verbose{{QStringLiteral("v"), QStringLiteral("verbose")}};
    QCommandLineOption force{{QStringLiteral("f"), QStringLiteral("force")}};
    QCommandLineOption quiet{{QStringLiteral("q"), QStringLiteral("quiet")}};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption follow{QStringLiteral("follow")};
    QCommandLineOption output{{QStringLiteral("o"), QStringLiteral("output")}, QString(), QStringLiteral("OUT")};
    QCommandLineOption remove{QStringLiteral("remove"), QString(), QStringLiteral("NAME")};
    QCommandLineOption foreground{{QStringLiteral("f"), QStringLiteral("foreground")}};
    QCommandLineOption cacheSize{QStringLiteral("cache-size"), QString(), QStringLiteral("MB")};
    // The packing level options come from PackingLevelOptions and are added only for create and
    // update.
    const std::vector<QCommandLineOption> levels = PackingLevelOptions();

    // -q and -h go in for every verb, so "test --help" and "umount -q DIR" parse even though those
    // verbs add nothing more.
    void addTo(QCommandLineParser& parser, Verb verb) const
    {
        parser.addOption(quiet);
        parser.addOption(help);
        switch (verb) {
        case Verb::List:
            parser.addOptions({json, jsonLines, longList, exclude});
            break;
        case Verb::Extract:
            parser.addOptions({directory, toStdout, keepExisting, keepBroken, overwrite, verbose, force, exclude});
            break;
        case Verb::Info:
            parser.addOption(json);
            break;
        case Verb::Create:
            parser.addOption(follow);
            // addOptions takes a QList, so the vector's options are copied into one.
            parser.addOptions(QList<QCommandLineOption>(levels.begin(), levels.end()));
            break;
        case Verb::Update:
            parser.addOptions({follow, output, remove});
            parser.addOptions(QList<QCommandLineOption>(levels.begin(), levels.end()));
            break;
        case Verb::Mount:
            parser.addOptions({foreground, cacheSize});
            break;
        default:
            break;
        }
    }
};

CliOptions parseVerb(Verb verb, const QString& verbName, const QStringList& arguments)
{
    QCommandLineParser parser;
    // In this mode, "-kv" reads as -k -v, and a word after a single dash is never taken as a long
    // option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const VerbOptions o;
    o.addTo(parser, verb);
    // QCommandLineParser skips the first element as the program's name, so one is put in front. A
    // failed parse, such as an unknown option or an option missing its value, becomes a usage
    // error prefixed with the verb.
    if (!parser.parse(QStringList(QStringLiteral("pelkora-cli")) + arguments))
        return usageError(QStringLiteral("%1: %2").arg(verbName, parser.errorText()));

    CliOptions options;
    // Help is checked before any positional check, so "extract --help" without ARCHIVE still
    // answers with extract's usage.
    if (parser.isSet(o.help)) {
        options.verb = Verb::Help;
        options.helpFor = verb;
        return options;
    }
    options.verb = verb;
    options.quiet = parser.isSet(o.quiet);
    QStringList positional = parser.positionalArguments();
    switch (verb) {
    case Verb::List:
        options.json = parser.isSet(o.json);
        options.jsonLines = parser.isSet(o.jsonLines);
        options.longList = parser.isSet(o.longList);
        options.excludes = parser.values(o.exclude);
        // At most one output form may be chosen: "-l --json" counts 2 and is refused.
        if (int(options.json) + int(options.jsonLines) + int(options.longList) > 1)
            return usageError(QStringLiteral("list: --json, --json-lines and --long exclude each other"));
        if (positional.isEmpty())
            return usageError(QStringLiteral("list takes ARCHIVE [NAME...]"));
        options.archive = positional.takeFirst();
        options.names = positional;
        break;
    case Verb::Extract: {
        options.toStdout = parser.isSet(o.toStdout);
        options.keepExisting = parser.isSet(o.keepExisting);
        options.keepBroken = parser.isSet(o.keepBroken);
        options.verbose = parser.isSet(o.verbose);
        options.force = parser.isSet(o.force);
        options.excludes = parser.values(o.exclude);
        const bool directory = parser.isSet(o.directory);
        // -o is read only for its clash with -k. Replacing is the default, so -o sets no field.
        if (options.keepExisting && parser.isSet(o.overwrite))
            return usageError(QStringLiteral("extract: --keep-existing and --overwrite exclude each other"));
        if (options.toStdout && directory)
            return usageError(QStringLiteral("extract: --to-stdout and --directory exclude each other"));
        // values() holds one value per occurrence, so "-C a -C b" is refused rather than one of
        // them silently winning.
        if (directory && parser.values(o.directory).size() > 1)
            return usageError(QStringLiteral("extract: --directory given more than once"));
        if (positional.isEmpty())
            return usageError(
                QStringLiteral("extract takes ARCHIVE DEST [NAME...], or -C DIR or -O with ARCHIVE [NAME...]"));
        options.archive = positional.takeFirst();
        // -C DIR gives the destination and -O needs none; otherwise the second positional is DEST.
        // "extract game.big out a.txt" gives archive game.big, destination out and names [a.txt].
        if (directory) {
            options.destination = parser.value(o.directory);
        } else if (!options.toStdout) {
            if (positional.isEmpty())
                return usageError(
                    QStringLiteral("extract takes ARCHIVE DEST [NAME...], or -C DIR or -O with ARCHIVE [NAME...]"));
            options.destination = positional.takeFirst();
            // Noted so that later code can tell a DEST given as an argument from one given with
            // -C.
            options.destinationIsArgument = true;
        }
        options.names = positional;
        // An empty DEST or -C "" is refused here; with -O there is no destination to check.
        if (!options.toStdout && options.destination.isEmpty())
            return usageError(QStringLiteral("an empty DEST"));
        break;
    }
    case Verb::Create:
    case Verb::Update: {
        // ReadPackingOptions fills options from the parser and the positionals and answers a
        // message, empty when all is well.
        const QString problem = ReadPackingOptions(parser, verb, verbName, positional, options);
        if (!problem.isEmpty())
            return usageError(problem);
        break;
    }
    case Verb::Mount: {
        options.foreground = parser.isSet(o.foreground);
        // When --cache-size is repeated, only its last value counts. "64" passes; "-1", "1048577"
        // (one above the largest) and "64M" (not a number) are refused. Without the option,
        // cacheMegabytes keeps its CliOptions default.
        if (parser.isSet(o.cacheSize)) {
            bool number = false;
            options.cacheMegabytes = parser.values(o.cacheSize).last().toLongLong(&number);
            if (!number || options.cacheMegabytes < 0 || options.cacheMegabytes > kLargestCacheMegabytes)
                return usageError(QStringLiteral("mount: --cache-size takes a number of MB from 0 to %1")
                                      .arg(kLargestCacheMegabytes));
        }
        // Exactly ARCHIVE and DIR; an empty ARCHIVE is caught after the switch.
        if (positional.size() != 2)
            return usageError(QStringLiteral("mount takes ARCHIVE DIR"));
        options.archive = positional.takeFirst();
        options.mountPoint = positional.takeFirst();
        if (options.mountPoint.isEmpty())
            return usageError(QStringLiteral("an empty DIR"));
        break;
    }
    // umount returns here directly and so skips the final ARCHIVE check, since it takes no
    // archive.
    case Verb::Umount:
        if (positional.size() != 1 || positional.first().isEmpty())
            return usageError(QStringLiteral("umount takes one DIR"));
        options.mountPoint = positional.first();
        return options;
    case Verb::Test:
    case Verb::Info:
        // The verb is checked first, so test, whose parser lacks --json, never has isSet asked
        // about it.
        options.json = verb == Verb::Info && parser.isSet(o.json);
        if (positional.size() != 1)
            return usageError(QStringLiteral("%1 takes one ARCHIVE").arg(verbName));
        options.archive = positional.first();
        break;
    default:
        break;
    }
    // Each verb that breaks out of the switch must have set archive by now. An empty argument
    // (""), or a verb that set none, is refused here.
    if (options.archive.isEmpty())
        return usageError(QStringLiteral("an empty ARCHIVE"));
    return options;
}

} // namespace

// Create and update share PackingUsageText. Every other verb value, such as Verb::None from "-h"
// with an unknown verb, falls through to the general summary.
QString UsageText(Verb verb)
{
    switch (verb) {
    case Verb::List:
        return QStringLiteral(
            "Usage: pelkora-cli list [-l | --json | --json-lines] [--exclude PATTERN]... ARCHIVE [NAME...]\n"
            "\n"
            "One line per entry in the window's order: name, size, packed size, 1 when\n"
            "compressed, modified (YYYY-MM-DD HH:MM:SS); tab-separated.\n"
            "A NAME is a full name, a folder (everything below it) or a glob: * and ?\n"
            "stay within one folder, ** crosses folders; any letter case, / or \\.\n"
            "\n"
            "  -l, --long          the window's columns, aligned for reading\n"
            "  -j, --json          one JSON array, written as it goes\n"
            "  -J, --json-lines    one JSON object per line\n"
            "  -x, --exclude PAT   leave out entries matching PAT (repeatable)\n"
            "  -q, --quiet         accepted; list prints its results anyway\n"
            "\n"
            "Examples:\n"
            "  pelkora-cli list -l game.big 'data/maps'\n"
            "  pelkora-cli list --json-lines game.big '**.wav' | jq .name\n");
    case Verb::Extract:
        return QStringLiteral(
            "Usage: pelkora-cli extract [OPTIONS] ARCHIVE DEST [NAME...]\n"
            "       pelkora-cli extract [OPTIONS] (-C DIR | -O) ARCHIVE [NAME...]\n"
            "\n"
            "Writes every entry, or those the NAMEs select (full names, folders or globs\n"
            "as list takes them), under DEST, creating DEST and the entries' folders.\n"
            "A DEST that does not exist and is an entry's name is refused as a usage\n"
            "error: to extract that entry, give the folder with -C DIR.\n"
            "\n"
            "  -C, --directory DIR  extract under DIR\n"
            "  -O, --to-stdout      write the entries' bytes to stdout, one after another;\n"
            "                       an entry over 16 MB is streamed, so damage to it is\n"
            "                       reported after its bytes (exit 1)\n"
            "  -k, --keep-existing  skip entries whose file already exists\n"
            "      --keep-broken    write an entry whose data gives another length than\n"
            "                       its record states as its data gives, and report it\n"
            "                       (exit 1); without it such an entry is not written\n"
            "  -o, --overwrite      replace existing files (the default)\n"
            "  -v, --verbose        print each path written\n"
            "  -f, --force          extract even when the entries' sizes add up to more\n"
            "                       than the destination has free\n"
            "  -x, --exclude PAT    leave out entries matching PAT (repeatable)\n"
            "  -q, --quiet          print nothing but errors\n"
            "\n"
            "Examples:\n"
            "  pelkora-cli extract game.big out/ 'data/maps/*.map'\n"
            "  pelkora-cli extract -O game.big readme.txt | less\n");
    case Verb::Test:
        return QStringLiteral(
            "Usage: pelkora-cli test [-q] ARCHIVE\n"
            "\n"
            "Decodes every entry in memory and reports the ones whose length differs from\n"
            "their record, whose data cannot be read, whose stored hash does not match\n"
            "their name, and entries whose data areas overlap.\n"
            "\n"
            "  -q, --quiet   print nothing but errors\n"
            "\n"
            "Examples:\n"
            "  pelkora-cli test game.big\n"
            "  pelkora-cli test -q game.big && echo intact\n");
    case Verb::Create:
    case Verb::Update:
        return PackingUsageText(verb);
    case Verb::Mount:
        return QStringLiteral(
            "Usage: pelkora-cli mount [-f] [--cache-size MB] ARCHIVE DIR\n"
            "\n"
            "Shows the archive's folders and files, read-only, in the folder DIR, where\n"
            "any program can read them; \"pelkora-cli umount DIR\" ends it. Each file has\n"
            "its entry's size and time. Entries extract would skip (unsafe names, a\n"
            "place a lower ID has in any letter case) are left out, and a damaged\n"
            "entry's reads fail (EIO); each is reported once. Compressed entries are\n"
            "decoded once and kept in a cache of MB; a larger one is decoded as it is\n"
            "read. Returns once DIR shows the archive, serving it in the background.\n"
            "\n"
            "  -f, --foreground     serve from this process until unmounted or Ctrl+C\n"
            "      --cache-size MB  decoded entries to keep, in MiB (default 64)\n"
            "  -q, --quiet          print nothing but errors\n"
            "\n"
            "Examples:\n"
            "  pelkora-cli mount game.big ~/game && grep -r water ~/game/data\n"
            "  pelkora-cli umount ~/game\n");
    case Verb::Umount:
        return QStringLiteral(
            "Usage: pelkora-cli umount DIR\n"
            "\n"
            "Unmounts the archive that pelkora-cli mount shows in DIR (through\n"
            "fusermount3 -u), which ends the process serving it.\n"
            "\n"
            "Examples:\n"
            "  pelkora-cli umount ~/game\n");
    case Verb::Info:
        return QStringLiteral(
            "Usage: pelkora-cli info [--json] ARCHIVE\n"
            "\n"
            "The archive's path, size, entry count, total unpacked and packed size,\n"
            "compressed entries, date range, entries whose stored hash does not match\n"
            "their name, and overlapping data areas.\n"
            "\n"
            "  -j, --json    one JSON object\n"
            "\n"
            "Examples:\n"
            "  pelkora-cli info game.big\n"
            "  pelkora-cli info --json game.big\n");
    default:
        break;
    }
    // The exit statuses named here are ExitCode's 0, 1, 2 and 64.
    return QStringLiteral(
        "Usage:\n"
        "  pelkora-cli list [-l | --json | --json-lines] [--exclude PATTERN]... ARCHIVE [NAME...]\n"
        "  pelkora-cli extract [-q] [-v] [-k] [--force] ARCHIVE DEST [NAME...]\n"
        "  pelkora-cli extract [-C DIR | -O] ARCHIVE [NAME...]\n"
        "  pelkora-cli test [-q] ARCHIVE\n"
        "  pelkora-cli info [--json] ARCHIVE\n"
        "  pelkora-cli create [-0|-1..-9] [--follow] OUT.big DIR|FILE...\n"
        "  pelkora-cli update [-o OUT.big] [--remove NAME]... ARCHIVE [DIR|FILE...]\n"
        "  pelkora-cli mount [-f] [--cache-size MB] ARCHIVE DIR\n"
        "  pelkora-cli umount DIR\n"
        "  pelkora-cli --help | --version | VERB --help\n"
        "\n"
        "list     one line per entry in the window's order: name, size, packed size,\n"
        "         1 when compressed, modified (YYYY-MM-DD HH:MM:SS); tab-separated.\n"
        "extract  writes every entry, or the NAMEs given (full names, folders or globs,\n"
        "         any letter case), under DEST, creating DEST and the entries' folders.\n"
        "         Refuses to start when the entries' unpacked sizes add up to more\n"
        "         than DEST has free; --force extracts anyway.\n"
        "test     decodes every entry in memory and reports the ones that do not verify,\n"
        "         and entries whose data areas overlap.\n"
        "info     the archive's figures: entries, sizes, dates, hashes, overlaps.\n"
        "create   packs the files below each DIR (named by their path below it) and\n"
        "         each FILE (named by its file name) into a new archive.\n"
        "update   writes ARCHIVE again with the files given replacing or joining its\n"
        "         entries and the --remove NAMEs dropped; the rest is copied as it lies.\n"
        "mount    shows the archive's folders and files, read-only, in a folder.\n"
        "umount   unmounts it.\n"
        "  -q     print nothing but errors (any verb, before or after it).\n"
        "\n"
        "Exit status: 0 all done; 1 an entry failed, was refused or did not verify;\n"
        "2 the archive could not be opened or read, or nothing could be extracted;\n"
        "create and update: 1 an input was refused, 2 the archive could not be written\n"
        "(nothing is written in either case);\n"
        "mount and umount: 2 the archive, the folder or the FUSE device is unusable;\n"
        "64 a usage error.\n");
}

CliOptions ParseCommandLine(const QStringList& arguments)
{
    // With no arguments at all, there is nothing to run.
    if (arguments.isEmpty())
        return usageError(QStringLiteral("no command given"));

    // Options before the verb: only those every verb takes.
    QStringList before;
    qsizetype at = 0;
    for (; at < arguments.size(); ++at) {
        const QString& argument = arguments[at];
        // Scanning stops at the first word not starting with "-". A lone "-" also stops it and
        // then fails as an unknown command.
        if (!argument.startsWith(u'-') || argument == QLatin1String("-"))
            break;
        // --version must stand alone: "-q --version" and "--version list" both have more than one
        // argument and are refused.
        if (argument == QLatin1String("--version")) {
            if (arguments.size() > 1)
                return usageError(QStringLiteral("--version takes no arguments"));
            CliOptions options;
            options.verb = Verb::Version;
            return options;
        }
        // -h answers at once, with the next argument naming the verb to explain; an unknown name
        // there gives Verb::None, which UsageText answers with the general summary. Anything after
        // that argument is ignored.
        if (isHelp(argument)) {
            CliOptions options;
            options.verb = Verb::Help;
            if (at + 1 < arguments.size())
                options.helpFor = verbNamed(arguments[at + 1]);
            return options;
        }
        // -q is the only other option accepted before the verb. It is kept so that parseVerb sees
        // it as if it came after.
        if (!isQuiet(argument))
            return usageError(QStringLiteral("unknown option \"%1\"").arg(argument));
        before << argument;
    }
    if (at == arguments.size())
        return usageError(QStringLiteral("no command given"));
    const QString& verbName = arguments[at];
    const Verb verb = verbNamed(verbName);
    if (verb == Verb::None)
        return usageError(QStringLiteral("unknown command \"%1\"").arg(verbName));
    // "-q extract game.big out" becomes parseVerb(Extract, "extract", ["-q", "game.big", "out"]).
    return parseVerb(verb, verbName, before + arguments.mid(at + 1));
}

} // namespace pelkora::cli
