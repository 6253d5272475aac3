// qres: converts resource documents between their text and binary forms,
// prints the dump form, and checks binary documents.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "LangTable.h"
#include "ToolIO.h"
#include "ToolRes.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/ResFormat.h"
#include "res/ResImage.h"
#include "res/parser.h"
#include "res/util_dbg.h"
#include "res/util_io.h"
#include "vyn/streams/CMD5.h"

using namespace qor;
using namespace qor::tools;

namespace {

const char kHelp[] = "Usage: qres COMMAND [OPTIONS] ARGUMENTS\n"
                     "\n"
                     "Converts the engine's resource documents between their text and binary\n"
                     "forms, prints them in the dump form, and checks binary documents.\n"
                     "\n"
                     "Commands:\n"
                     "  build [-c NONE|ZLIB] [--fast] INPUT OUTPUT\n"
                     "      Parse the text document INPUT and write it to OUTPUT as a binary\n"
                     "      document. -c chooses the compression (default NONE); --fast asks\n"
                     "      for the fastest zlib level instead of the best.\n"
                     "  text INPUT [OUTPUT]\n"
                     "      Write the document INPUT (binary or text) as a text document that\n"
                     "      reads back to the same tree, to OUTPUT or to standard output.\n"
                     "  dump INPUT\n"
                     "      Print the document INPUT (binary or text) in the dump form, one\n"
                     "      piece per line.\n"
                     "  verify INPUT...\n"
                     "      Check binary documents: the digest at their end and their contents.\n"
                     "  check INPUT...\n"
                     "      Parse text documents and report where each one goes wrong: every\n"
                     "      error that build would report.\n"
                     "  lang INPUT OUTPUT\n"
                     "      Build the language table OUTPUT (a binary document) from the plain\n"
                     "      text INPUT: one entry a line, the key, a tab and the text; lines\n"
                     "      that are blank or start with '#' are skipped; \\n, \\t and \\\\ in\n"
                     "      texts stand for a line feed, a tab and a backslash.\n"
                     "\n"
                     "Options:\n"
                     "  -h, --help   show this text\n"
                     "\n"
                     "A binary document is told from a text document by its first four bytes.\n"
                     "OUTPUT '-' is standard output. Errors name the file, and for text\n"
                     "documents the line and column. Exit status: 0 success, 1 failure,\n"
                     "2 a command line that was not understood.\n";

// Anything shorter than four bytes counts as text, so an empty file goes on to the text parser,
// which has a message for it.
bool IsBinary(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() < 4) return false;
    std::uint32_t magic;
    // Copied rather than read through a cast pointer, which keeps clear of alignment and aliasing
    // rules.
    memcpy(&magic, bytes.data(), 4);
    return magic == res::kResMagicV0 || magic == res::kResMagicV1;
}

// Parses a text document into `tree`; the message names file, line and column.
bool ParseText(const std::string& path, const std::vector<unsigned char>& bytes, res::EditRes& tree)
{
    CCountingInputStream stream(bytes.data(), bytes.size());
    res::TTextError error;
    if (res::CTextParser::Load(&stream, tree, &error)) return true;
    char message[1024];
    // An empty file has no line to point at, so it gets a message of its own instead of a
    // formatted position.
    if (error.mLine == 0 && bytes.empty()) {
        Error("%s: empty document", path.c_str());
        return false;
    }
    res::CTextParser::FormatError(message, sizeof message, path.c_str(), error);
    Error("%s", message);
    return false;
}

// Loads a binary document; false with a message saying what is wrong.
bool LoadBinary(const std::string& path, const std::vector<unsigned char>& bytes, CToolRes& res,
                std::size_t* used = nullptr)
{
    CCountingInputStream stream(bytes.data(), bytes.size());
    if (res::LoadRes(&stream, res)) {
        // Where the loader stopped reading. Verify compares it with the file size to find bytes
        // after the document.
        if (used) *used = stream.Position();
        return true;
    }
    // Besides giving a clearer message, this keeps the subtraction for `body` below from wrapping
    // around on a tiny file.
    if (bytes.size() < 8 + res::kResDigestSize) {
        Error("%s: too short for a binary document (%zu bytes)", path.c_str(), bytes.size());
        return false;
    }
    // Tell a damaged digest from damaged contents: a file whose last 16
    // bytes are the digest of the rest has contents the loader refused.
    const std::size_t body = bytes.size() - res::kResDigestSize;
    // The load has already failed here; the digest is worked out again only to choose the message.
    // With a file of 100 bytes, the first 84 are hashed and compared with the last 16.
    vyn::CMD5 md5;
    md5.AddData(bytes.data(), static_cast<unsigned int>(body));
    unsigned char digest[16];
    md5.GetHash(digest);
    if (memcmp(digest, bytes.data() + body, 16) != 0)
        Error("%s: digest does not match the contents (the document is damaged or cut short)", path.c_str());
    else if (res::LastResImageFault() == res::EResImageFault::kTooDeep)
        Error("%s: the document nests too deep (more than %u levels)", path.c_str(), res::kMaxResDepth);
    else
        Error("%s: not a valid binary document (unknown compression, or damaged contents)", path.c_str());
    return false;
}

