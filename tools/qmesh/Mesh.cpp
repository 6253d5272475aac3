#include "Mesh.h"
#include "Vec3.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

namespace qor::tools {

namespace {

using namespace vec;

// Rink dimensions (metres): the game's rink, 114.46 long and 44 wide with
// corners of radius 10, its goal lines 3.32 from the ends.
constexpr float kRinkHalfLength = 57.23f;
constexpr float kRinkHalfWidth = 22.0f;
constexpr float kCornerRadius = 10.0f;
constexpr float kGoalLine = kRinkHalfLength - 3.32f;
constexpr float kBoardHeight = 1.07f;
// Markings float over the ice so depth keeps them on top, each kind at a
// height of its own: where two overlap (the centre spot on the centre line,
// the circles across the lines) they never share a plane, and the gaps stay
// many steps of a 24-bit depth buffer apart at the far end of the rink.
constexpr float kLineLift = 0.01f;  // lines across the ice
constexpr float kRingLift = 0.015f; // circles, over the lines they cross
constexpr float kSpotLift = 0.02f;  // spots, over lines and circles
constexpr std::uint32_t kCornerSegments = 12;

// The inside of the boards as points in the ice plane (x, z), in order of
// growing angle about each corner's centre: clockwise seen from above (+y).
std::vector<std::array<float, 2>> RinkOutline()
{
    std::vector<std::array<float, 2>> points;
    const float cx = kRinkHalfLength - kCornerRadius, cz = kRinkHalfWidth - kCornerRadius;
    const std::array<float, 2> centres[4] = {{cx, -cz}, {cx, cz}, {-cx, cz}, {-cx, -cz}};
    for (int c = 0; c < 4; ++c) {
        const float start = -kPi / 2 + c * kPi / 2;
        for (std::uint32_t s = 0; s <= kCornerSegments; ++s) {
            const float a = start + (kPi / 2) * s / kCornerSegments;
            points.push_back(
                {centres[c][0] + kCornerRadius * std::cos(a), centres[c][1] + kCornerRadius * std::sin(a)});
        }
    }
    return points;
}

// Half the ice's width (z) at `x`.
float RinkHalfWidthAt(float x)
{
    const float cx = kRinkHalfLength - kCornerRadius;
    const float ax = std::fabs(x);
    if (ax <= cx) return kRinkHalfWidth;
    const float d = ax - cx;
    return kRinkHalfWidth - kCornerRadius + std::sqrt(std::max(0.0f, kCornerRadius * kCornerRadius - d * d));
}

// A line across the ice at `x`, `width` wide, at the lift height.
void AddCrossLine(TMesh& mesh, float x, float width)
{
    const float hz = RinkHalfWidthAt(std::fabs(x) + width / 2);
    const float y = kLineLift, x0 = x - width / 2, x1 = x + width / 2;
    mesh.AddQuad({x0, y, hz}, {x1, y, hz}, {x1, y, -hz}, {x0, y, -hz}, {0, 1, 0});
}

// A ring in the ice plane.
void AddRing(TMesh& mesh, float cx, float cz, float radius, float width, std::uint32_t segments)
{
    const float y = kRingLift;
    for (std::uint32_t s = 0; s < segments; ++s) {
        const float a0 = 2 * kPi * s / segments, a1 = 2 * kPi * (s + 1) / segments;
        const float ri = radius - width / 2, ro = radius + width / 2;
        const V3 i0{cx + ri * std::cos(a0), y, cz + ri * std::sin(a0)};
        const V3 i1{cx + ri * std::cos(a1), y, cz + ri * std::sin(a1)};
        const V3 o0{cx + ro * std::cos(a0), y, cz + ro * std::sin(a0)};
        const V3 o1{cx + ro * std::cos(a1), y, cz + ro * std::sin(a1)};
        mesh.AddQuad(i0, i1, o1, o0, {0, 1, 0});
    }
}

// A disc (spot) in the ice plane.
void AddSpot(TMesh& mesh, float cx, float cz, float radius, std::uint32_t segments)
{
    const auto base = static_cast<std::uint16_t>(mesh.mVertices.size());
    TMeshVertex centre;
    centre.mPos = {cx, kSpotLift, cz};
    mesh.mVertices.push_back(centre);
    for (std::uint32_t s = 0; s < segments; ++s) {
        const float a = 2 * kPi * s / segments;
        TMeshVertex v;
        v.mPos = {cx + radius * std::cos(a), kSpotLift, cz + radius * std::sin(a)};
        mesh.mVertices.push_back(v);
    }
    for (std::uint32_t s = 0; s < segments; ++s) {
        const auto a = static_cast<std::uint16_t>(base + 1 + s);
        const auto b = static_cast<std::uint16_t>(base + 1 + (s + 1) % segments);
        // Counter-clockwise from above: centre, next, this.
        mesh.mIndices.insert(mesh.mIndices.end(), {base, b, a});
    }
}

} // namespace

void TMesh::BeginSubset(const std::string& name)
{
    TMeshSubset s;
    s.mName = name;
    s.mFirstIndex = static_cast<std::uint32_t>(mIndices.size());
    s.mFirstVertex = static_cast<std::uint32_t>(mVertices.size());
    mSubsets.push_back(s);
}

void TMesh::EndSubset()
{
    TMeshSubset& s = mSubsets.back();
    s.mEndIndex = static_cast<std::uint32_t>(mIndices.size());
    s.mEndVertex = static_cast<std::uint32_t>(mVertices.size());
}

void TMesh::AddQuad(const V3& a, const V3& b, const V3& c, const V3& d, const V3& normal, float uScale, float vScale)
{
    const auto base = static_cast<std::uint16_t>(mVertices.size());
    const V3* corners[4] = {&a, &b, &c, &d};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        TMeshVertex v;
        v.mPos = *corners[i];
        v.mNormal = normal;
        v.mUV = {uv[i][0] * uScale, uv[i][1] * vScale};
        mVertices.push_back(v);
    }
    mIndices.insert(mIndices.end(), {base, std::uint16_t(base + 1), std::uint16_t(base + 2), base,
                                     std::uint16_t(base + 2), std::uint16_t(base + 3)});
}

