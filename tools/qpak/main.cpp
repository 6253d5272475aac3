// qpak: builds, lists, reads and changes the engine's packages.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PakTool.h"
#include "ToolIO.h"

using namespace qor::tools;

namespace {

// The text repeats rules that are enforced elsewhere, such as the size limit in Create, the name
// rules in NamesAreDistinct and the check before add and remove, so a change to one of those needs
// a change here.
const char kHelp[] = "Usage: qpak COMMAND [OPTIONS] PACKAGE ...\n"
                     "\n"
                     "Builds, lists, reads and changes the engine's packages. PACKAGE names the\n"
                     "package's header file, with or without its extension .pakh; its data\n"
                     "files (.pakd000, .pakd001, ...) lie beside it.\n"
                     "\n"
                     "Commands:\n"
                     "  create [--force] [--max-data-size BYTES] PACKAGE FOLDER\n"
                     "      Pack every file below FOLDER under its path relative to FOLDER.\n"
                     "      An existing package is refused unless --force is given; it is then\n"
                     "      replaced only once the new package is complete. Symbolic links are\n"
                     "      skipped. Data files grow up to BYTES each (default: no limit).\n"
                     "  list PACKAGE\n"
                     "      Print every file: its size, the MD5 digest of its content and its\n"
                     "      name. A file whose content cannot be read is listed with the digest\n"
                     "      '-' and the command fails.\n"
                     "  extract PACKAGE NAME [-o OUTPUT]\n"
                     "      Write the file NAME to OUTPUT, or to standard output.\n"
                     "  unpack PACKAGE FOLDER\n"
                     "      Write every file below FOLDER. Names that would lead out of FOLDER\n"
                     "      (absolute, or with a '..' part) are refused, and no symbolic link\n"
                     "      inside FOLDER is followed.\n"
                     "  add [--as NAME] PACKAGE FILE...\n"
                     "      Store each FILE under its path as given (relative, without '..'),\n"
                     "      or a single FILE under NAME. A file the package holds is replaced.\n"
                     "  remove PACKAGE NAME...\n"
                     "      Remove files from the package.\n"
                     "\n"
                     "Options:\n"
                     "  -h, --help   show this text\n"
                     "\n"
                     "Names in a package are matched without regard to letter case, and a\n"
                     "trailing '.' is dropped: names that the package would store as one, or\n"
                     "under another name, are refused. A package whose data files do not hold\n"
                     "what its header lists is not changed by add or remove. Exit\n"
                     "status: 0 success, 1 failure, 2 a command line that was not understood.\n";

// A lone "-" is not an option, so it can be passed as an ordinary argument. There is no "--" to
// end the options: a file called "-x" has to be given as "./-x".
bool IsOption(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

// Regular files below `root` + `rel`, as names relative to `root`.
bool CollectFiles(const std::string& root, const std::string& rel, std::vector<std::string>& out)
{
    // `rel` is empty at the top and grows by one folder with each recursion. With `rel` "gfx", the
    // entry "a.png" is opened below `root` but recorded as "gfx/a.png", always with '/' as the
    // separator.
    const std::string folder = rel.empty() ? root : JoinPath(root, rel);
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        Error("%s: cannot read folder: %s", folder.c_str(), strerror(errno));
        return false;
    }
    // The names are gathered first and the folder is closed before any recursion, so a deep tree
    // does not hold one open stream per level. Sorting makes the packing order independent of the
    // order readdir gives.
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    // An error does not end the loop, so one run reports every entry that cannot be packed. The
    // caller must not use `out` as a complete list when the result is false.
    bool ok = true;
    for (const std::string& name : names) {
        const std::string relName = rel.empty() ? name : rel + "/" + name;
        const std::string full = JoinPath(root, relName);
        struct stat st;
        // lstat describes a link itself and not its target. That is what lets links be skipped,
        // and it keeps a link to a parent folder from causing endless recursion.
        if (lstat(full.c_str(), &st) != 0) {
            Error("%s: %s", full.c_str(), strerror(errno));
            ok = false;
        } else if (S_ISLNK(st.st_mode)) {
            Warning("%s: symbolic link skipped", full.c_str());
        } else if (name.find('\\') != std::string::npos) {
            // The engine reads '\' as a folder separator: the file could not
            // be found again under this name.
            Error("%s: a name with '\\' cannot be packed", full.c_str());
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            // The backslash test comes earlier, so a folder with such a name is refused without
            // being entered. The recursive call stands left of && so that it runs after an earlier
            // failure too.
            ok = CollectFiles(root, relName, out) && ok;
        } else if (S_ISREG(st.st_mode)) {
            out.push_back(relName);
        } else {
            // Pipes, sockets and devices end up here. Like links, they only give a warning and do
            // not make the result false.
            Warning("%s: not a regular file, skipped", full.c_str());
        }
    }
    return ok;
}

// False, with both names, when two of `names` are one file to a package,
// and for a name the package would store as another (a trailing '.'): it
// could not be extracted under the name it was packed with.
bool NamesAreDistinct(const std::vector<std::string>& names)
{
    // Each key is paired with a pointer to the name as given, for the messages. The pointers refer
    // into `names`, which must not change while they are in use.
    std::vector<std::pair<std::string, const std::string*>> keys;
    bool stored = true;
    for (const std::string& name : names) {
        keys.emplace_back(CPakTool::StoredKey(name), &name);
        const std::string as = CPakTool::StoredName(name);
        if (as != name) {
            Error("'%s' would be stored as '%s'", name.c_str(), as.c_str());
            stored = false;
        }
    }
    // Sorting brings equal keys together, so comparing neighbours is enough to find every clash.
    // Only the keys are compared, and the stable sort keeps clashing names in the order they were
    // given.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bool ok = true;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        // "A.txt" and "a.TXT" share the key "a.txt" and are reported as a pair. Three names with
        // one key give two messages, and the same name given twice is a clash as well.
        if (keys[i].first != keys[i - 1].first) continue;
        Error("'%s' and '%s' would be one file in a package (names match without regard to letter case and a "
              "trailing '.')",
              keys[i - 1].second->c_str(), keys[i].second->c_str());
        ok = false;
    }
    return ok && stored;
}