// Any document as a loaded resource: binary documents are loaded, text
// documents parsed and binarized.
bool LoadAny(const std::string& path, CToolRes& res)
{
    // The editable tree lives only inside this function; the caller keeps just the binarized
    // resource. Text and Dump therefore treat both kinds of input alike after this call.
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    if (IsBinary(bytes)) return LoadBinary(path, bytes, res);
    res::EditRes tree;
    if (!ParseText(path, bytes, tree)) return false;
    if (!tree.Binarize(res)) {
        Error("%s: the tree cannot be stored as a binary document (a reference leads outside it)", path.c_str());
        return false;
    }
    return true;
}

// The whole way from a text document to a binary one, in memory: every
// error that build can meet is reported here against the text document.
bool TextToBinary(const std::string& path, const std::vector<unsigned char>& bytes, res::ECompressionType compression,
                  bool fast, CStringOutputStream& out)
{
    // Three stages, each with its own message: parse, binarize, save. Build and Check share them,
    // which is what keeps their error reports the same. Nothing reaches a file here; the bytes
    // stay in `out`.
    res::EditRes tree;
    if (!ParseText(path, bytes, tree)) return false;
    CToolRes res;
    if (!tree.Binarize(res)) {
        Error("%s: the tree cannot be stored as a binary document (a reference names nothing in it, leads "
              "outside it, or the tree nests too deep)",
              path.c_str());
        return false;
    }
    if (!res::SaveRes(&out, res, compression, fast)) {
        Error("%s: the tree cannot be written as a binary document (an id or a file name of %u characters or "
              "more)",
              path.c_str(), res::kMaxIdLength + 1);
        return false;
    }
    return true;
}

// Options may stand before, between or after the two file names, and the last -c given wins. The
// return value is the exit status of the program.
int Build(const std::vector<std::string>& args)
{
    res::ECompressionType compression = res::eCompressionNone;
    bool fast = false;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-c" || a == "--compression") {
            // Moves on to the value, so that the loop does not take NONE or ZLIB for a file name.
            if (++i == args.size()) return UsageError("%s needs NONE or ZLIB", a.c_str());
            if (strcasecmp(args[i].c_str(), "NONE") == 0)
                compression = res::eCompressionNone;
            else if (strcasecmp(args[i].c_str(), "ZLIB") == 0)
                compression = res::eCompressionZlib;
            else
                return UsageError("unknown compression '%s' (NONE or ZLIB)", args[i].c_str());
        } else if (a == "--fast") {
            fast = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // The size test lets a lone "-" through as a file name.
            return UsageError("unknown option '%s' for build", a.c_str());
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return UsageError("build takes INPUT and OUTPUT");

    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(files[0], bytes)) return kExitFailure;
    // Caught before parsing, so that the user learns the real reason rather than a syntax error in
    // binary bytes.
    if (IsBinary(bytes)) {
        Error("%s: already a binary document (build reads text documents)", files[0].c_str());
        return kExitFailure;
    }
    // The document is built in memory first, so a failed conversion never opens OUTPUT and an
    // earlier file there is left as it was.
    CStringOutputStream out;
    if (!TextToBinary(files[0], bytes, compression, fast, out)) return kExitFailure;
    return WriteWholeFile(files[1], out.mText.data(), out.mText.size()) ? kExitOk : kExitFailure;
}