void TMesh::AddBox(const V3& lo, const V3& hi)
{
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    AddQuad({x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {1, 0, 0});
    AddQuad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {-1, 0, 0});
    AddQuad({x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}, {0, 1, 0});
    AddQuad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {0, -1, 0});
    AddQuad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, 1});
    AddQuad({x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {0, 0, -1});
}

void TMesh::AddTube(const V3& a, const V3& b, float r, std::uint32_t segments)
{
    const V3 axis = Normalize(Sub(b, a));
    const V3 helper = std::fabs(axis[1]) < 0.9f ? V3{0, 1, 0} : V3{1, 0, 0};
    const V3 u = Normalize(Cross(helper, axis));
    const V3 w = Cross(axis, u);
    auto around = [&](std::uint32_t s) {
        const float t = 2 * kPi * s / segments;
        return Add(Mul(u, std::cos(t)), Mul(w, std::sin(t)));
    };
    const auto base = static_cast<std::uint16_t>(mVertices.size());
    for (std::uint32_t s = 0; s <= segments; ++s) {
        const V3 n = around(s % segments);
        for (int end = 0; end < 2; ++end) {
            TMeshVertex v;
            v.mPos = Add(end ? b : a, Mul(n, r));
            v.mNormal = n;
            v.mUV = {float(s) / segments, float(end)};
            mVertices.push_back(v);
        }
    }
    for (std::uint32_t s = 0; s < segments; ++s) {
        const auto i = static_cast<std::uint16_t>(base + 2 * s);
        // u x w = axis: the ring turns counter-clockwise about the axis.
        mIndices.insert(mIndices.end(),
                        {i, std::uint16_t(i + 2), std::uint16_t(i + 3), i, std::uint16_t(i + 3), std::uint16_t(i + 1)});
    }
    for (int end = 0; end < 2; ++end) {
        const V3 n = end ? axis : Mul(axis, -1.0f);
        const auto centre = static_cast<std::uint16_t>(mVertices.size());
        TMeshVertex c;
        c.mPos = end ? b : a;
        c.mNormal = n;
        mVertices.push_back(c);
        for (std::uint32_t s = 0; s < segments; ++s) {
            TMeshVertex v;
            v.mPos = Add(end ? b : a, Mul(around(s), r));
            v.mNormal = n;
            mVertices.push_back(v);
        }
        for (std::uint32_t s = 0; s < segments; ++s) {
            const auto p = static_cast<std::uint16_t>(centre + 1 + s);
            const auto q = static_cast<std::uint16_t>(centre + 1 + (s + 1) % segments);
            if (end)
                mIndices.insert(mIndices.end(), {centre, p, q});
            else
                mIndices.insert(mIndices.end(), {centre, q, p});
        }
    }
}

