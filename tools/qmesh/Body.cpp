/*
 * Reads a text description of a figure made of limbs, balls and boxes, and builds a skinned mesh
 * from it at a chosen level of detail. ReadBody checks each statement against the rig and stores
 * it as a part holding bone indices. MakeFigure finds the joints' model positions, checks the
 * parts again, groups them by subset and passes them to CFigureBuilder, which appends vertices,
 * weights and triangles. Because parts refer to bones by index, MakeFigure needs the same rig, in
 * the same order, that ReadBody was given.
 */
#include "Body.h"
#include "Vec3.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace qor::tools {

namespace {

using namespace vec;
// Offsets and sizes are metres about a figure: anything farther is a typo.
constexpr float kMaxOffset = 10.0f, kMaxRadius = 2.0f, kMaxDepth = 4.0f;
constexpr float kMaxTextureEdge = 65536.0f;
constexpr std::size_t kMaxSubsetName = 31;

// One finite number, the whole word.
bool Number(const std::string& word, float& out)
{
    // Without this test an empty word would pass as 0, because strtof would stop at once on the
    // terminating NUL.
    if (word.empty()) return false;
    char* end = nullptr;
    const float v = std::strtof(word.c_str(), &end);
    // Trailing characters, as in "1.5x", leave `end` short of the NUL. strtof also reads "inf" and
    // "nan", which the second test refuses.
    if (*end || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Exactly `n` numbers separated by commas.
bool Numbers(const std::string& word, std::size_t n, float* out)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t comma = word.find(',', start);
        // A comma must be missing at the last number and only there. For n = 3, "1,2" fails at its
        // second number and "1,2,3,4" at its third.
        if ((comma == std::string::npos) != (i + 1 == n)) return false;
        if (!Number(word.substr(start, comma == std::string::npos ? std::string::npos : comma - start), out[i]))
            return false;
        // After the last number `comma` is npos and the sum wraps to 0, which does no harm because
        // the loop ends there.
        start = comma + 1;
    }
    return true;
}

// The limit holds for each axis, not for the distance. `out` is already filled when the limit
// refuses it, so callers must drop the part on false.
bool Offset(const std::string& word, V3& out)
{
    if (!Numbers(word, 3, out.data())) return false;
    return std::all_of(out.begin(), out.end(), [](float v) { return std::fabs(v) <= kMaxOffset; });
}

bool SubsetName(const std::string& word)
{
    if (word.empty() || word.size() > kMaxSubsetName) return false;
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// Upper and lower case are treated alike, and the first match wins if two names differ only in
// case. Returns -1 when there is none.
int FindBone(const std::vector<TRigBone>& rig, const std::string& name)
{
    for (std::size_t i = 0; i < rig.size(); ++i)
        if (strcasecmp(rig[i].mName.c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

// Splits at spaces and tabs, and at '\r' too, so files with Windows line ends give the same words.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Reads one statement's options (the words from `first`); false with a reason.
bool ReadOptions(const std::vector<std::string>& words, std::size_t first, const float texture[2], TBodyPart& part,
                 std::string& reason)
{
    // One flag each for uv, depth, lod and at, indexed by `which`.
    bool seen[4] = {};
    for (std::size_t i = first; i < words.size(); ++i) {
        const std::string& w = words[i];
        const std::size_t eq = w.find('=');
        const std::string key = eq == std::string::npos ? w : w.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : w.substr(eq + 1);
        // Stays -1 for an unknown key, and also for "at" on a ball or a box, so both end in the
        // "unknown option" refusal below.
        int which = -1;
        if (key == "uv") {
            which = 0;
            float uv[4];
            if (!Numbers(value, 4, uv) || std::any_of(uv, uv + 4, [](float v) { return v < 0; }) ||
                uv[0] > texture[0] || uv[2] > texture[0] || uv[1] > texture[1] || uv[3] > texture[1]) {
                reason = "uv needs U0,V0,U1,V1 within the texture";
                return false;
            }
            // Texels become fractions of the texture here: on a 256 x 128 texture, uv=64,32,128,64
            // is stored as 0.25, 0.25, 0.5, 0.5. The corners are not sorted, so U0 above U1
            // mirrors the picture on a limb or ball.
            part.mUV = {uv[0] / texture[0], uv[1] / texture[1], uv[2] / texture[0], uv[3] / texture[1]};
        } else if (key == "depth") {
            which = 1;
            if (!Number(value, part.mDepth) || !(part.mDepth > 0) || part.mDepth > kMaxDepth) {
                reason = "depth needs a number above 0 and at most 4";
                return false;
            }
        } else if (key == "lod") {
            which = 2;
            if (value.size() != 1 || value[0] < '0' || value[0] > char('0' + kBodyMaxLod)) {
                reason = "lod needs a level 0 to 3";
                return false;
            }
            // The last level that still draws the piece: lod=2 keeps it at levels 0, 1 and 2 and
            // drops it at 3.
            part.mLastLod = static_cast<unsigned>(value[0] - '0');
        } else if (key == "at" && part.mKind == TBodyPart::eLimb) {
            which = 3;
            if (!Offset(value, part.mStart)) {
                reason = "at needs X,Y,Z, each at most 10 from the joint";
                return false;
            }
            // Remembered apart from the offset itself, because AddLimb stops blending a moved limb
            // into its parent bone.
            part.mMoved = true;
        }
        if (which < 0 || eq == std::string::npos) {
            reason = "unknown option '" + w + "'";
            return false;
        }
        if (seen[which]) {
            reason = "option '" + key + "' given twice";
            return false;
        }
        seen[which] = true;
    }
    return true;
}

bool Radius(const std::string& word, float& out) { return Number(word, out) && out > 0 && out <= kMaxRadius; }

// The tessellation of each level of detail: sides around a limb or ball,
// rings along a limb's straight part, rings over each rounded end.
struct TDetail {
    std::uint32_t mSides, mBodyRings, mCapRings;
};
// Indexed by level, finest first. A limb at level 0 has 5 + 3 + 5 = 13 rings of 17 vertices, 221
// in all; at level 3 it has 4 rings of 7, or 28.
constexpr TDetail kDetail[kBodyMaxLod + 1] = {{16, 4, 4}, {12, 3, 3}, {8, 2, 2}, {6, 1, 1}};

// Appends pieces to a mesh it does not own. Mesh, rig and positions are held by reference and must
// outlive the builder, and `model` must have one position per bone in the rig's order. The level
// is used as an index without a check, so it has to be tested before construction.
class CFigureBuilder {
public:
    CFigureBuilder(TMesh& mesh, const std::vector<TRigBone>& rig, const std::vector<V3>& model, unsigned lod)
        : mMesh(mesh), mRig(rig), mModel(model), mDetail(kDetail[lod])
    {}

    // Adds `part`; false when the mesh would outgrow 16-bit indices.
    bool AddPart(const TBodyPart& part)
    {
        // Marks where this piece begins, so that the single-bone weights below touch only its own
        // vertices. Limbs are left out because AddLimb blends weights itself.
        const std::size_t first = mMesh.mVertices.size();
        const V3& joint = mModel[part.mBone];
        if (part.mKind == TBodyPart::eBox) {
            AddBoxPart(part, joint);
        } else if (part.mKind == TBodyPart::eBall) {
            AddBall(part, joint);
        } else {
            AddLimb(part, joint);
        }
        // AddLimb and AddBall stop early past this limit without adding triangles, and this test
        // turns that into a failure. The mesh is then incomplete and MakeFigure discards it.
        if (mMesh.mVertices.size() > kMaxMeshVertices) return false;
        if (part.mKind != TBodyPart::eLimb)
            for (std::size_t v = first; v < mMesh.mVertices.size(); ++v) Carry(mMesh.mVertices[v], part.mBone);
        return true;
    }

private:
    static void Carry(TMeshVertex& v, std::size_t bone)
    {
        v.mBones = {static_cast<std::uint8_t>(bone), 0, 0, 0};
        v.mWeights = {1, 0, 0, 0};
    }

    void AddBoxPart(const TBodyPart& part, const V3& joint)
    {
        const std::size_t first = mMesh.mVertices.size();
        // The corners may be given in either order, so they are sorted on each axis: 0.1 and -0.1
        // become lo -0.1 and hi 0.1.
        const V3 lo{std::min(part.mA[0], part.mB[0]), std::min(part.mA[1], part.mB[1]),
                    std::min(part.mA[2], part.mB[2])};
        const V3 hi{std::max(part.mA[0], part.mB[0]), std::max(part.mA[1], part.mB[1]),
                    std::max(part.mA[2], part.mB[2])};
        mMesh.AddBox(Add(joint, lo), Add(joint, hi));
        // A box is one colour: the middle of its rectangle.
        for (std::size_t v = first; v < mMesh.mVertices.size(); ++v)
            mMesh.mVertices[v].mUV = {(part.mUV[0] + part.mUV[2]) / 2, (part.mUV[1] + part.mUV[3]) / 2};
    }

    // Rows of (sides + 1) vertices, the last column repeating the first for
    // the texture's seam; a row at a pole gives one triangle per side.
    void Stitch(std::uint32_t firstVertex, std::uint32_t rows, const std::vector<bool>& pole)
    {
        const std::uint32_t n = mDetail.mSides + 1;
        for (std::uint32_t r = 0; r + 1 < rows; ++r)
            for (std::uint32_t s = 0; s < mDetail.mSides; ++s) {
                // The corners of one quad: a and b on row r, d and c above them on the next. With
                // 6 sides, n is 7, so row 1, side 2 from vertex 0 gives a = 9, b = 10, c = 17, d =
                // 16. On a pole row two corners coincide, and the triangle using both is left out.
                // The 16-bit casts rely on the callers having checked the vertex count.
                const auto a = static_cast<std::uint16_t>(firstVertex + r * n + s);
                const auto b = static_cast<std::uint16_t>(a + 1);
                const auto c = static_cast<std::uint16_t>(a + n + 1);
                const auto d = static_cast<std::uint16_t>(a + n);
                // Counter-clockwise seen from outside: rows run along the
                // axis, sides turn counter-clockwise about it.
                if (!pole[r]) mMesh.mIndices.insert(mMesh.mIndices.end(), {a, b, c});
                if (!pole[r + 1]) mMesh.mIndices.insert(mMesh.mIndices.end(), {a, c, d});
            }
    }

    // A frame about `axis`: `front` the direction of the figure's front
    // (+Z, or +Y for a limb along Z) made square to the axis, `side` the third.
    static void Frame(const V3& axis, V3& front, V3& side)
    {
        // `axis` must have unit length. The switch at 0.9 keeps the wanted direction from running
        // nearly parallel to the axis, where the subtraction would leave almost nothing to
        // normalize. An axis of (0, 1, 0) gives front (0, 0, 1) and side (1, 0, 0).
        const V3 want = std::fabs(axis[2]) < 0.9f ? V3{0, 0, 1} : V3{0, 1, 0};
        front = Normalize(Sub(want, Mul(axis, Dot(want, axis))));
        side = Cross(axis, front);
    }

    // Builds a list of rings from the start's pole to the end's pole, turns each into a row of
    // vertices with position, normal, texture coordinates and weights, and stitches the rows
    // together. The limb must have a length above zero, since it is divided by; MakeFigure refuses
    // shorter ones beforehand.
    void AddLimb(const TBodyPart& part, const V3& joint)
    {
        const V3 a = Add(joint, part.mStart);
        // A written end point is measured from the joint, not from the moved start.
        const V3 b = part.mEndBone >= 0 ? mModel[static_cast<std::size_t>(part.mEndBone)] : Add(joint, part.mA);
        const float length = Length(Sub(b, a));
        const V3 axis = Normalize(Sub(b, a));
        V3 front, side;
        Frame(axis, front, side);
        // The hull of two spheres: each rounded end meets the straight part
        // where the cone is tangent to it, so the normals run on smoothly.
        const float slope = std::clamp((part.mR0 - part.mR1) / length, -0.95f, 0.95f);
        // The latitude where the cone touches both spheres. Radii 0.10 and 0.06 over a length of
        // 0.4 give a slope of 0.1 and about 0.1 radians, so the thicker start cap runs slightly
        // past its equator. The clamp keeps asin in its domain and the tangent circle off the
        // poles when the radii differ by about the length or more.
        const float tangent = std::asin(slope);
        struct TRing {
            float mLatitude; // of the sphere it lies on, from the equator towards the end
            bool mEnd;       // on the end's sphere rather than the start's
        };
        std::vector<TRing> rings;
        const std::uint32_t caps = mDetail.mCapRings, straight = mDetail.mBodyRings;
        for (std::uint32_t i = 0; i <= caps; ++i)
            rings.push_back({-kPi / 2 + (tangent + kPi / 2) * float(i) / float(caps), false});
        // Only holds the places of the inner rings, so that a ring's index tells its kind. With 4
        // cap and 4 straight steps, rings 0 to 4 are the start cap, 5 to 7 the straight part and 8
        // to 12 the end cap.
        for (std::uint32_t i = 1; i < straight; ++i) rings.push_back({tangent, false}); // placed below
        for (std::uint32_t i = 0; i <= caps; ++i)
            rings.push_back({tangent + (kPi / 2 - tangent) * float(i) / float(caps), true});
        // The distance from pole to pole, which spreads v evenly along the axis over caps and
        // straight part alike.
        const float total = length + part.mR0 + part.mR1;
        const std::size_t owner = part.mBone;
        // The start takes a share of the parent bone only if that parent has a parent itself, so a
        // limb hanging directly from a root bone stays wholly with its own bone there.
        const int parent = mRig[owner].mParent;
        // A limb that starts away from its joint is a thing held, not a body part.
        const bool startBlends = parent >= 0 && mRig[static_cast<std::size_t>(parent)].mParent >= 0 && !part.mMoved;
        const bool endBlends = part.mEndBone >= 0;
        // The length of the bending zone at each end. For length 0.4 and radii 0.10 and 0.06 it is
        // the smaller of 0.14 and 0.15. The 0.35 leaves at least 0.3 of the length between the
        // zones, so no vertex blends with both ends at once.
        const float blend = std::min(0.35f * length, 1.5f * std::max(part.mR0, part.mR1));
        const auto firstVertex = static_cast<std::uint32_t>(mMesh.mVertices.size());
        std::vector<bool> pole;
        for (std::size_t r = 0; r < rings.size(); ++r) {
            float lat = rings[r].mLatitude;
            V3 centre = rings[r].mEnd ? b : a;
            float radius = rings[r].mEnd ? part.mR1 : part.mR0;
            const bool isStraight = r > caps && r < caps + straight;
            if (isStraight) {
                // The straight part's inner rings, between the tangent circles.
                const float f = float(r - caps) / float(straight);
                // Centre and radius are interpolated and the latitude is kept at the tangent,
                // which puts each inner ring on the straight lines joining the two tangent
                // circles. With 4 steps the first inner ring lies at f = 0.25.
                centre = Add(a, Mul(Sub(b, a), f));
                radius = part.mR0 + (part.mR1 - part.mR0) * f;
                lat = tangent;
            }
            // Compared with a tolerance because the latitudes are computed in floats and may miss
            // a quarter turn by a rounding error.
            const bool atPole = std::fabs(std::fabs(lat) - kPi / 2) < 1e-5f;
            pole.push_back(atPole);
            for (std::uint32_t s = 0; s <= mDetail.mSides; ++s) {
                // The remainder brings the last column back to angle 0 exactly, so both sides of
                // the seam share one position and differ only in u.
                const float turn = 2 * kPi * float(s % mDetail.mSides) / float(mDetail.mSides);
                const float cl = std::cos(lat), sl = std::sin(lat);
                // The section's unit direction and its normal before the depth scale.
                const float fx = std::cos(turn) * cl, sx = std::sin(turn) * cl;
                V3 local{sx, fx * part.mDepth, sl};  // side, front, along
                // Depth stretches the front axis, so the normal is divided by it: a depth of 0.5
                // halves the reach forward and doubles the normal's front part before it is
                // normalized.
                V3 normal{sx, fx / part.mDepth, sl}; // the scaled surface's normal
                const float r0 = radius;
                const V3 offset =
                    Add(Add(Mul(side, local[0] * r0), Mul(front, local[1] * r0)), Mul(axis, local[2] * r0));
                TMeshVertex v;
                v.mPos = Add(centre, offset);
                v.mNormal = Normalize(Add(Add(Mul(side, normal[0]), Mul(front, normal[1])), Mul(axis, normal[2])));
                const float along = Dot(Sub(v.mPos, a), axis); // -R0 .. length + R1
                const float t = std::clamp((along + part.mR0) / total, 0.0f, 1.0f);
                const float u = atPole ? (float(s) + 0.5f) / float(mDetail.mSides) : float(s) / float(mDetail.mSides);
                v.mUV = {part.mUV[0] + (part.mUV[2] - part.mUV[0]) * u, part.mUV[1] + (part.mUV[3] - part.mUV[1]) * t};
                // Skinning: half and half at each bending joint, the limb's
                // own bone alone along its middle.
                const float wEnd = endBlends ? 0.5f * Smooth((along - (length - blend)) / blend) : 0.0f;
                // With a zone of 0.14, a vertex 0.07 along the limb gets Smooth(0.5) / 2 = 0.25
                // from the parent and keeps 0.75 for its own bone. At the joint itself, and beyond
                // it into the cap, the share is 0.5. The three weights add up to 1.
                const float wStart = startBlends ? 0.5f * Smooth((blend - along) / blend) : 0.0f;
                v.mBones = {static_cast<std::uint8_t>(owner), 0, 0, 0};
                v.mWeights = {1.0f - wEnd - wStart, 0, 0, 0};
                // The next free influence, so the used ones stay packed right after the owner
                // whichever end blends.
                int slot = 1;
                if (wEnd > 0) {
                    v.mBones[slot] = static_cast<std::uint8_t>(part.mEndBone);
                    v.mWeights[slot++] = wEnd;
                }
                if (wStart > 0) {
                    v.mBones[slot] = static_cast<std::uint8_t>(parent);
                    v.mWeights[slot] = wStart;
                }
                mMesh.mVertices.push_back(v);
            }
            // Leaves before Stitch, whose 16-bit indices could not reach these vertices; AddPart
            // then reports the failure.
            if (mMesh.mVertices.size() > kMaxMeshVertices) return;
        }
        Stitch(firstVertex, static_cast<std::uint32_t>(rings.size()), pole);
    }

    void AddBall(const TBodyPart& part, const V3& joint)
    {
        const V3 centre = Add(joint, part.mA);
        const V3& radii = part.mB;
        // An odd number of rows puts the middle one on the equator: level 0 has 11 rows, and row 5
        // lies at latitude 0.
        const std::uint32_t rows = 2 * (mDetail.mCapRings + 1) + 1;
        const auto firstVertex = static_cast<std::uint32_t>(mMesh.mVertices.size());
        std::vector<bool> pole;
        for (std::uint32_t r = 0; r < rows; ++r) {
            // From the bottom pole to the top one.
            const float lat = -kPi / 2 + kPi * float(r) / float(rows - 1);
            pole.push_back(r == 0 || r + 1 == rows);
            for (std::uint32_t s = 0; s <= mDetail.mSides; ++s) {
                const float turn = 2 * kPi * float(s % mDetail.mSides) / float(mDetail.mSides);
                // Around +y from the front (+z), towards the figure's left (+x).
                const V3 dir{std::sin(turn) * std::cos(lat), std::sin(lat), std::cos(turn) * std::cos(lat)};
                const V3 scaled{radii[0] * dir[0], radii[1] * dir[1], radii[2] * part.mDepth * dir[2]};
                TMeshVertex v;
                v.mPos = Add(centre, scaled);
                // The normal of an ellipsoid divides the direction by each radius where the
                // position multiplies by it, so all radii and the depth must be above zero.
                v.mNormal = Normalize({dir[0] / radii[0], dir[1] / radii[1], dir[2] / (radii[2] * part.mDepth)});
                const float u =
                    pole.back() ? (float(s) + 0.5f) / float(mDetail.mSides) : float(s) / float(mDetail.mSides);
                const float t = 1.0f - float(r) / float(rows - 1); // v0 at the top
                v.mUV = {part.mUV[0] + (part.mUV[2] - part.mUV[0]) * u, part.mUV[1] + (part.mUV[3] - part.mUV[1]) * t};
                mMesh.mVertices.push_back(v);
            }
            if (mMesh.mVertices.size() > kMaxMeshVertices) return;
        }
        // Rows run up +y and sides turn from +z towards +x, counter-clockwise about it.
        Stitch(firstVertex, rows, pole);
    }

    // Clamps to 0 and 1 outside the zone and levels off at both ends, so the weights start and
    // stop changing without a visible crease.
    static float Smooth(float x)
    {
        x = std::clamp(x, 0.0f, 1.0f);
        return x * x * (3 - 2 * x);
    }

    TMesh& mMesh;
    const std::vector<TRigBone>& mRig;
    // Joint positions in model space, in the same order as mRig.
    const std::vector<V3>& mModel;
    TDetail mDetail;
};

} // namespace

// Takes one statement a line, in the order texture, then pieces, and stops at the first fault.
// Each piece is built in a local part and added only when its fixed words and options have all
// passed, and the order of the pieces in the text is kept.
bool ReadBody(const std::string& text, const std::vector<TRigBone>& rig, TBody& out, TBodyError& error)
{
    out = TBody();
    error = TBodyError();
    // Until a texture statement says otherwise the texture counts as 1 x 1, so uv values are then
    // plain fractions from 0 to 1.
    float texture[2] = {1, 1};
    bool textureSeen = false;
    std::istringstream in(text);
    std::string line;
    unsigned lineNo = 0;
    // Empties `out` as well as recording the reason, so a failed read never hands over the pieces
    // accepted so far. It returns false so that a check can end with it directly.
    auto fail = [&](const std::string& reason) {
        error.mLine = lineNo;
        error.mReason = reason;
        out = TBody();
        return false;
    };
    auto bone = [&](const std::string& name, std::size_t& index) {
        const int found = FindBone(rig, name);
        if (found < 0) return false;
        index = static_cast<std::size_t>(found);
        return true;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // Number would take a NUL inside a word for the word's end and so accept whatever followed
        // it; names compared as C strings would be cut short in the same way.
        if (line.find('\0') != std::string::npos) return fail("a NUL byte in the text");
        const std::vector<std::string> words = Words(line);
        if (words.empty() || words[0][0] == '#') continue;
        const std::string& verb = words[0];
        if (verb == "texture") {
            if (textureSeen) return fail("texture given twice");
            // Each piece's uv is divided by the texture size as it is read, so a later size would
            // leave earlier pieces scaled by the wrong one.
            if (!out.mParts.empty()) return fail("texture comes before the pieces");
            if (words.size() != 3 || !Number(words[1], texture[0]) || !Number(words[2], texture[1]) ||
                !(texture[0] >= 1) || !(texture[1] >= 1) || texture[0] > kMaxTextureEdge ||
                texture[1] > kMaxTextureEdge)
                return fail("texture needs a width and a height of 1 to 65536");
            textureSeen = true;
            continue;
        }
        TBodyPart part;
        part.mLine = lineNo;
        std::size_t optionsFrom = 0;
        if (verb == "limb" || verb == "ball" || verb == "box") {
            const std::size_t needs = verb == "limb" ? 6 : 5;
            if (words.size() < needs)
                return fail(verb == "limb"   ? "limb needs SUBSET BONE END R0 R1"
                            : verb == "ball" ? "ball needs SUBSET BONE X,Y,Z RX,RY,RZ"
                                             : "box needs SUBSET BONE X0,Y0,Z0 X1,Y1,Z1");
            // Options begin after the fixed words: at word 6 for a limb, at word 5 for a ball or a
            // box.
            optionsFrom = needs;
            if (!SubsetName(words[1]))
                return fail("bad subset name '" + words[1] + "' (a to z, 0 to 9 and _, at most 31)");
            part.mSubset = words[1];
            if (!bone(words[2], part.mBone)) return fail("no bone '" + words[2] + "' in the rig");
        } else {
            return fail("unknown statement '" + verb + "'");
        }
        if (verb == "limb") {
            part.mKind = TBodyPart::eLimb;
            std::size_t end = 0;
            // The end is tried as a bone name first. Only a word that is no bone and contains a
            // comma is read as a point, which lets a misspelt bone get its own message.
            if (bone(words[3], end)) {
                part.mEndBone = static_cast<int>(end);
            } else if (words[3].find(',') == std::string::npos) {
                return fail("no bone '" + words[3] + "' in the rig");
            } else if (!Offset(words[3], part.mA)) {
                return fail("a limb's end point needs X,Y,Z, each at most 10 from the joint");
            }
            if (!Radius(words[4], part.mR0) || !Radius(words[5], part.mR1))
                return fail("a limb's radii are above 0 and at most 2");
        } else if (verb == "ball") {
            part.mKind = TBodyPart::eBall;
            if (!Offset(words[3], part.mA)) return fail("a ball's centre needs X,Y,Z, each at most 10 from the joint");
            if (!Numbers(words[4], 3, part.mB.data()) ||
                std::any_of(part.mB.begin(), part.mB.end(), [](float r) { return !(r > 0) || r > kMaxRadius; }))
                return fail("a ball's radii need RX,RY,RZ, each above 0 and at most 2");
        } else {
            part.mKind = TBodyPart::eBox;
            if (!Offset(words[3], part.mA) || !Offset(words[4], part.mB))
                return fail("a box's corners need X,Y,Z, each at most 10 from the joint");
            // Equal corners on even one axis would give a box with flat, doubled faces.
            for (int c = 0; c < 3; ++c)
                if (part.mA[c] == part.mB[c]) return fail("a box has no thickness");
        }
        std::string reason;
        if (!ReadOptions(words, optionsFrom, texture, part, reason)) return fail(reason);
        if (out.mParts.size() >= kBodyMaxParts) return fail("more than 512 pieces");
        out.mParts.push_back(part);
    }
    lineNo = 0;
    if (out.mParts.empty()) return fail("the description has no pieces");
    return true;
}

// Returns an empty mesh with the reason in `error` on any failure, including one halfway through
// the pieces. The pieces are all checked before the first vertex is made.
TMesh MakeFigure(const std::vector<TRigBone>& rig, const TBody& body, unsigned lod, std::string& error)
{
    std::vector<V3> model;
    if (!RigModelPositions(rig, model, error)) return {};
    if (lod > kBodyMaxLod) {
        error = "levels of detail are 0 to 3";
        return {};
    }
    // Checks the pieces this level would skip too, so a bad one fails at every level. Limb lengths
    // depend on the rig's joint positions and the "at" offset, so they are measured here and not
    // while reading; below 0.001 the axis would have no dependable direction.
    for (const TBodyPart& part : body.mParts)
        if (part.mBone >= rig.size() || part.mEndBone >= static_cast<int>(rig.size())) {
            error = "a piece names a bone beyond the rig";
            return {};
        } else if (part.mKind == TBodyPart::eLimb && part.mEndBone >= 0 &&
                   Length(Sub(model[static_cast<std::size_t>(part.mEndBone)], Add(model[part.mBone], part.mStart))) <
                       1e-3f) {
            error = "the limb on line " + std::to_string(part.mLine) + " starts and ends at one place";
            return {};
        } else if (part.mKind == TBodyPart::eLimb && part.mEndBone < 0 && Length(Sub(part.mA, part.mStart)) < 1e-3f) {
            error = "the limb on line " + std::to_string(part.mLine) + " has no length";
            return {};
        }
    TMesh m;
    m.mSkinned = true;
    // Mesh bones keep the rig's order, so a rig index stored in a vertex is also a mesh bone
    // index.
    for (std::size_t i = 0; i < rig.size(); ++i) m.mBones.push_back({rig[i].mName, model[i]});
    // One subset per name, in order of first use, each drawing its pieces.
    std::vector<std::string> names;
    // A name whose pieces have all been dropped by this level is left out, so no empty subset is
    // made: if they all say lod=1, level 2 lacks that subset.
    for (const TBodyPart& part : body.mParts)
        if (part.mLastLod >= lod && std::find(names.begin(), names.end(), part.mSubset) == names.end())
            names.push_back(part.mSubset);
    CFigureBuilder builder(m, rig, model, lod);
    for (const std::string& name : names) {
        m.BeginSubset(name);
        // Entry i of the palette is bone i, which lets the vertices hold rig indices without
        // translation.
        for (std::size_t i = 0; i < rig.size(); ++i) m.mSubsets.back().mPalette.push_back(static_cast<std::uint8_t>(i));
        // The pieces are walked again for each name, because those of one subset may be scattered
        // through the text but must be added between its BeginSubset and EndSubset.
        for (const TBodyPart& part : body.mParts)
            if (part.mSubset == name && part.mLastLod >= lod && !builder.AddPart(part)) {
                error = "the figure has too many vertices";
                return {};
            }
        m.EndSubset();
    }
    // Happens when every piece has a last level below `lod`.
    if (m.mIndices.empty()) {
        error = "the figure has nothing to draw at this level of detail";
        return {};
    }
    return m;
}

} // namespace qor::tools