// Finds the first dictionary pair below `node` whose key the text form
// cannot write (it writes ids and unsigned numbers as keys) and says where it
// is: "pair N of the dictionary at [ steps ]", the steps as keys and
// positions from the root. False when there is none. The loader has checked
// the node table and the depth, so the walk stays inside it.
bool FindUnwritableKey(const res::CRes& res, const res::CResData* node, std::string& path, std::string& where)
{
    // A null node ends the walk as "nothing found", for the root as for any child.
    if (!node) return false;
    // For a dictionary this is the number of pairs: pair i has its key at child 2 * i and its
    // value at child 2 * i + 1.
    const std::uint32_t count = node->GetCount();
    if (node->GetType() == res::eDict) {
        // All keys of this dictionary are tested before any value is entered. A bad key here is
        // thus reported ahead of one deeper down, and the second loop can rely on each key being
        // an id or an unsigned number when it adds it to the path.
        for (std::uint32_t i = 0; i < count; ++i) {
            const res::CResData* key = node->GetChild(2 * i);
            const bool writable =
                key->GetType() == res::eId || (key->GetType() == res::eUnsigned && key->GetCount() == 0);
            // The path already starts with a space when it has steps: for the dictionary in
            // element 2 of "items" this gives "pair 0 of the dictionary at [ items 2 ]", and for
            // the root "[ ]".
            if (!writable) {
                where = "pair " + std::to_string(i) + " of the dictionary at [" + path + " ]";
                return true;
            }
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const res::CResData* key = node->GetChild(2 * i);
            // One path string is shared by the whole walk. Each step is appended before going down
            // and cut off again by the resize after it, so siblings start from the same prefix. On
            // a find the cut is skipped, which does no harm because `where` is already complete.
            const std::size_t length = path.size();
            const res::CResLock keyLock(&res, key);
            path += " ";
            path +=
                key->GetType() == res::eId ? std::string(keyLock.AsChar("")) : std::to_string(keyLock.AsUnsigned(0));
            if (FindUnwritableKey(res, node->GetChild(2 * i + 1), path, where)) return true;
            path.resize(length);
        }
        return false;
    }
    // Function arguments can hold dictionaries too, so they are walked like array elements, with
    // the position as the step.
    if (node->GetType() == res::eArray || node->GetType() == res::eFunction) {
        for (std::uint32_t i = 0; i < node->GetChildCount(); ++i) {
            const std::size_t length = path.size();
            path += " " + std::to_string(i);
            if (FindUnwritableKey(res, node->GetChild(i), path, where)) return true;
            path.resize(length);
        }
    }
    // Other node types have nothing below them that this walk looks for.
    return false;
}

// The input may itself be a text document; it is then parsed, binarized and written out anew.
int Text(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2) return UsageError("text takes INPUT and an optional OUTPUT");
    for (const std::string& a : args)
        if (a.size() > 1 && a[0] == '-') return UsageError("unknown option '%s' for text", a.c_str());
    CToolRes res;
    if (!LoadAny(args[0], res)) return kExitFailure;
    std::string path, where;
    // Run before Save because it can say which key is at fault and where, while a failed Save
    // yields only the general message below.
    if (FindUnwritableKey(res, res.GetRoot(), path, where)) {
        Error("%s: %s has a key that is neither an id nor an unsigned number; the text form cannot hold it",
              args[0].c_str(), where.c_str());
        return kExitFailure;
    }
    CStringOutputStream out;
    if (!res::CTextParser::Save(&out, res::CResLock(&res))) {
        Error("%s: the document has no text form that reads back to the same tree (a root that is not a "
              "dictionary or an array, a reference into a function's arguments, or a value the text form "
              "cannot hold)",
              args[0].c_str());
        return kExitFailure;
    }
    // Without OUTPUT the text goes to standard output, under the same name "-" that a user could
    // give.
    const std::string target = args.size() == 2 ? args[1] : "-";
    return WriteWholeFile(target, out.mText.data(), out.mText.size()) ? kExitOk : kExitFailure;
}

int Dump(const std::vector<std::string>& args)
{
    if (args.size() != 1) return UsageError("dump takes one INPUT");
    CToolRes res;
    if (!LoadAny(args[0], res)) return kExitFailure;
    // Keeps each Write apart, since the dump's line breaks are added below: one piece becomes one
    // line.
    CStringOutputStream out(true);
    res::Dump(res::CResLock(&res), &out);
    std::string text;
    for (const std::string& piece : out.mPieces) text += piece + "\n";
    return WriteWholeFile("-", text.data(), text.size()) ? kExitOk : kExitFailure;
}