TMesh MakeBox(float sx, float sy, float sz)
{
    TMesh m;
    m.BeginSubset("box");
    m.AddBox({-sx / 2, -sy / 2, -sz / 2}, {sx / 2, sy / 2, sz / 2});
    m.EndSubset();
    return m;
}

TMesh MakePlane(float sx, float sz, std::uint32_t segments)
{
    TMesh m;
    m.BeginSubset("plane");
    const float dx = sx / segments, dz = sz / segments;
    for (std::uint32_t j = 0; j < segments; ++j)
        for (std::uint32_t i = 0; i < segments; ++i) {
            const float x0 = -sx / 2 + i * dx, z0 = -sz / 2 + j * dz;
            // Counter-clockwise seen from +y: +z is toward the viewer.
            m.AddQuad({x0, 0, z0 + dz}, {x0 + dx, 0, z0 + dz}, {x0 + dx, 0, z0}, {x0, 0, z0}, {0, 1, 0});
        }
    m.EndSubset();
    return m;
}

TMesh MakeCylinder(float radius, float height, std::uint32_t segments)
{
    TMesh m;
    m.BeginSubset("cylinder");
    m.AddTube({0, 0, 0}, {0, height, 0}, radius, segments);
    m.EndSubset();
    return m;
}

TMesh MakeRink()
{
    TMesh m;
    const auto outline = RinkOutline();
    const std::size_t n = outline.size();

    m.BeginSubset("ice");
    const auto centre = static_cast<std::uint16_t>(m.mVertices.size());
    TMeshVertex c;
    c.mUV = {0.5f, 0.5f};
    m.mVertices.push_back(c);
    for (const auto& p : outline) {
        TMeshVertex v;
        v.mPos = {p[0], 0, p[1]};
        v.mUV = {p[0] / (2 * kRinkHalfLength) + 0.5f, p[1] / (2 * kRinkHalfWidth) + 0.5f};
        m.mVertices.push_back(v);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = static_cast<std::uint16_t>(centre + 1 + i);
        const auto b = static_cast<std::uint16_t>(centre + 1 + (i + 1) % n);
        m.mIndices.insert(m.mIndices.end(), {centre, b, a});
    }
    m.EndSubset();

    // The boards: an inner face toward the ice and a cap on top.
    m.BeginSubset("boards");
    constexpr float kThickness = 0.15f;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& p = outline[i];
        const auto& q = outline[(i + 1) % n];
        const V3 a{p[0], 0, p[1]}, b{q[0], 0, q[1]};
        const V3 along = Sub(b, a);
        const float len = Length(along);
        if (len <= 0) continue;
        const V3 inward = Normalize(Cross(along, {0, 1, 0}));
        const V3 outward = Mul(inward, -kThickness);
        const V3 top{0, kBoardHeight, 0};
        m.AddQuad(a, b, Add(b, top), Add(a, top), inward, len, 1.0f);
        m.AddQuad(Add(a, top), Add(b, top), Add(Add(b, top), outward), Add(Add(a, top), outward), {0, 1, 0});
    }
    m.EndSubset();

    m.BeginSubset("lines_red");
    AddCrossLine(m, 0.0f, 0.3f);        // centre line
    AddCrossLine(m, -kGoalLine, 0.05f); // goal lines
    AddCrossLine(m, kGoalLine, 0.05f);
    AddRing(m, 0, 0, 4.5f, 0.05f, 48); // centre circle
    for (float x : {-(kGoalLine - 4.0f), kGoalLine - 4.0f})
        for (float z : {-7.0f, 7.0f}) {
            AddRing(m, x, z, 4.5f, 0.05f, 48); // end-zone faceoff circles
            AddSpot(m, x, z, 0.3f, 16);
        }
    m.EndSubset();

    m.BeginSubset("lines_blue");
    AddCrossLine(m, -7.6f, 0.3f);
    AddCrossLine(m, 7.6f, 0.3f);
    AddSpot(m, 0, 0, 0.15f, 16);
    m.EndSubset();
    return m;
}