// Reads the whole command line first, then checks the folder and the names, and only then looks at
// the package, so a refused command has changed nothing on disk.
int Create(const std::vector<std::string>& args)
{
    bool force = false;
    unsigned long long maxSize = 0;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--force") {
            force = true;
        } else if (args[i] == "--max-data-size") {
            if (++i == args.size()) return UsageError("--max-data-size needs a byte count");
            char* end = nullptr;
            errno = 0;
            maxSize = strtoull(args[i].c_str(), &end, 10);
            // strtoull accepts a minus sign and wraps the value, hence the test for '-'. `*end`
            // refuses trailing text as in "10k", errno catches overflow, and an empty argument
            // needs its own test because it leaves `*end` at zero. The largest value allowed is
            // 4294967295, and 0 means no limit.
            if (errno || !end || *end || args[i].empty() || args[i][0] == '-' || maxSize > 0xFFFFFFFFull)
                return UsageError("--max-data-size: '%s' is not a byte count below 4 GiB", args[i].c_str());
        } else if (IsOption(args[i])) {
            return UsageError("unknown option '%s' for create", args[i].c_str());
        } else {
            rest.push_back(args[i]);
        }
    }
    if (rest.size() != 2) return UsageError("create takes PACKAGE and FOLDER");

    struct stat st;
    // stat follows links, so FOLDER itself may be a symbolic link, although links found inside it
    // are skipped.
    if (stat(rest[1].c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Error("%s: not a folder", rest[1].c_str());
        return kExitFailure;
    }
    std::vector<std::string> files;
    // Names are compared only when the whole tree could be collected. A folder without files is no
    // error and gives an empty list.
    if (!CollectFiles(rest[1], "", files) || !NamesAreDistinct(files)) return kExitFailure;

    // A package whose root holds exactly one folder is mounted with that
    // folder as its root when no base folder is given: the files beside it
    // would not be seen.
    std::vector<std::string> top;
    // Only folders that contain a packed file are counted. For "gfx/a.png", "gfx/b/c.png" and
    // "readme", `top` holds just "gfx" and the warning is given; one more file in "snd" would
    // prevent it.
    for (const std::string& f : files) {
        const std::size_t slash = f.find('/');
        if (slash != std::string::npos && std::find(top.begin(), top.end(), f.substr(0, slash)) == top.end())
            top.push_back(f.substr(0, slash));
    }
    if (top.size() == 1)
        Warning("%s: the only folder at the top, '%s', becomes the package's root when it is mounted without a "
                "base folder",
                rest[1].c_str(), top[0].c_str());

    CPakTool pak(rest[0]);
    if (pak.Exists() && !force) {
        Error("%s: the package exists (use --force to replace it, or add)", pak.HeaderPath().c_str());
        return kExitFailure;
    }
    // The cast loses nothing, because larger values were refused when the option was read.
    return pak.Create(rest[1], files, static_cast<unsigned int>(maxSize)) ? kExitOk : kExitFailure;
}

int List(const std::vector<std::string>& args)
{
    if (args.size() != 1 || IsOption(args[0])) return UsageError("list takes one PACKAGE");
    CPakTool pak(args[0]);
    if (!pak.Open()) return kExitFailure;
    std::vector<CPakTool::TEntry> entries;
    const bool ok = pak.List(entries);
    // Entries are printed even when List failed, so the readable files still appear and only the
    // exit status tells of the failure. Ten columns hold the largest 32-bit size, which keeps the
    // digests aligned.
    for (const CPakTool::TEntry& e : entries) printf("%10u  %s  %s\n", e.mSize, e.mDigest.c_str(), e.mName.c_str());
    return ok ? kExitOk : kExitFailure;
}

