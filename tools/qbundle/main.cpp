// qbundle: builds a character's bundle and clips from its text description.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BundleBuild.h"
#include "BundleDesc.h"
#include "ToolIO.h"

using namespace qor::tools;

namespace {

// Printed to stdout for -h and --help. The commands and argument counts it gives are the ones main
// checks, so the two have to change together.
const char kHelp[] = "Usage: qbundle DESCRIPTION OUTDIR\n"
                     "       qbundle dump BUNDLE\n"
                     "\n"
                     "Builds a character from DESCRIPTION, a text resource document: the rig\n"
                     "(.bones, each with .name, .parent and a bind .pos), the .clips as keys per\n"
                     "bone (.time, rotation .axis and .angle, .pos; the first bone's keys are the\n"
                     "root motion) sampled at .rate, with discrete and curve .tracks of events,\n"
                     "the .requests, float and vector .controls and the .network of named nodes\n"
                     "(.type clip, blend2, blendN, mirror, playspeed, statemachine, twoboneik or\n"
                     "lockfoot, with .parent, .clip, .input, .weights, .default, .transits on\n"
                     "requests, and for IK the chain, .axis, .target, .footfall and .inputs: the\n"
                     "controls that drive its inputs).\n"
                     "\n"
                     "Writes OUTDIR/<name>.bundle and one ZNA file per clip. The result is read\n"
                     "back with the animation runtime first; a description it would refuse is\n"
                     "reported with its line and nothing is written. The same description always\n"
                     "gives the same bytes: ids and GUIDs derive from names.\n"
                     "\n"
                     "Commands:\n"
                     "  dump BUNDLE   list the records of a bundle: type, id, GUID, size, and\n"
                     "                whether the runtime takes each\n"
                     "\n"
                     "Options:\n"
                     "  -h, --help    show this text\n"
                     "\n"
                     "Exit status: 0 success, 1 failure, 2 a command line that was not understood.\n";

// Reads the whole bundle into memory and lets DumpBundle turn it into text, which is printed in
// one go.
int Dump(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, bytes)) return kExitFailure;
    std::string out, error;
    if (!DumpBundle(bytes, out, error)) {
        // Whatever text DumpBundle had put in out before failing is still printed, on stdout,
        // while the reason goes through Error.
        std::fputs(out.c_str(), stdout);
        Error("%s: %s", path.c_str(), error.c_str());
        return kExitFailure;
    }
    std::fputs(out.c_str(), stdout);
    return kExitOk;
}

// Does all reading, checking and building in memory and touches outDir only afterwards, so a
// refused description creates no folder and no file.
int Build(const std::string& descPath, const std::string& outDir)
{
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(descPath, bytes, std::size_t(1) << 26)) return kExitFailure;
    // Copied by length rather than as a C string, so a zero byte does not cut the text short.
    const std::string text(bytes.begin(), bytes.end());
    TBundleDesc desc;
    TDescError error;
    TBuiltCharacter built;
    // The short circuit matters: BuildCharacter runs only on a description the reader accepted.
    // Both report through the same error.
    if (!ReadBundleDesc(text, desc, error) || !BuildCharacter(desc, built, error)) {
        if (error.mLine)
            std::fprintf(stderr, "%s: %s:%u: error: %s\n", ToolName(), descPath.c_str(), error.mLine,
                         error.mReason.c_str());
        else
            Error("%s: %s", descPath.c_str(), error.mReason.c_str());
        return kExitFailure;
    }
    if (!MakeFolders(outDir)) return kExitFailure;
    // All names are checked before the first write, so a bad name on the last file does not leave
    // the others behind. A '/' is refused as well because files go directly into outDir: 'a/b'
    // would need a subfolder.
    for (const TBuiltFile& f : built.mFiles) {
        if (!IsSafeRelativeName(f.mName) || f.mName.find('/') != std::string::npos) {
            Error("%s: the file name '%s' would leave %s", descPath.c_str(), f.mName.c_str(), outDir.c_str());
            return kExitFailure;
        }
    }
    for (const TBuiltFile& f : built.mFiles)
        if (!WriteWholeFile(JoinPath(outDir, f.mName), f.mBytes.data(), f.mBytes.size())) return kExitFailure;
    return kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    SetToolName("qbundle");
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for first, so it wins over an unknown option or a wrong argument count.
    for (const std::string& a : args)
        if (a == "-h" || a == "--help") {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
    // A lone '-' has size 1 and passes as an ordinary argument.
    for (const std::string& a : args)
        if (a.size() > 1 && a[0] == '-') return UsageError("unknown option '%s'", a.c_str());
    if (!StartEngine()) return kExitFailure;
    // As first argument 'dump' is always the command; a description of that name needs a path such
    // as ./dump.
    if (!args.empty() && args[0] == "dump") {
        if (args.size() != 2) return UsageError("dump takes one BUNDLE");
        return Dump(args[1]);
    }
    if (args.size() != 2) return UsageError("expected DESCRIPTION and OUTDIR");
    return Build(args[0], args[1]);
}
