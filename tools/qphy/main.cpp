// qphy: cooks triangle meshes into physics mesh resources.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "PhyCook.h"
#include "ToolIO.h"
#include "ToolRes.h"

using namespace qor;
using namespace qor::tools;

namespace qor::tools {
// Defined in another source file of the tool. main prints kCpsHelp after its own help and hands
// RunCps the whole argument list, with "cps" still at index 0.
extern const char kCpsHelp[];
int RunCps(const std::vector<std::string>& args);
} // namespace qor::tools

namespace {

// The limits named here are repeated as the ranges passed to Numbers in main, so change both
// together. The cell limit also keeps a grid within what Cook accepts: at two triangles a cell,
// 180 by 180 cells make 64,800 faces, below the 65,535 it allows.
const char kHelp[] = "Usage: qphy mesh SHAPE [OPTIONS] OUTPUT\n"
                     "\n"
                     "Writes a triangle mesh as a physics resource document (binary form)\n"
                     "holding \"phyMesh_Descriptor\": face planes and neighbours, edge and vertex\n"
                     "codes, bounds, and for a closed mesh its volume, centre of mass and\n"
                     "unit-density inertia, for a convex one its face depths and radii.\n"
                     "OUTPUT '-' is standard output. z is up.\n"
                     "\n"
                     "Shapes:\n"
                     "  box    [--size X,Y,Z]                    a box centred on the origin\n"
                     "  grid   [--cells NX,NY] [--cell S]        a flat grid from the origin\n"
                     "  ramp   [--cells NX,NY] [--cell S] [--slope K]\n"
                     "                                           a grid flat over its first half,\n"
                     "                                           then rising K per metre along y\n"
                     "  hull   [--points N] [--radius R]         the hull of N points on a sphere\n"
                     "\n"
                     "Options:\n"
                     "  --material NAME  every face on this material (default: none)\n"
                     "  -h, --help       show this text\n"
                     "\n"
                     "Sizes are metres, above 0 and at most 1000; cells 1 to 180 each way;\n"
                     "points 4 to 256. Exit status: 0 success, 1 failure, 2 a command line\n"
                     "that was not understood.\n";

// Reads exactly n comma-separated numbers, each from lo to hi inclusive. On failure, out may
// already hold the values read before the bad one, so a caller must not go on with it.
bool Numbers(const std::string& text, std::size_t n, float lo, float hi, float* out)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t comma = text.find(',', start);
        // A missing comma must coincide with the last number. With n = 3, "1,2" fails at the
        // second number, which has no comma after it, and "1,2,3,4" fails at the third, which
        // still has one.
        if ((comma == std::string::npos) != (i + 1 == n)) return false;
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        const float v = strtof(part.c_str(), &end);
        // The comparisons are negated so that NaN, which compares false with everything, is
        // refused. *end catches trailing characters as in "2m"; an empty part needs its own test
        // because strtof then stops at the terminator and *end is zero.
        if (part.empty() || *end || !(v >= lo) || !(v <= hi)) return false;
        out[i] = v;
        start = comma + 1;
    }
    return true;
}

// The cast to int is defined only for values that fit, so callers run Numbers with a small range
// first and rely on && to skip this when that fails.
bool Whole(float v) { return v == static_cast<float>(static_cast<int>(v)); }

} // namespace

