// qphy cps: rope and cloth particle-system descriptors.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "CpsCook.h"
#include "ToolIO.h"
#include "ToolRes.h"

namespace qor::tools {

// A const object at namespace scope is private to its source file unless declared extern; this
// lets other sources refer to the help text.
extern const char kCpsHelp[];
extern const char kCpsHelp[] = "       qphy cps rope|cloth [OPTIONS] OUTPUT\n"
                               "\n"
                               "Writes a particle system as a physics resource document (binary form)\n"
                               "holding \"phyCPS_Descriptor\": particles with their rest poses, the sets\n"
                               "of distance constraints, the deformer's layout and its bone names.\n"
                               "  rope   [--particles N] [--length L]      hangs down z from its one\n"
                               "                                           kinematic particle; stretch\n"
                               "                                           and bend sets, bones rope_NN\n"
                               "  cloth  [--grid NX,NY] [--cell S] [--free]\n"
                               "                                           hangs in the x-z plane from its\n"
                               "                                           kinematic top row, or with\n"
                               "                                           --free lies in the x-y plane with\n"
                               "                                           none; stretch, shear and bend\n"
                               "                                           sets, bones cloth_C_R by column\n"
                               "  Both: [--radius R] [--drag C] [--iter N] (relaxation iterations)\n"
                               "Particles 2 to 256 (a rope), 2 to 64 each way (a cloth); lengths above\n"
                               "0 and at most 100; iterations 1 to 64.\n";

namespace {

// Parses the whole text as a float within lo to hi. On failure out is left as it was, so a default
// already in it survives.
bool Number(const std::string& text, float lo, float hi, float& out)
{
    char* end = nullptr;
    const float v = strtof(text.c_str(), &end);
    // A leftover character refuses text such as "2m", and the negated comparisons refuse NaN, for
    // which every ordered comparison is false.
    if (text.empty() || *end || !(v >= lo) || !(v <= hi)) return false;
    out = v;
    return true;
}

// Parses through Number, so "16.0" and "1e1" count as whole while "2.5" does not. The range check
// comes first in the condition, which keeps the cast to int within bounds.
bool Whole(const std::string& text, int lo, int hi, int& out)
{
    float v = 0;
    if (!Number(text, static_cast<float>(lo), static_cast<float>(hi), v) ||
        v != static_cast<float>(static_cast<int>(v)))
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

// Reads the kind from args[1] and options from args[2] on, builds the layout, then writes it to
// the one output file. Command-line mistakes return before the engine is started.
int RunCps(const std::vector<std::string>& args)
{
    if (args.size() < 2) return UsageError("cps needs rope or cloth");
    const std::string kind = args[1];
    if (kind != "rope" && kind != "cloth") return UsageError("unknown particle system '%s'", kind.c_str());
    phycook::TRopeOptions rope;
    phycook::TClothOptions cloth;
    float radius = 0.02f, drag = 0.1f;
    int iter = 8;
    std::vector<std::string> files;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--free" && kind == "cloth") {
            cloth.mPinned = false;
            // This option takes no value, so it must skip the extra step at the end of the loop.
            continue;
        }
        // The next argument is fetched before it is known whether this one wants a value. A file
        // name may come last, because its branch never looks at ok.
        const bool hasValue = i + 1 < args.size();
        const std::string v = hasValue ? args[i + 1] : std::string();
        bool ok = hasValue;
        if (a == "--particles" && kind == "rope")
            ok = ok && Whole(v, 2, 256, rope.mParticles);
        else if (a == "--length" && kind == "rope")
            ok = ok && Number(v, 1e-3f, 100, rope.mLength);
        else if (a == "--grid" && kind == "cloth") {
            // "8,6" means 8 columns and 6 rows. Without a comma the chain stops before the substr
            // calls, which would otherwise work from npos.
            const std::size_t comma = v.find(',');
            ok = ok && comma != std::string::npos && Whole(v.substr(0, comma), 2, 64, cloth.mColumns) &&
                 Whole(v.substr(comma + 1), 2, 64, cloth.mRows);
        } else if (a == "--cell" && kind == "cloth")
            ok = ok && Number(v, 1e-3f, 100, cloth.mCell);
        else if (a == "--radius")
            ok = ok && Number(v, 0, 100, radius);
        else if (a == "--drag")
            ok = ok && Number(v, 0, 100, drag);
        else if (a == "--iter")
            ok = ok && Whole(v, 1, 64, iter);
        else if (a.size() > 1 && a[0] == '-' && a != "-")
            return UsageError("unknown option '%s' for %s", a.c_str(), kind.c_str());
        else {
            // A lone "-" is not treated as an option and ends up here as the output name.
            files.push_back(a);
            continue;
        }
        if (!ok) return UsageError("bad value for %s", a.c_str());
        // Steps over the value just used; the loop's own step then moves past it to the next
        // argument.
        ++i;
    }
    if (files.size() != 1) return UsageError("%s takes one OUTPUT", kind.c_str());
    phycook::TCPSLayout layout = kind == "rope" ? phycook::MakeRope(rope) : phycook::MakeCloth(cloth);
    // MakeRope and MakeCloth leave these three fields at their defaults, so the shared options are
    // applied to either kind afterwards.
    layout.mRadius = radius;
    layout.mAirDrag = drag;
    layout.mCRIter = iter;
    if (!StartEngine()) return kExitFailure;
    std::string error, doc;
    res::EditRes edit;
    // The document is only serialized when WriteCPS succeeds, so error holds the reason from
    // whichever step failed.
    if (!phycook::WriteCPS(layout, edit, error) || !BinaryDocument(edit, true, res::eCompressionNone, doc, error)) {
        Error("%s: %s", kind.c_str(), error.c_str());
        return kExitFailure;
    }
    return WriteWholeFile(files[0], doc.data(), doc.size()) ? kExitOk : kExitFailure;
}

} // namespace qor::tools