int Extract(const std::vector<std::string>& args)
{
    std::string output = "-";
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" || args[i] == "--output") {
            // After the increment args[i - 1] is the option as it was typed, "-o" or "--output".
            // When the option is repeated, the last file name counts.
            if (++i == args.size()) return UsageError("%s needs a file name", args[i - 1].c_str());
            output = args[i];
        } else if (IsOption(args[i])) {
            return UsageError("unknown option '%s' for extract", args[i].c_str());
        } else {
            rest.push_back(args[i]);
        }
    }
    if (rest.size() != 2) return UsageError("extract takes PACKAGE and NAME");
    CPakTool pak(rest[0]);
    if (!pak.Open()) return kExitFailure;
    std::vector<unsigned char> data;
    // The content is read completely before the output is touched, so an existing OUTPUT survives
    // a name that is missing or cannot be read.
    if (!pak.Read(rest[1], data)) return kExitFailure;
    return WriteWholeFile(output, data.data(), data.size()) ? kExitOk : kExitFailure;
}

int Unpack(const std::vector<std::string>& args)
{
    if (args.size() != 2 || IsOption(args[0]) || IsOption(args[1]))
        return UsageError("unpack takes PACKAGE and FOLDER");
    CPakTool pak(args[0]);
    // The package is opened before Unpack makes the target folder, so a wrong PACKAGE does not
    // leave an empty folder behind.
    if (!pak.Open()) return kExitFailure;
    return pak.Unpack(args[1]) ? kExitOk : kExitFailure;
}

// Every name is checked before the package is opened, and the package's contents are checked
// before the first write, so a bad argument or a damaged package stops the command before it
// stores anything.
int Add(const std::vector<std::string>& args)
{
    std::string as;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--as") {
            if (++i == args.size()) return UsageError("--as needs a NAME");
            as = args[i];
        } else if (IsOption(args[i])) {
            return UsageError("unknown option '%s' for add", args[i].c_str());
        } else {
            rest.push_back(args[i]);
        }
    }
    if (rest.size() < 2) return UsageError("add takes PACKAGE and one or more FILE");
    if (!as.empty() && rest.size() != 2) return UsageError("--as names a single FILE");

    std::vector<std::pair<std::string, std::string>> items; // name in the package, file on disk
    for (std::size_t i = 1; i < rest.size(); ++i) {
        // Leading "./" parts are dropped from the stored name, so "././a.txt" is stored as
        // "a.txt". The file on disk is still read by the path as it was given.
        std::string name = as.empty() ? rest[i] : as;
        while (name.size() > 2 && name.compare(0, 2, "./") == 0) name.erase(0, 2);
        if (!IsSafeRelativeName(name)) {
            Error("%s: a name in a package must be relative and without '..'%s", name.c_str(),
                  as.empty() ? " (give one with --as)" : "");
            return kExitFailure;
        }
        items.emplace_back(name, rest[i]);
    }
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.first);
    if (!NamesAreDistinct(names)) return kExitFailure;
    CPakTool pak(rest[0]);
    // CheckContents reads every stored file, so the time this takes grows with the size of the
    // package and not with what is added.
    if (!pak.Open() || !pak.CheckContents()) return kExitFailure;
    for (const auto& [name, file] : items) {
        std::vector<unsigned char> data;
        // Ends at the first file that cannot be read or stored. Close is then not called, so this
        // code makes no Flush for the files written before it.
        if (!ReadWholeFile(file, data) || !pak.Write(name, data)) return kExitFailure;
    }
    return pak.Close() ? kExitOk : kExitFailure;
}

int Remove(const std::vector<std::string>& args)
{
    if (args.size() < 2) return UsageError("remove takes PACKAGE and one or more NAME");
    for (const std::string& a : args)
        if (IsOption(a)) return UsageError("unknown option '%s' for remove", a.c_str());
    CPakTool pak(args[0]);
    if (!pak.Open() || !pak.CheckContents()) return kExitFailure;
    bool ok = true;
    // Remove stands left of &&, so a missing name does not keep the later ones from being removed.
    for (std::size_t i = 1; i < args.size(); ++i) ok = pak.Remove(args[i]) && ok;
    // Close comes first so that it runs in either case. With the names "a", "missing" and "b", the
    // removal of "a" and "b" is still flushed, and the exit status reports the failure.
    return pak.Close() && ok ? kExitOk : kExitFailure;
}

} // namespace

int main(int argc, char** argv)
{
    SetToolName("qpak");
    if (argc < 2) return UsageError("no command given");
    const std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    // Help is answered before the engine is started, so it works even where that start would fail.
    // "-h" counts anywhere after the command, even in the place of an option's value.
    if (command == "-h" || command == "--help" || command == "help" ||
        std::find_if(args.begin(), args.end(), [](const std::string& a) { return a == "-h" || a == "--help"; }) !=
            args.end()) {
        fputs(kHelp, stdout);
        return kExitOk;
    }
    // The order matters: the engine starts first, then its file-system stack, which opening a
    // package relies on. Each command then returns the exit status itself, and an unknown command
    // is noticed only after all of them have been compared.
    if (!StartEngine() || !CPakTool::StartFiles()) return kExitFailure;
    if (command == "create") return Create(args);
    if (command == "list") return List(args);
    if (command == "extract") return Extract(args);
    if (command == "unpack") return Unpack(args);
    if (command == "add") return Add(args);
    if (command == "remove") return Remove(args);
    return UsageError("unknown command '%s'", command.c_str());
}
