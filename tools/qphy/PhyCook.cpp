/*
 * Turns triangle lists into collision-mesh descriptors, and generates simple lists such as boxes,
 * grids, ramps and convex hulls to feed in. Cook does the main work: it checks the list, computes
 * face planes, links faces across shared edges, classifies edges and vertices, and packs the
 * records. A closed mesh then gets mass properties, and a convex one also gets radii and face
 * depths. WriteDescriptor stores that result under "phyMesh_Descriptor", and CookResource runs
 * both steps and binarizes the document. Triangles must wind counter-clockwise seen from outside,
 * since normals, edge codes and the sign of the volume all follow from it.
 */
#include "PhyCook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "res/BinArray.h"

namespace qor::tools::phycook {

namespace {

using V3 = GVec3<float>;

// Geometry is computed in double and narrowed to float only when stored, which keeps rounding out
// of the plane tests and volume sums.
struct TD3 {
    double x = 0, y = 0, z = 0;
};
TD3 D(const V3& v) { return {v.x, v.y, v.z}; }
TD3 Sub(const TD3& a, const TD3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TD3 Add(const TD3& a, const TD3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TD3 Scale(const TD3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const TD3& a, const TD3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TD3 Cross(const TD3& a, const TD3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Len(const TD3& a) { return std::sqrt(Dot(a, a)); }
double Comp(const TD3& a, int k) { return k == 0 ? a.x : (k == 1 ? a.y : a.z); }

// Marks a missing neighbour or face. Cook allows at most 65535 faces, so the highest real index is
// 65534 and never collides with it.
constexpr std::uint16_t kNone = 0xFFFF;

// The stored records, written field by field in their stored order.
struct TFaceRec {
    std::uint16_t v[3];
    // nb[k] is the face across the edge from v[k] to v[(k + 1) % 3].
    std::uint16_t nb[3];
    // Three bits per edge, with edge k starting at bit 3k.
    std::int16_t codes;
    std::uint16_t reserved;
    // Unit normal and offset: a point p lies on the plane when dot(n, p) + d is 0, and in front of
    // it when the sum is positive.
    float n[3];
    float d;
};
// WriteDescriptor divides the byte count by 32 to get the number of faces, so the size is part of
// the format.
static_assert(sizeof(TFaceRec) == 32, "face record");
struct TVertexRec {
    std::uint16_t face;
    // Summary of the codes of the edges meeting at this vertex, as CombineCodes returns it.
    std::int16_t code;
    float pos[3];
    float extra[3];
};
static_assert(sizeof(TVertexRec) == 28, "vertex record");

// Appends the record's raw memory, in the byte order of the machine running the tool. Both record
// types fill their size exactly, with no padding bytes.
template <class T> void PutRecord(std::vector<std::uint8_t>& out, const T& rec)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&rec);
    out.insert(out.end(), p, p + sizeof rec);
}

// Codes as the contact tests read them: 0 flat, 1 convex, 2 concave, 3 both.
unsigned CombineCodes(bool convex, bool concave) { return convex ? (concave ? 3u : 1u) : (concave ? 2u : 0u); }

} // namespace

// Takes half extents. Bits 0, 1 and 2 of a corner's number choose the positive side on x, y and z,
// so corner 5 is (+x, -y, +z).
TTriangleList MakeBox(const V3& h)
{
    TTriangleList out;
    for (unsigned i = 0; i < 8; ++i)
        out.mPositions.push_back({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
    // Each quad runs counter-clockwise seen from outside and is split along its q[0]-q[2]
    // diagonal, so all normals point outwards as Cook needs for a positive volume.
    const unsigned quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        out.mTriangles.push_back(
            {static_cast<std::uint16_t>(q[0]), static_cast<std::uint16_t>(q[1]), static_cast<std::uint16_t>(q[2])});
        out.mTriangles.push_back(
            {static_cast<std::uint16_t>(q[0]), static_cast<std::uint16_t>(q[2]), static_cast<std::uint16_t>(q[3])});
    }
    return out;
}

// Heights are used only when there is exactly one per grid point; a list of any other size gives a
// flat grid.
TTriangleList MakeGrid(unsigned nx, unsigned ny, float cell, const std::vector<float>& heights)
{
    TTriangleList out;
    const bool given = heights.size() == static_cast<std::size_t>(nx + 1) * (ny + 1);
    for (unsigned j = 0; j <= ny; ++j)
        for (unsigned i = 0; i <= nx; ++i)
            out.mPositions.push_back(
                {static_cast<float>(i) * cell, static_cast<float>(j) * cell, given ? heights[j * (nx + 1) + i] : 0.0f});
    // Indices are 16 bits wide, so the caller must keep (nx + 1) * (ny + 1) within their range.
    auto at = [nx](unsigned i, unsigned j) { return static_cast<std::uint16_t>(j * (nx + 1) + i); };
    for (unsigned j = 0; j < ny; ++j)
        for (unsigned i = 0; i < nx; ++i) {
            // Both triangles share the diagonal and face +z. With nx = 2, the first cell gives 0,
            // 1, 4 and 0, 4, 3.
            out.mTriangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            out.mTriangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return out;
}

TTriangleList MakeRamp(unsigned nx, unsigned ny, float cell, float slope)
{
    // Flat for the first half of the rows, then rising: the fold between
    // the two is a line of concave edges.
    std::vector<float> heights;
    // With ny = 4, a cell of 1 and a slope of 0.5, the fold is at row 2 and the rows have heights
    // 0, 0, 0, 0.5 and 1.
    const unsigned fold = ny / 2;
    for (unsigned j = 0; j <= ny; ++j)
        for (unsigned i = 0; i <= nx; ++i)
            heights.push_back(j > fold ? static_cast<float>(j - fold) * cell * slope : 0.0f);
    return MakeGrid(nx, ny, cell, heights);
}

// Spreads n points over a sphere along a spiral: each step moves down by an equal height and turns
// by the golden angle, which avoids lining points up in columns.
std::vector<V3> SpherePoints(unsigned n, float r)
{
    std::vector<V3> out;
    const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
    for (unsigned i = 0; i < n; ++i) {
        // Takes the middle of each of n equal slices, so no point falls on a pole: n = 4 gives
        // 0.75, 0.25, -0.25 and -0.75.
        const double z = 1.0 - (2.0 * i + 1.0) / n;
        const double rho = std::sqrt(1.0 - z * z);
        const double a = golden * i;
        out.push_back({static_cast<float>(r * rho * std::cos(a)), static_cast<float>(r * rho * std::sin(a)),
                       static_cast<float>(r * z)});
    }
    return out;
}

// Tries every triple of points against all the others, so the cost climbs steeply with the point
// count. An empty list means no hull: too few or too many points, a fourth point on a face plane,
// or no face found.
TTriangleList MakeHull(const std::vector<V3>& points)
{
    TTriangleList out;
    const std::size_t n = points.size();
    if (n < 4 || n > 4096) return out;
    double scale = 0;
    for (const V3& p : points)
        scale = std::max({scale, std::fabs(double(p.x)), std::fabs(double(p.y)), std::fabs(double(p.z))});
    // The tolerance follows the largest coordinate, so the test behaves alike for small and large
    // shapes. It falls back to a scale of 1 when all points are at the origin.
    const double eps = 1e-6 * (scale > 0 ? scale : 1.0);
    std::vector<int> used(n, -1);
    // A triple is a hull face when every other point lies strictly behind
    // its plane; a point on the plane (four coplanar hull points) has no
    // single triangulation here and gives no hull.
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b)
            for (std::size_t c = a + 1; c < n; ++c) {
                // Index a is always the smallest, which rules out rotations of the same triple; b
                // and c come in both orders, which gives the two opposite normals.
                if (c == b) continue;
                const TD3 pa = D(points[a]);
                const TD3 nrm = Cross(Sub(D(points[b]), pa), Sub(D(points[c]), pa));
                const double len = Len(nrm);
                // Points that are nearly in line have no usable normal, and dividing by this
                // length would blow up.
                if (len <= eps * eps) continue;
                bool face = true, onPlane = false;
                for (std::size_t k = 0; k < n && face; ++k) {
                    if (k == a || k == b || k == c) continue;
                    // Signed distance of the point from the candidate plane, positive in front.
                    const double s = Dot(nrm, Sub(D(points[k]), pa)) / len;
                    if (s > eps)
                        face = false;
                    else if (s > -eps)
                        onPlane = true;
                }
                if (!face) continue;
                // The eight corners of a cube end here, as each side holds four coplanar points.
                if (onPlane) return {};
                // Each face is found once with b < c or once with c < b;
                // keep the counter-clockwise order only.
                out.mTriangles.push_back(
                    {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(c)});
            }
    if (out.mTriangles.empty()) return {};
    // Keep only the points the faces use, renumbered in order.
    for (auto& t : out.mTriangles)
        for (auto& v : t) {
            // The used table maps an old index to its new one, with -1 for not yet placed. Points
            // inside the hull are never reached and drop out.
            if (used[v] < 0) {
                used[v] = static_cast<int>(out.mPositions.size());
                out.mPositions.push_back(points[v]);
            }
            v = static_cast<std::uint16_t>(used[v]);
        }
    return out;
}

// Fills out in stages, each relying on the one before: planes, neighbours, edge codes, vertex
// faces, records, then mass and convexity. An open or concave mesh is still a success; only the
// flags and the optional data differ. After a false return, out may be partly filled.
bool Cook(const TTriangleList& list, const TCookOptions& options, TCooked& out, std::string& error)
{
    out = TCooked{};
    const std::size_t nv = list.mPositions.size(), nf = list.mTriangles.size();
    if (nf == 0 || nv == 0) {
        error = "no triangles";
        return false;
    }
    if (nf > 65535 || nv > 65535) {
        error = "more than 65535 faces or vertices";
        return false;
    }
    if (!list.mPalette.empty() && list.mFaceMtl.size() != nf) {
        error = "face materials are not one per triangle";
        return false;
    }
    // With an empty palette, any face material fails here, because even index 0 is past its end.
    for (std::uint8_t m : list.mFaceMtl)
        if (m >= list.mPalette.size()) {
            error = "face material past the palette";
            return false;
        }
    for (const V3& p : list.mPositions)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            error = "a position is not finite";
            return false;
        }
    std::vector<TFaceRec> faces(nf);
    std::vector<TD3> normals(nf);
    std::vector<double> offsets(nf);
    for (std::size_t f = 0; f < nf; ++f) {
        const auto& t = list.mTriangles[f];
        for (unsigned k = 0; k < 3; ++k)
            if (t[k] >= nv) {
                error = "triangle " + std::to_string(f) + " names a vertex past the list";
                return false;
            }
        const TD3 a = D(list.mPositions[t[0]]), b = D(list.mPositions[t[1]]), c = D(list.mPositions[t[2]]);
        const TD3 cr = Cross(Sub(b, a), Sub(c, a));
        const double len = Len(cr);
        // The length is twice the triangle's area, and the limit is absolute: a right triangle
        // with legs of 1e-6 and 1e-7 gives 1e-13 and is refused. This also protects the division
        // below.
        if (!(len > 1e-12)) {
            error = "triangle " + std::to_string(f) + " has no area";
            return false;
        }
        normals[f] = Scale(cr, 1.0 / len);
        offsets[f] = -Dot(normals[f], a);
        TFaceRec& r = faces[f];
        r = TFaceRec{};
        for (unsigned k = 0; k < 3; ++k) {
            r.v[k] = t[k];
            r.nb[k] = kNone;
            r.n[k] = static_cast<float>(Comp(normals[f], static_cast<int>(k)));
        }
        r.d = static_cast<float>(offsets[f]);
    }
    // Neighbours: the face holding the same edge the other way round.
    std::map<std::pair<unsigned, unsigned>, std::uint16_t> directed;
    // Two faces that agree on their winding run along a shared edge in opposite directions. If
    // several faces hold the same directed edge, emplace keeps the first.
    for (std::size_t f = 0; f < nf; ++f)
        for (unsigned k = 0; k < 3; ++k)
            directed.emplace(std::make_pair(faces[f].v[k], faces[f].v[(k + 1) % 3]), static_cast<std::uint16_t>(f));
    bool closed = true;
    // A smaller angle has a larger cosine, so an edge counts as flat when the dot product of the
    // two normals is above this value.
    const double flatCos = std::cos(static_cast<double>(options.mFlatAngle));
    std::vector<bool> vConvex(nv, false), vConcave(nv, false);
    out.mEdgeCodes.assign(nf, 0);
    for (std::size_t f = 0; f < nf; ++f) {
        unsigned codes = 0;
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned a = faces[f].v[k], b = faces[f].v[(k + 1) % 3];
            const auto it = directed.find({b, a});
            unsigned code = 1; // a border is a ridge with a region of its own
            if (it == directed.end()) {
                // A single edge without a partner is enough to make the mesh open.
                closed = false;
            } else {
                const std::uint16_t g = it->second;
                faces[f].nb[k] = g;
                if (Dot(normals[f], normals[g]) > flatCos) {
                    code = 0;
                } else {
                    // Finds the neighbour's corner that is not on the shared edge.
                    unsigned other = faces[g].v[0];
                    for (unsigned j = 0; j < 3; ++j)
                        if (faces[g].v[j] != a && faces[g].v[j] != b) other = faces[g].v[j];
                    // If that corner lies behind this face's plane, the surface bends away and the
                    // edge is convex, as on a box; otherwise it is concave.
                    const double s = Dot(normals[f], D(list.mPositions[other])) + offsets[f];
                    code = s < 0 ? 1u : 2u;
                }
            }
            // Edges that are convex, flat and concave in that order give 1 + 0 + 128 = 129.
            codes |= code << (3u * k);
            // Both ends remember the kinds of edge they touch, so a vertex can turn out convex,
            // concave, both or flat.
            for (unsigned end : {a, b}) {
                if (code == 1) vConvex[end] = true;
                if (code == 2) vConcave[end] = true;
            }
        }
        faces[f].codes = static_cast<std::int16_t>(codes);
        out.mEdgeCodes[f] = static_cast<std::uint16_t>(codes);
    }
    // Each vertex's face: one whose edge leaving the vertex is a border when
    // there is one (a walk across the entering edges then sees the whole
    // fan), else the first face using it.
    std::vector<std::uint16_t> vFace(nv, kNone);
    std::vector<bool> vFaceOnBorder(nv, false);
    for (std::size_t f = 0; f < nf; ++f)
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned v = faces[f].v[k];
            const bool border = faces[f].nb[k] == kNone;
            // The first face found is replaced at most once, by the first one whose leaving edge
            // is a border.
            if (vFace[v] == kNone || (border && !vFaceOnBorder[v])) {
                vFace[v] = static_cast<std::uint16_t>(f);
                vFaceOnBorder[v] = border;
            }
        }
    // Connected: one component through neighbours.
    {
        // Flood fill from face 0 across shared edges. Parts that touch only at a vertex do not
        // count as connected.
        std::vector<bool> seen(nf, false);
        std::vector<std::size_t> stack{0};
        seen[0] = true;
        std::size_t count = 1;
        while (!stack.empty()) {
            const std::size_t f = stack.back();
            stack.pop_back();
            for (unsigned k = 0; k < 3; ++k)
                if (faces[f].nb[k] != kNone && !seen[faces[f].nb[k]]) {
                    seen[faces[f].nb[k]] = true;
                    ++count;
                    stack.push_back(faces[f].nb[k]);
                }
        }
        out.mConnected = count == nf;
    }
    out.mVertexCodes.assign(nv, 0);
    for (std::size_t v = 0; v < nv; ++v) {
        TVertexRec r{};
        // A vertex that no triangle uses is stored with face 0 and code 0.
        r.face = vFace[v] == kNone ? 0 : vFace[v];
        r.code = static_cast<std::int16_t>(CombineCodes(vConvex[v], vConcave[v]));
        out.mVertexCodes[v] = r.code;
        r.pos[0] = list.mPositions[v].x;
        r.pos[1] = list.mPositions[v].y;
        r.pos[2] = list.mPositions[v].z;
        PutRecord(out.mVertexBytes, r);
    }
    // Faces are packed only now because their neighbours and codes were filled in after the
    // planes.
    for (const TFaceRec& r : faces) PutRecord(out.mFaceBytes, r);
    // The bounds cover every listed position, including ones no triangle uses.
    for (int k = 0; k < 3; ++k) {
        float lo = Comp(D(list.mPositions[0]), k), hi = lo;
        for (const V3& p : list.mPositions) {
            const float c = static_cast<float>(Comp(D(p), k));
            lo = std::min(lo, c);
            hi = std::max(hi, c);
        }
        out.mMin[k] = lo;
        out.mMax[k] = hi;
    }
    // An open mesh encloses no volume, so the fields set below keep their TCooked{} values.
    if (!closed) return true;
    // Closed: volume, centre of mass and second moments by the divergence
    // theorem, summed over the tetrahedra from the origin to each face.
    double vol = 0, cov[3][3] = {};
    TD3 first{};
    for (std::size_t f = 0; f < nf; ++f) {
        const TD3 a = D(list.mPositions[faces[f].v[0]]), b = D(list.mPositions[faces[f].v[1]]),
                  c = D(list.mPositions[faces[f].v[2]]);
        // Six times the signed volume of the tetrahedron from the origin to this face. Parts
        // outside the mesh cancel in the sum, so the origin need not lie inside.
        const double det = Dot(a, Cross(b, c));
        vol += det / 6.0;
        const TD3 s = Add(Add(a, b), c);
        // A tetrahedron's centroid is (a + b + c) / 4 with its fourth corner at the origin, and
        // det / 6 times 1 / 4 gives det / 24.
        first = Add(first, Scale(s, det / 24.0));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                cov[i][j] += det / 120.0 *
                             (Comp(a, i) * Comp(a, j) + Comp(b, i) * Comp(b, j) + Comp(c, i) * Comp(c, j) +
                              Comp(s, i) * Comp(s, j));
    }
    // Faces that all wind the wrong way give a negative sum and are refused here, before mClosed
    // is set.
    if (!(vol > 0)) {
        error = "closed mesh without volume (faces turned inwards?)";
        return false;
    }
    const TD3 com = Scale(first, 1.0 / vol);
    // Moves the second moments from the origin to the centre of mass by the parallel-axis rule.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) cov[i][j] -= vol * Comp(com, i) * Comp(com, j);
    const double trace = cov[0][0] + cov[1][1] + cov[2][2];
    out.mClosed = true;
    out.mVolume = static_cast<float>(vol);
    for (int i = 0; i < 3; ++i) {
        out.mCom[i] = static_cast<float>(Comp(com, i));
        // Inertia tensor about the centre of mass at unit density. For a cube of side 1, each
        // diagonal moment is 1/12, so the diagonal becomes 3/12 - 1/12 = 1/6.
        for (int j = 0; j < 3; ++j) out.mInertia[i * 3 + j] = static_cast<float>((i == j ? trace : 0.0) - cov[i][j]);
    }
    // Convex: every vertex on or behind every face plane.
    double scale = 0;
    for (int k = 0; k < 3; ++k) scale = std::max(scale, static_cast<double>(out.mMax[k] - out.mMin[k]));
    // Allows for rounding in proportion to the longest side of the bounds, so coplanar vertices do
    // not count as in front.
    const double tol = 1e-5 * scale;
    bool convex = true;
    out.mFaceDepth.assign(nf, 0.0f);
    double inner = 1e30;
    for (std::size_t f = 0; f < nf && convex; ++f) {
        double depth = 0;
        for (const V3& p : list.mPositions) {
            const double s = Dot(normals[f], D(p)) + offsets[f];
            if (s > tol) convex = false;
            // Depth is the distance from the face plane to the farthest vertex behind it, which is
            // 1 for every face of a cube of side 1.
            depth = std::max(depth, -s);
        }
        out.mFaceDepth[f] = static_cast<float>(depth);
        // Tracks the distance from the centre of mass to the nearest face plane, 0.5 for the same
        // cube.
        inner = std::min(inner, -(Dot(normals[f], com) + offsets[f]));
    }
    if (!convex) {
        // The loop may have stopped partway, so the unfinished depths are discarded.
        out.mFaceDepth.clear();
        return true;
    }
    double outer = 0;
    for (const V3& p : list.mPositions) outer = std::max(outer, Len(Sub(D(p), com)));
    out.mConvex = true;
    out.mOuterRadius = static_cast<float>(outer);
    // The tolerance can leave the centre of mass slightly in front of a plane in a very thin mesh,
    // so the radius is held at 0 or above.
    out.mInnerRadius = static_cast<float>(std::max(0.0, inner));
    return true;
}

// Needs the same list that was cooked: geometry comes from the cooked bytes, but materials and the
// palette are read from the list.
bool WriteDescriptor(const TTriangleList& list, const TCooked& c, res::EditRes& doc, std::string& error)
{
    using HStrNS = res::EditRes::HStrNS;
    const auto nv = static_cast<std::uint32_t>(c.mVertexBytes.size() / 28);
    const auto nf = static_cast<std::uint32_t>(c.mFaceBytes.size() / 32);
    bool ok = true;
    res::EditResRef d = doc.GetRoot().AddPair(HStrNS("phyMesh_Descriptor"), res::Dict()).mVal;
    ok = ok && d.AddPair(HStrNS("version"), 1u);
    ok = ok && d.AddPair(HStrNS("is_closed"), c.mClosed ? 1 : 0);
    ok = ok && d.AddPair(HStrNS("is_convex"), c.mConvex ? 1 : 0);
    ok = ok && d.AddPair(HStrNS("is_connected"), c.mConnected ? 1 : 0);
    ok = ok && d.AddPair(HStrNS("num_vertices"), nv);
    ok = ok && d.AddPair(HStrNS("num_faces"), nf);
    ok = ok && d.AddPair(HStrNS("vec_vertex_data"), res::BinArray(c.mVertexBytes.data(), 28, nv));
    ok = ok && d.AddPair(HStrNS("vec_face_data"), res::BinArray(c.mFaceBytes.data(), 32, nf));
    // Without a palette, both material keys are left out.
    if (!list.mPalette.empty()) {
        ok = ok && d.AddPair(HStrNS("vec_face_local_mtl"),
                             res::BinArray(list.mFaceMtl.data(), 1, static_cast<std::uint32_t>(list.mFaceMtl.size())));
        res::EditResRef palette = d.AddPair(HStrNS("material_palette"), res::Array()).mVal;
        for (const std::string& name : list.mPalette) ok = ok && palette.Add(HStrNS(name.c_str()));
    }
    ok = ok && d.AddPair(HStrNS("aabb_min"), res::TypedArray<float>(c.mMin, 3));
    ok = ok && d.AddPair(HStrNS("aabb_max"), res::TypedArray<float>(c.mMax, 3));
    if (c.mClosed) {
        res::EditResRef s = d.AddPair(HStrNS("closed_specific"), res::Dict()).mVal;
        ok = ok && s.AddPair(HStrNS("volume"), c.mVolume);
        ok = ok && s.AddPair(HStrNS("local_com"), res::TypedArray<float>(c.mCom, 3));
        ok = ok && s.AddPair(HStrNS("normalized_local_inertia"), res::TypedArray<float>(c.mInertia, 9));
    }
    // Cook tests convexity only for closed meshes, so this section appears only along with the
    // closed one.
    if (c.mConvex) {
        res::EditResRef s = d.AddPair(HStrNS("convex_specific"), res::Dict()).mVal;
        ok = ok && s.AddPair(HStrNS("outer_radius_ccd"), c.mOuterRadius);
        ok = ok && s.AddPair(HStrNS("inner_radius_ccd"), c.mInnerRadius);
        ok = ok && s.AddPair(HStrNS("vec_face_depth"), res::TypedArray<float>(c.mFaceDepth.data(), nf));
    }
    if (!ok) error = "the descriptor could not be built";
    return ok;
}

// Each step runs only if the one before it succeeded, and error carries the reason from the step
// that stopped.
bool CookResource(const TTriangleList& list, const TCookOptions& options, res::CUnmanagedRes& out, std::string& error)
{
    TCooked cooked;
    if (!Cook(list, options, cooked, error)) return false;
    res::EditRes doc;
    if (!WriteDescriptor(list, cooked, doc, error)) return false;
    if (!doc.Binarize(out)) {
        error = "the descriptor could not be binarized";
        return false;
    }
    return true;
}

} // namespace qor::tools::phycook