TMesh MakeGoal()
{
    constexpr float kHalfWidth = 0.915f, kHeight = 1.22f, kDepth = 1.0f, kPost = 0.03f;
    constexpr std::uint32_t kSides = 10;
    TMesh m;
    m.BeginSubset("goal_frame");
    for (float z : {-kHalfWidth, kHalfWidth}) {
        m.AddTube({0, 0, z}, {0, kHeight, z}, kPost, kSides);                           // post
        m.AddTube({0, kHeight, z}, {-kDepth * 0.5f, kHeight, z}, kPost * 0.6f, kSides); // top of the side
        m.AddTube({0, 0, z}, {-kDepth, 0, z}, kPost * 0.6f, kSides);                    // base of the side
        m.AddTube({-kDepth * 0.5f, kHeight, z}, {-kDepth, 0, z}, kPost * 0.6f, kSides); // back stay
    }
    m.AddTube({0, kHeight, -kHalfWidth}, {0, kHeight, kHalfWidth}, kPost, kSides);        // crossbar
    m.AddTube({-kDepth, 0, -kHalfWidth}, {-kDepth, 0, kHalfWidth}, kPost * 0.6f, kSides); // back base
    m.EndSubset();

    // The net over the frame: its top, its sloping back and its two sides,
    // the texture's mesh repeated every 10 cm (drawn from both sides).
    constexpr float kMesh = 0.1f;
    const float w = 2 * kHalfWidth, slope = std::hypot(kDepth * 0.5f, kHeight);
    m.BeginSubset("goal_net");
    m.AddQuad({0, kHeight, -kHalfWidth}, {-kDepth * 0.5f, kHeight, -kHalfWidth}, {-kDepth * 0.5f, kHeight, kHalfWidth},
              {0, kHeight, kHalfWidth}, {0, 1, 0}, kDepth * 0.5f / kMesh, w / kMesh);
    m.AddQuad({-kDepth * 0.5f, kHeight, -kHalfWidth}, {-kDepth, 0, -kHalfWidth}, {-kDepth, 0, kHalfWidth},
              {-kDepth * 0.5f, kHeight, kHalfWidth}, Normalize(V3{-kHeight, kDepth * 0.5f, 0}), slope / kMesh,
              w / kMesh);
    for (float z : {-kHalfWidth, kHalfWidth})
        m.AddQuad({0, 0, z}, {-kDepth, 0, z}, {-kDepth * 0.5f, kHeight, z}, {0, kHeight, z},
                  {0, 0, z > 0 ? 1.0f : -1.0f}, kDepth / kMesh, kHeight / kMesh);
    m.EndSubset();
    return m;
}

