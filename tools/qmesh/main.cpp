// qmesh: writes the game's procedural meshes as geometry resource documents.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <cmath>
#include <string>
#include <vector>

#include "Body.h"
#include "BundleDesc.h"
#include "Mesh.h"
#include "MeshDoc.h"
#include "ToolIO.h"

using namespace qor;
using namespace qor::tools;

namespace {

// The limits quoted here are repeated by hand from the checks in the option loop and in the size
// parser, so a changed limit has to be changed in both places.
const char kHelp[] = "Usage: qmesh SHAPE [OPTIONS] OUTPUT\n"
                     "\n"
                     "Writes a procedural mesh as a geometry resource document (binary form)\n"
                     "to OUTPUT ('-' is standard output), with its bounding box and sphere.\n"
                     "Vertices hold position, normal and texture coordinates; y is up.\n"
                     "\n"
                     "Shapes (subset names in brackets):\n"
                     "  box       [--size X,Y,Z]                   a box centred on the origin (box)\n"
                     "  plane     [--size X,Z] [--segments N]      a plane in y = 0 (plane)\n"
                     "  cylinder  [--radius R] [--height H] [--segments N]\n"
                     "                                             a closed cylinder on y = 0 (cylinder)\n"
                     "  rink      the ice rink, 114.46 x 44 m along x (ice, boards, lines_red, lines_blue)\n"
                     "  goal      a goal frame, opening toward +x (goal_frame, goal_net)\n"
                     "  arena     the arena around the rink, in its frame (glass, panels,\n"
                     "            stands, crowd, roof, lights)\n"
                     "  strip     a 2 m strip skinned on two bones, root and tip (strip)\n"
                     "  skater    --rig DESCRIPTION                a figure skinned on the rig of a\n"
                     "                                             character description (skater)\n"
                     "            [--body BODY] [--lod N]          ... dressed as the body description\n"
                     "                                             BODY says, at level of detail N\n"
                     "                                             (0 the finest to 3; subsets are\n"
                     "                                             BODY's; see below)\n"
                     "\n"
                     "Options:\n"
                     "  -c NONE|ZLIB   compression of the document (default NONE)\n"
                     "  -h, --help     show this text\n"
                     "\n"
                     "Sizes are metres, each above 0 and at most 1000; segments 1 to 64 for\n"
                     "a plane, 3 to 256 for a cylinder. Exit status: 0 success, 1 failure, 2 a\n"
                     "command line that was not understood.\n"
                     "\n"
                     "A body description is one statement a line ('#' comment lines):\n"
                     "  texture W H                        the pixel size uv rectangles are given in\n"
                     "  limb SUBSET BONE END R0 R1 [OPT]   a rounded tapered limb from BONE's joint to\n"
                     "                                     a bone's joint or a point X,Y,Z from BONE\n"
                     "  ball SUBSET BONE X,Y,Z RX,RY,RZ [OPT]   an ellipsoid carried by BONE\n"
                     "  box  SUBSET BONE X0,Y0,Z0 X1,Y1,Z1 [OPT]  a box carried by BONE\n"
                     "Options: uv=U0,V0,U1,V1 (u around from the front, v from start to end),\n"
                     "depth=D (section depth against width), lod=N (last level drawn, 0 to 3),\n"
                     "at=X,Y,Z (a limb's start from BONE's joint: a thing held, which does\n"
                     "not bend with BONE's parent).\n"
                     "A damaged description is reported as FILE:LINE: error: REASON, exit 1,\n"
                     "and nothing is written.\n";

// "a,b,c" into exactly `n` sizes, each in (0, 1000].
bool Sizes(const std::string& text, std::size_t n, float* out)
{
    // Start of the current part within the text.
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t comma = text.find(',', start);
        // A comma must follow each part but the last. With three sizes wanted, "1,2" fails at the
        // second part for want of a comma, and "1,2,3,4" fails at the third for having one.
        if ((comma == std::string::npos) != (i + 1 == n)) return false;
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        const float v = strtof(part.c_str(), &end);
        // Text left after the number fails, as does an empty part. The test is written as not
        // above zero so that NaN fails too, and infinity falls to the upper limit. Sizes already
        // parsed stay in the output on failure, so callers must not use it then.
        if (part.empty() || *end || !(v > 0.0f) || v > 1000.0f) return false;
        out[i] = v;
        // After the last part there is no comma and this wraps to 0, which is harmless because the
        // loop ends there.
        start = comma + 1;
    }
    return true;
}