// Goes through all files even after a failure, so one run reports on each of them; a single bad
// file is enough to make the exit status a failure.
int Verify(const std::vector<std::string>& args)
{
    if (args.empty()) return UsageError("verify takes one or more INPUT files");
    int status = kExitOk;
    for (const std::string& path : args) {
        std::vector<unsigned char> bytes;
        if (!ReadWholeFile(path, bytes)) {
            status = kExitFailure;
            continue;
        }
        // A text document would also fail to load, but with a message about damage that does not
        // fit it.
        if (!IsBinary(bytes)) {
            Error("%s: not a binary document (no binary document magic)", path.c_str());
            status = kExitFailure;
            continue;
        }
        CToolRes res;
        std::size_t used = 0;
        if (!LoadBinary(path, bytes, res, &used)) {
            status = kExitFailure;
            continue;
        }
        // The loader reads only as far as the document goes, so extra bytes do not make it fail.
        // If it stops at 100 in a file of 120 bytes, 20 are reported. Text and Dump do not ask for
        // the position and accept such a file.
        if (used < bytes.size()) {
            Error("%s: %zu bytes follow the digest", path.c_str(), bytes.size() - used);
            status = kExitFailure;
            continue;
        }
        // Results go to standard output, one line for each good file; a file that failed has no
        // "ok" line.
        printf("%s: ok (%u nodes)\n", path.c_str(), res.GetNodeCount());
    }
    return status;
}

// Runs the same conversion as Build and throws the bytes away, so faults that show up only while
// binarizing or saving are found as well as syntax errors. Good files print nothing.
int Check(const std::vector<std::string>& args)
{
    if (args.empty()) return UsageError("check takes one or more INPUT files");
    int status = kExitOk;
    for (const std::string& path : args) {
        std::vector<unsigned char> bytes;
        // Fresh for each file, as the stream only ever appends.
        CStringOutputStream out;
        if (!ReadWholeFile(path, bytes) || !TextToBinary(path, bytes, res::eCompressionNone, false, out))
            status = kExitFailure;
    }
    return status;
}

// There are no options for this command, but the loop still refuses anything that looks like one
// instead of taking it as a file name. A lone "-" passes.
int Lang(const std::vector<std::string>& args)
{
    for (const std::string& a : args)
        if (a.size() > 1 && a[0] == '-') return UsageError("unknown option '%s' for lang", a.c_str());
    if (args.size() != 2) return UsageError("lang takes INPUT and OUTPUT");
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(args[0], bytes)) return kExitFailure;
    res::EditRes table;
    // BuildLanguageTable prints its own messages, one for each faulty row, so nothing is added
    // here. BinaryDocument hands its reason back in `error` instead, and it must be printed below.
    if (!BuildLanguageTable(args[0], bytes, table)) return kExitFailure;
    std::string out;
    std::string error;
    if (!BinaryDocument(table, true, res::eCompressionNone, out, error)) {
        Error("%s: %s", args[0].c_str(), error.c_str());
        return kExitFailure;
    }
    return WriteWholeFile(args[1], out.data(), out.size()) ? kExitOk : kExitFailure;
}

} // namespace

int main(int argc, char** argv)
{
    SetToolName("qres");
    // Must come before argv[1] is read into a string.
    if (argc < 2) return UsageError("no command given");
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        fputs(kHelp, stdout);
        return kExitOk;
    }
    // The commands get only what follows their name, so args[0] is their first own argument.
    std::vector<std::string> args(argv + 2, argv + argc);
    // Help is honoured after a command as well: "qres build -h" prints it and does nothing else,
    // before the engine is started.
    for (const std::string& a : args)
        if (a == "-h" || a == "--help") {
            fputs(kHelp, stdout);
            return kExitOk;
        }
    // Comes before the dispatch because the commands work with the engine's resources. Mistakes in
    // a command's own arguments are therefore found with the engine already running.
    if (!StartEngine()) return kExitFailure;
    if (command == "build") return Build(args);
    if (command == "text") return Text(args);
    if (command == "dump") return Dump(args);
    if (command == "verify") return Verify(args);
    if (command == "check") return Check(args);
    if (command == "lang") return Lang(args);
    return UsageError("unknown command '%s'", command.c_str());
}