namespace {

// The arena around the rink (metres, the rink's frame): glass on the
// boards, stands rising in tiers on every side, a card of spectators on
// every seat's worth of each tier, a dark wall and roof closing it, and
// banks of lights under the roof.
constexpr float kGlassHeight = 1.6f;
constexpr float kGlassSet = 0.08f; // behind the boards' face
constexpr float kPanelLow = 0.15f, kPanelHigh = 0.95f, kPanelInset = 0.01f, kPanelLength = 8.0f;
constexpr std::uint32_t kTiers = 8;
constexpr float kTierDepth = 0.9f, kTierRise = 0.55f, kFirstTier = 0.6f;
constexpr float kCardWidth = 1.0f, kCardHeight = 0.85f;
constexpr float kRoofHeight = 24.0f;
constexpr float kGroundBeyond = 80.0f, kGroundBelow = 0.05f;

constexpr std::uint32_t kCrowdCells = 8; // the crowd atlas: 4 x 2 cells

// The boards' inside pushed `out` metres outward, its straight sides cut in
// pieces of at most `step` metres: points in (x, z), clockwise from above,
// closed (the first point again at the end).
std::vector<std::array<float, 2>> OutlineAt(float out, float step)
{
    std::vector<std::array<float, 2>> points;
    const float r = kCornerRadius + out;
    const float cx = kRinkHalfLength - kCornerRadius, cz = kRinkHalfWidth - kCornerRadius;
    const std::array<float, 2> centres[4] = {{cx, -cz}, {cx, cz}, {-cx, cz}, {-cx, -cz}};
    for (int c = 0; c < 4; ++c) {
        const float start = -kPi / 2 + c * kPi / 2;
        for (std::uint32_t s = 0; s <= kCornerSegments; ++s) {
            const float a = start + (kPi / 2) * s / kCornerSegments;
            points.push_back({centres[c][0] + r * std::cos(a), centres[c][1] + r * std::sin(a)});
        }
        // The straight side to the next corner.
        const float a = start + kPi / 2;
        const auto& n = centres[(c + 1) % 4];
        const std::array<float, 2> from = points.back(), to = {n[0] + r * std::cos(a), n[1] + r * std::sin(a)};
        const float len = std::hypot(to[0] - from[0], to[1] - from[1]);
        const auto pieces = static_cast<std::uint32_t>(std::ceil(len / step));
        for (std::uint32_t k = 1; k < pieces; ++k)
            points.push_back({from[0] + (to[0] - from[0]) * k / pieces, from[1] + (to[1] - from[1]) * k / pieces});
    }
    points.push_back(points.front());
    return points;
}

V3 At(const std::array<float, 2>& p, float y) { return {p[0], y, p[1]}; }

// Whether the piece from p to q lies behind the home end (-x) with its
// corners, where the set-up screen's stage stands beside the rink and the
// first camera looks in: stands, crowd and wall leave it open.
bool AtHomeEnd(const std::array<float, 2>& p, const std::array<float, 2>& q)
{
    const float cx = kRinkHalfLength - kCornerRadius;
    return p[0] < -cx + 1e-3f && q[0] < -cx + 1e-3f;
}

// Whether the stands leave the piece from p to q open: the home end, and
// the far end's straight (+x), so the team flags hanging over it stay
// clear (the wall behind stays, dark).
bool AtOpenEnd(const std::array<float, 2>& p, const std::array<float, 2>& q)
{
    const float cx = kRinkHalfLength - kCornerRadius, cz = kRinkHalfWidth - kCornerRadius;
    if (AtHomeEnd(p, q)) return true;
    return p[0] > cx && q[0] > cx && std::fabs(p[1]) <= cz + 1e-3f && std::fabs(q[1]) <= cz + 1e-3f;
}

// The face from p to q between heights y0 and y1, facing the rink (inward),
// u running along the outline from `u0` in units of `uLength` metres.
void AddWall(TMesh& m, const std::array<float, 2>& p, const std::array<float, 2>& q, float y0, float y1, float u0,
             float uLength)
{
    const V3 a = At(p, y0), b = At(q, y0);
    const V3 along = Sub(b, a);
    const float len = Length(along);
    if (len <= 0) return;
    const V3 inward = Normalize(Cross(along, {0, 1, 0}));
    const auto base = static_cast<std::uint16_t>(m.mVertices.size());
    const V3 corners[4] = {a, b, At(q, y1), At(p, y1)};
    const float us[4] = {u0, u0 + len / uLength, u0 + len / uLength, u0};
    const float vs[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        TMeshVertex v;
        v.mPos = corners[i];
        v.mNormal = inward;
        v.mUV = {us[i], vs[i]};
        m.mVertices.push_back(v);
    }
    m.mIndices.insert(m.mIndices.end(), {base, std::uint16_t(base + 1), std::uint16_t(base + 2), base,
                                         std::uint16_t(base + 2), std::uint16_t(base + 3)});
}

// The flat band between two outlines at height y, facing up.
void AddTread(TMesh& m, const std::vector<std::array<float, 2>>& inner, const std::vector<std::array<float, 2>>& outer,
              float y)
{
    for (std::size_t i = 0; i + 1 < inner.size(); ++i)
        if (!AtOpenEnd(inner[i], inner[i + 1]))
            m.AddQuad(At(inner[i], y), At(inner[i + 1], y), At(outer[i + 1], y), At(outer[i], y), {0, 1, 0});
}

} // namespace