// A whole decimal number within lo and hi, both included. The output is written only on success.
bool Count(const std::string& text, unsigned lo, unsigned hi, unsigned& out)
{
    char* end = nullptr;
    // Base 10 is fixed, so "010" is ten and not octal. A number too large for the type comes back
    // as its maximum, which the upper limit then refuses.
    const unsigned long v = strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end || v < lo || v > hi) return false;
    out = static_cast<unsigned>(v);
    return true;
}

// The skater's bone palette is the rig of its character description, so
// the mesh and the animation can never disagree on bones; a body
// description dresses it, else it is the rig's plain stick figure.
bool MakeSkaterFromFile(const std::string& path, const std::string& bodyPath, unsigned lod, TMesh& mesh)
{
    // Each failure below prints its own message before returning false, so the caller only has to
    // set the exit status.
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, bytes, std::size_t(1) << 26)) return false;
    TBundleDesc desc;
    TDescError descError;
    if (!ReadBundleDesc(std::string(bytes.begin(), bytes.end()), desc, descError)) {
        if (descError.mLine)
            Error("%s:%u: %s", path.c_str(), descError.mLine, descError.mReason.c_str());
        else
            Error("%s: %s", path.c_str(), descError.mReason.c_str());
        return false;
    }
    std::vector<TRigBone> rig;
    // The bones are copied in order with none left out, so the parent numbers still point at the
    // right entries.
    for (const TBoneDesc& b : desc.mBones) rig.push_back({b.mName, b.mParent, {b.mPos.x, b.mPos.y, b.mPos.z}});
    // An empty string after building means success; both builders report through it.
    std::string error;
    if (bodyPath.empty()) {
        mesh = MakeSkater(rig, error);
    } else {
        std::vector<unsigned char> text;
        if (!ReadWholeFile(bodyPath, text, std::size_t(1) << 24)) return false;
        TBody body;
        TBodyError bodyError;
        // The body is read against the rig that was just built, so the character description has
        // to be loaded first.
        if (!ReadBody(std::string(text.begin(), text.end()), rig, body, bodyError)) {
            // The compiler's form, so that editors jump to the line.
            if (bodyError.mLine)
                fprintf(stderr, "%s:%u: error: %s\n", bodyPath.c_str(), bodyError.mLine, bodyError.mReason.c_str());
            else
                fprintf(stderr, "%s: error: %s\n", bodyPath.c_str(), bodyError.mReason.c_str());
            return false;
        }
        mesh = MakeFigure(rig, body, lod, error);
        // Handled here and not by the shared check below, because the message has to name the body
        // description and not the rig's file.
        if (!error.empty()) {
            fprintf(stderr, "%s: error: %s\n", bodyPath.c_str(), error.c_str());
            return false;
        }
    }
    // Only the plain stick figure can get here with an error, as a dressed figure has already
    // returned.
    if (!error.empty()) {
        Error("%s: %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

} // namespace

// Parses the command line, builds the mesh, then turns it into a document and writes it. Mistakes
// in the command line return through the usage error, while failures after that return the failure
// status.
int main(int argc, char** argv)
{
    SetToolName("qmesh");
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for among all the arguments before anything else is judged, so it works
    // beside an otherwise faulty command line, and even where an option's value would stand.
    for (const std::string& a : args)
        if (a == "-h" || a == "--help") {
            fputs(kHelp, stdout);
            return kExitOk;
        }
    if (args.empty()) return UsageError("no shape given");
    const std::string shape = args[0];

    // Sizes start at 1, so a box without options is a unit cube.
    float size[3] = {1, 1, 1};
    bool sizeGiven = false;
    float radius = 0.5f, height = 1.0f;
    // Zero means not given. The smallest counts accepted are 1 for a plane and 3 for a cylinder,
    // so no real choice collides with it, and the defaults of 1 and 24 are filled in when the mesh
    // is built.
    unsigned segments = 0;
    res::ECompressionType compression = res::eCompressionNone;
    std::vector<std::string> files;
    std::string rigPath, bodyPath;
    unsigned lod = 0;
    // Needed beside the level itself because 0 is a valid level and could not be told from the
    // default.
    bool lodGiven = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // The next argument is fetched in advance for each option. One that uses it moves the
        // index on by one more, or its value would be taken for an output name.
        const std::string v = hasValue ? args[i + 1] : std::string();
        if (a == "--size") {
            // A box takes three numbers and a plane two. For a plane the second number is the z
            // size and lands in size[1], which is where the builder call reads it.
            const std::size_t n = shape == "box" ? 3 : 2;
            if (shape != "box" && shape != "plane") return UsageError("--size is for box and plane");
            if (!hasValue || !Sizes(v, n, size))
                return UsageError("--size needs %s, each above 0 and at most 1000", n == 3 ? "X,Y,Z" : "X,Z");
            sizeGiven = true;
            ++i;
        } else if (a == "--radius" || a == "--height") {
            if (shape != "cylinder") return UsageError("%s is for cylinder", a.c_str());
            float value = 0;
            // Asking for one part makes any comma an error, so "1,2" is refused as a radius.
            if (!hasValue || !Sizes(v, 1, &value))
                return UsageError("%s needs a size above 0 and at most 1000", a.c_str());
            (a == "--radius" ? radius : height) = value;
            ++i;
        } else if (a == "--segments") {
            if (shape != "cylinder" && shape != "plane") return UsageError("--segments is for plane and cylinder");
            // The limits depend on the shape, which is known by now because it is the first
            // argument.
            if (!hasValue || !Count(v, shape == "plane" ? 1 : 3, shape == "plane" ? 64 : 256, segments))
                return UsageError("bad segment count '%s'", v.c_str());
            ++i;
        } else if (a == "--rig") {
            if (shape != "skater") return UsageError("--rig is for skater");
            if (!hasValue) return UsageError("--rig needs a character description");
            rigPath = v;
            ++i;
        } else if (a == "--body") {
            if (shape != "skater") return UsageError("--body is for skater");
            if (!hasValue) return UsageError("--body needs a body description");
            bodyPath = v;
            ++i;
        } else if (a == "--lod") {
            if (shape != "skater") return UsageError("--lod is for skater");
            if (!hasValue || !Count(v, 0, kBodyMaxLod, lod)) return UsageError("--lod needs a level 0 to 3");
            lodGiven = true;
            ++i;
        } else if (a == "-c" || a == "--compression") {
            if (!hasValue) return UsageError("%s needs NONE or ZLIB", a.c_str());
            // The names are compared without regard to case, so "zlib" works as well.
            if (strcasecmp(v.c_str(), "NONE") == 0)
                compression = res::eCompressionNone;
            else if (strcasecmp(v.c_str(), "ZLIB") == 0)
                compression = res::eCompressionZlib;
            else
                return UsageError("unknown compression '%s' (NONE or ZLIB)", v.c_str());
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("unknown option '%s'", a.c_str());
        } else {
            // A lone "-" also arrives here, as the test above wants more than one character, and
            // so can name standard output. The count is checked after the loop.
            files.push_back(a);
        }
    }

    // Stays empty for the skater, whose mesh needs the description files and is made further down.
    // Any other unknown name is refused at the end of the chain.
    TMesh mesh;
    if (shape == "box")
        mesh = MakeBox(size[0], size[1], size[2]);
    else if (shape == "plane")
        mesh = MakePlane(sizeGiven ? size[0] : 1, sizeGiven ? size[1] : 1, segments ? segments : 1);
    else if (shape == "cylinder")
        mesh = MakeCylinder(radius, height, segments ? segments : 24);
    else if (shape == "rink")
        mesh = MakeRink();
    else if (shape == "goal")
        mesh = MakeGoal();
    else if (shape == "arena")
        mesh = MakeArena();
    else if (shape == "strip")
        mesh = MakeStrip();
    else if (shape != "skater")
        return UsageError("unknown shape '%s'", shape.c_str());
    // Checks between options wait until the loop is done, so the options may come in any order.
    if (shape == "skater" && rigPath.empty()) return UsageError("skater needs --rig DESCRIPTION");
    if (lodGiven && bodyPath.empty()) return UsageError("--lod needs --body");
    if (files.size() != 1) return UsageError("%s takes one OUTPUT", shape.c_str());
    // Comes after the last usage check, so a mistyped command line never starts the engine, and
    // before the character description is read and the document is built.
    if (!StartEngine()) return kExitFailure;
    // Without a body description this gives the stick figure; with one and no level asked for,
    // level 0, the finest.
    if (shape == "skater" && !MakeSkaterFromFile(rigPath, bodyPath, lod, mesh)) return kExitFailure;

    // The whole document is made in memory first, so a mesh that is refused leaves the output
    // untouched.
    std::string doc, error;
    if (!WriteMeshDoc(mesh, compression, doc, error)) {
        Error("%s: %s", shape.c_str(), error.c_str());
        return kExitFailure;
    }
    return WriteWholeFile(files[0], doc.data(), doc.size()) ? kExitOk : kExitFailure;
}