int main(int argc, char** argv)
{
    SetToolName("qphy");
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help wins wherever it stands in the line, ahead of any complaint about the other arguments.
    for (const std::string& a : args)
        if (a == "-h" || a == "--help") {
            fputs(kHelp, stdout);
            fputs(kCpsHelp, stdout);
            return kExitOk;
        }
    if (!args.empty() && args[0] == "cps") return RunCps(args);
    if (args.empty() || args[0] != "mesh") return UsageError("the command is 'mesh' or 'cps'");
    if (args.size() < 2) return UsageError("no shape given");
    const std::string shape = args[1];
    // Defaults for options that are not given. Counts are kept as floats because Numbers writes
    // floats; Whole has vetted them before they are converted to unsigned below.
    float size[3] = {1, 1, 1}, cells[2] = {10, 10}, cell = 1, slope = 0.25f, points = 32, radius = 1;
    std::string material;
    std::vector<std::string> files;
    // Each option takes the argument after it as its value, and files and options may be mixed. An
    // option that belongs to another shape matches no branch of its own and ends as unknown:
    // "--slope" is refused for a box.
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        const std::string v = hasValue ? args[i + 1] : std::string();
        // Starting from hasValue makes an option at the very end of the line fail as a bad value.
        bool ok = hasValue;
        if (a == "--size" && shape == "box")
            ok = ok && Numbers(v, 3, 1e-3f, 1000, size);
        else if (a == "--cells" && (shape == "grid" || shape == "ramp"))
            ok = ok && Numbers(v, 2, 1, 180, cells) && Whole(cells[0]) && Whole(cells[1]);
        else if (a == "--cell" && (shape == "grid" || shape == "ramp"))
            ok = ok && Numbers(v, 1, 1e-3f, 1000, &cell);
        else if (a == "--slope" && shape == "ramp")
            ok = ok && Numbers(v, 1, -10, 10, &slope);
        else if (a == "--points" && shape == "hull")
            ok = ok && Numbers(v, 1, 4, 256, &points) && Whole(points);
        else if (a == "--radius" && shape == "hull")
            ok = ok && Numbers(v, 1, 1e-3f, 1000, &radius);
        else if (a == "--material")
            ok = ok && !v.empty();
        else if (a.size() > 1 && a[0] == '-' && a != "-")
            return UsageError("unknown option '%s' for %s", a.c_str(), shape.c_str());
        else {
            // A lone "-" also lands here, as the name for standard output.
            files.push_back(a);
            continue;
        }
        if (!ok) return UsageError("bad value for %s", a.c_str());
        if (a == "--material") material = v;
        // Steps over the value, so one that starts with '-', as in "--slope -2", is not read as an
        // option.
        ++i;
    }
    phycook::TTriangleList list;
    // MakeBox takes half sizes: "--size 2,2,4" becomes {1, 1, 2}.
    if (shape == "box")
        list = phycook::MakeBox({size[0] / 2, size[1] / 2, size[2] / 2});
    else if (shape == "grid")
        list = phycook::MakeGrid(unsigned(cells[0]), unsigned(cells[1]), cell);
    else if (shape == "ramp")
        list = phycook::MakeRamp(unsigned(cells[0]), unsigned(cells[1]), cell, slope);
    else if (shape == "hull")
        list = phycook::MakeHull(phycook::SpherePoints(unsigned(points), radius));
    else
        return UsageError("unknown shape '%s'", shape.c_str());
    if (files.size() != 1) return UsageError("%s takes one OUTPUT", shape.c_str());
    // One palette entry, and index 0 for each triangle; the index list must be as long as the
    // triangle list.
    if (!material.empty()) {
        list.mPalette.push_back(material);
        list.mFaceMtl.assign(list.mTriangles.size(), 0);
    }
    // The command line is fully checked by now, so a usage error ends the run without starting the
    // engine.
    if (!StartEngine()) return kExitFailure;

    phycook::TCooked cooked;
    std::string error, doc;
    res::EditRes edit;
    // Each step needs the result of the one before, and || stops at the first failure with its
    // reason in error. OUTPUT is not touched until the whole document is in memory.
    if (!phycook::Cook(list, phycook::TCookOptions{}, cooked, error) ||
        !phycook::WriteDescriptor(list, cooked, edit, error) ||
        !BinaryDocument(edit, true, res::eCompressionNone, doc, error)) {
        Error("%s: %s", shape.c_str(), error.c_str());
        return kExitFailure;
    }
    return WriteWholeFile(files[0], doc.data(), doc.size()) ? kExitOk : kExitFailure;
}