TMesh MakeArena()
{
    TMesh m;
    const float step = 2.0f;

    // The glass, from the boards' top up.
    m.BeginSubset("glass");
    const auto glass = OutlineAt(kGlassSet, step);
    for (std::size_t i = 0; i + 1 < glass.size(); ++i)
        AddWall(m, glass[i], glass[i + 1], kBoardHeight, kBoardHeight + kGlassHeight, 0.0f, 1.0f);
    m.EndSubset();

    // The advertising band on the boards' face, one panel every 8 m, round
    // the ends and corners.
    m.BeginSubset("panels");
    const auto panels = OutlineAt(-kPanelInset, step);
    float u = 0.0f;
    const float sideEnd = kRinkHalfLength - kCornerRadius;
    for (std::size_t i = 0; i + 1 < panels.size(); ++i) {
        // The sides' long straights keep their bare yellow face.
        const bool side = std::fabs(panels[i][0]) <= sideEnd + 1e-3f && std::fabs(panels[i + 1][0]) <= sideEnd + 1e-3f;
        if (!side) AddWall(m, panels[i], panels[i + 1], kPanelLow, kPanelHigh, u, kPanelLength * 4);
        u += std::hypot(panels[i + 1][0] - panels[i][0], panels[i + 1][1] - panels[i][1]) / (kPanelLength * 4);
    }
    m.EndSubset();

    // The stands: a walkway behind the glass, then tiers, each a riser and
    // a tread of seats, on every side but the far end's straight.
    m.BeginSubset("stands");
    const auto back = OutlineAt(0.15f, step);
    for (std::size_t i = 0; i + 1 < back.size(); ++i) AddWall(m, back[i], back[i + 1], 0.0f, kBoardHeight, 0, 1);
    float y = kBoardHeight;
    auto inner = OutlineAt(0.15f, step);
    auto outer = OutlineAt(kFirstTier, step);
    AddTread(m, inner, outer, y);
    for (std::uint32_t t = 0; t < kTiers; ++t) {
        inner = outer;
        outer = OutlineAt(kFirstTier + (t + 1) * kTierDepth, step);
        for (std::size_t i = 0; i + 1 < inner.size(); ++i)
            if (!AtOpenEnd(inner[i], inner[i + 1])) AddWall(m, inner[i], inner[i + 1], y, y + kTierRise, 0.0f, 1.0f);
        y += kTierRise;
        AddTread(m, inner, outer, y);
    }
    m.EndSubset();
    const float standsTop = y, standsOut = kFirstTier + kTiers * kTierDepth;

    // The crowd: a card of spectators on each tier every metre or so,
    // facing the ice, its picture one cell of the crowd atlas.
    m.BeginSubset("crowd");
    std::uint32_t seed = 12345u;
    for (std::uint32_t t = 0; t < kTiers; ++t) {
        const float out = kFirstTier + t * kTierDepth + 0.3f;
        const float floor = kBoardHeight + (t + 1) * kTierRise;
        const auto row = OutlineAt(out, kCardWidth);
        for (std::size_t i = 0; i + 1 < row.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            if (AtOpenEnd(row[i], row[i + 1])) continue;
            const std::uint32_t cell = (seed >> 16) % kCrowdCells;
            const float u0 = static_cast<float>(cell % 4) / 4, v0 = static_cast<float>(cell / 4) / 2;
            const std::size_t first = m.mVertices.size();
            AddWall(m, row[i], row[i + 1], floor, floor + kCardHeight, 0.0f, 1.0f);
            // The card's corners onto its cell (the wall's u runs 0 to its
            // length in metres; a card is about one wide).
            for (std::size_t v = first; v < m.mVertices.size(); ++v) {
                const bool right = v - first == 1 || v - first == 2;
                const bool top = v - first >= 2;
                m.mVertices[v].mUV = {u0 + (right ? 0.25f : 0.0f), v0 + (top ? 0.0f : 0.5f)};
            }
        }
    }
    m.EndSubset();

    // The dark surround: the wall behind the top tier up to the roof (from
    // the ground behind the far end's open straight, none at the home end),
    // the roof over everything, and the ground under and around it all (a
    // camera behind the stands looks down on it, not into the void).
    m.BeginSubset("roof");
    const auto wall = OutlineAt(standsOut, 8.0f);
    for (std::size_t i = 0; i + 1 < wall.size(); ++i)
        if (!AtHomeEnd(wall[i], wall[i + 1]))
            AddWall(m, wall[i], wall[i + 1], AtOpenEnd(wall[i], wall[i + 1]) ? 0.0f : standsTop, kRoofHeight, 0.0f,
                    1.0f);
    const float rx = kRinkHalfLength + standsOut, rz = kRinkHalfWidth + standsOut;
    m.AddQuad({-rx, kRoofHeight, -rz}, {rx, kRoofHeight, -rz}, {rx, kRoofHeight, rz}, {-rx, kRoofHeight, rz},
              {0, -1, 0});
    // The open home corners' sides are closed under the roof, ground to
    // roof, in line with the side walls: the first camera, turned a little,
    // saw the void through them. The end itself stays open for the set-up
    // screen's view out of it.
    const float cx = kRinkHalfLength - kCornerRadius;
    AddWall(m, {-rx, -rz}, {-cx, -rz}, 0.0f, kRoofHeight, 0.0f, 1.0f);
    AddWall(m, {-cx, rz}, {-rx, rz}, 0.0f, kRoofHeight, 0.0f, 1.0f);
    const float gx = rx + kGroundBeyond, gz = rz + kGroundBeyond, gy = -kGroundBelow;
    m.AddQuad({-gx, gy, gz}, {gx, gy, gz}, {gx, gy, -gz}, {-gx, gy, -gz}, {0, 1, 0});
    m.EndSubset();

    // Light banks: long bright panels under the roof in four rows, lit
    // faces down only, wound as the roof is: a camera above the arena (the
    // intro's) looks through both instead of seeing bright bars over the ice.
    m.BeginSubset("lights");
    constexpr float kLightsAt = kRoofHeight - 1.2f;
    for (float z : {-15.0f, -5.0f, 5.0f, 15.0f})
        for (float x = -50.0f; x <= 50.0f; x += 20.0f)
            m.AddQuad({x - 6.0f, kLightsAt, z - 0.6f}, {x + 6.0f, kLightsAt, z - 0.6f}, {x + 6.0f, kLightsAt, z + 0.6f},
                      {x - 6.0f, kLightsAt, z + 0.6f}, {0, -1, 0});
    m.EndSubset();
    return m;
}

TMesh MakeStrip()
{
    constexpr float kHalfWidth = 0.1f, kHeight = 2.0f;
    constexpr std::uint32_t kRows = 8;
    TMesh m;
    m.mSkinned = true;
    m.mBones = {{"root", {0, 0, 0}}, {"tip", {0, 1, 0}}};
    m.BeginSubset("strip");
    m.mSubsets.back().mPalette = {0, 1};
    for (std::uint32_t r = 0; r <= kRows; ++r) {
        const float y = kHeight * r / kRows;
        // All on the root below 0.5 m, all on the tip above 1.5 m.
        const float t = std::min(1.0f, std::max(0.0f, y - 0.5f));
        for (float x : {-kHalfWidth, kHalfWidth}) {
            TMeshVertex v;
            v.mPos = {x, y, 0};
            v.mNormal = {0, 0, 1};
            v.mUV = {x > 0 ? 1.0f : 0.0f, y / kHeight};
            // The larger influence first: the CPU skinning reads a vertex
            // whose first weight is 0 as not skinned.
            if (t > 0.5f) {
                v.mBones = {1, 0, 0, 0};
                v.mWeights = {t, 1 - t, 0, 0};
            } else {
                v.mBones = {0, 1, 0, 0};
                v.mWeights = {1 - t, t, 0, 0};
            }
            m.mVertices.push_back(v);
        }
    }
    for (std::uint32_t r = 0; r < kRows; ++r) {
        const auto i = static_cast<std::uint16_t>(2 * r);
        m.mIndices.insert(m.mIndices.end(), {i, std::uint16_t(i + 1), std::uint16_t(i + 3), i, std::uint16_t(i + 3),
                                             std::uint16_t(i + 2)});
    }
    m.EndSubset();
    return m;
}

bool RigModelPositions(const std::vector<TRigBone>& rig, std::vector<std::array<float, 3>>& model, std::string& error)
{
    if (rig.empty() || rig.size() > 256) {
        error = "a skinned figure needs 1 to 256 bones";
        return false;
    }
    model.assign(rig.size(), {});
    for (std::size_t i = 0; i < rig.size(); ++i) {
        const int parent = rig[i].mParent;
        // Parents come first, so each bone's model position is known in one pass.
        if (parent >= static_cast<int>(i)) {
            error = "bone '" + rig[i].mName + "' comes before its parent";
            return false;
        }
        model[i] = parent < 0 ? rig[i].mPos : Add(model[static_cast<std::size_t>(parent)], rig[i].mPos);
    }
    return true;
}

TMesh MakeSkater(const std::vector<TRigBone>& rig, std::string& error)
{
    constexpr float kLimbRadius = 0.06f, kHeadHalf = 0.11f;
    constexpr std::uint32_t kSides = 8;
    std::vector<std::array<float, 3>> model;
    if (!RigModelPositions(rig, model, error)) return {};
    TMesh m;
    m.mSkinned = true;
    for (std::size_t i = 0; i < rig.size(); ++i) m.mBones.push_back({rig[i].mName, model[i]});
    m.BeginSubset("skater");
    for (std::size_t i = 0; i < rig.size(); ++i) m.mSubsets.back().mPalette.push_back(static_cast<std::uint8_t>(i));
    auto carriedBy = [&m](std::size_t firstVertex, std::size_t bone) {
        for (std::size_t v = firstVertex; v < m.mVertices.size(); ++v) {
            m.mVertices[v].mBones = {static_cast<std::uint8_t>(bone), 0, 0, 0};
            m.mVertices[v].mWeights = {1, 0, 0, 0};
        }
    };
    for (std::size_t i = 0; i < rig.size(); ++i) {
        const int parent = rig[i].mParent;
        if (parent < 0 || rig[static_cast<std::size_t>(parent)].mParent < 0) continue; // the root carries no limb
        const std::size_t first = m.mVertices.size();
        if (Length(rig[i].mPos) > 1e-4f) {
            m.AddTube(model[static_cast<std::size_t>(parent)], model[i], kLimbRadius, kSides);
            carriedBy(first, static_cast<std::size_t>(parent));
        }
    }
    for (std::size_t i = 0; i < rig.size(); ++i) {
        if (strcasecmp(rig[i].mName.c_str(), "Head") != 0) continue;
        const std::size_t first = m.mVertices.size();
        const auto& c = model[i];
        m.AddBox({c[0] - kHeadHalf, c[1], c[2] - kHeadHalf},
                 {c[0] + kHeadHalf, c[1] + 2 * kHeadHalf, c[2] + kHeadHalf});
        carriedBy(first, i);
    }
    m.EndSubset();
    if (m.mVertices.empty()) {
        error = "the rig has no limbs to draw";
        return {};
    }
    if (m.mVertices.size() > kMaxMeshVertices) {
        error = "the figure has too many vertices";
        return {};
    }
    return m;
}

TMeshBounds ComputeBounds(const TMesh& mesh)
{
    TMeshBounds b;
    if (mesh.mVertices.empty()) return b;
    b.mMin = b.mMax = mesh.mVertices[0].mPos;
    for (const TMeshVertex& v : mesh.mVertices)
        for (int c = 0; c < 3; ++c) {
            b.mMin[c] = std::min(b.mMin[c], v.mPos[c]);
            b.mMax[c] = std::max(b.mMax[c], v.mPos[c]);
        }
    for (int c = 0; c < 3; ++c) b.mCentre[c] = (b.mMin[c] + b.mMax[c]) / 2;
    for (const TMeshVertex& v : mesh.mVertices) b.mRadius = std::max(b.mRadius, Length(Sub(v.mPos, b.mCentre)));
    return b;
}

} // namespace qor::tools
