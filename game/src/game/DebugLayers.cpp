/*
 * Hands outlines of the rink, skaters, puck and cameras, and text labels, to a debug-draw
 * interface, and turns a list of layer names into a bit mask. One table gives each layer its name
 * and colour; the parser and the drawing functions both index it by the enumeration's value. The
 * drawing functions keep no state and do not look at the mask, so the caller tests a layer's bit
 * before calling them.
 */
#include "game/DebugLayers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/Playfield.h"
#include "numeric/matrix.h"

namespace qor {

namespace {

using Vec3 = GVec3<float>;
using Vec4 = GVec4<float>;

// Indexed by the value of EDebugLayer: the entries must stand in the enumeration's order, one for
// each value below Count. The index is also the number of the bit that ParseDebugLayers sets for
// the name.
const TDebugLayerInfo kLayers[] = {
    {"volumes", Vec4(0.0f, 1.0f, 1.0f, 1.0f)}, {"controls", Vec4(0.0f, 0.0f, 1.0f, 1.0f)},
    {"rink", Vec4(1.0f, 0.0f, 1.0f, 1.0f)},    {"skaters", Vec4(1.0f, 1.0f, 0.0f, 1.0f)},
    {"cameras", Vec4(1.0f, 0.5f, 0.0f, 1.0f)}, {"labels", Vec4(0.6f, 0.2f, 1.0f, 1.0f)},
    {"shadows", Vec4(0.0f, 1.0f, 0.0f, 1.0f)},
};
const TDebugLayerInfo kNoLayer = {"", Vec4(0.0f, 0.0f, 0.0f, 0.0f)};
const Vec4 kNoFill(0.0f, 0.0f, 0.0f, 0.0f);

constexpr float kWallHeight = 1.0f;
constexpr float kCornerRadius = 10.0f;
constexpr float kSkaterHeight = 1.8f;
constexpr float kLabelHeight = 2.3f;

Vec4 Colour(EDebugLayer layer) { return DebugLayerInfo(layer).mColour; }

Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vec3 Add(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3 Scale(const Vec3& a, float s) { return Vec3(a.x * s, a.y * s, a.z * s); }
Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// A vector too short to have a direction gives zero instead of a division by almost nothing;
// DrawCameraFrustum tests for that result.
Vec3 Unit(const Vec3& a)
{
    const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 1e-6f ? Scale(a, 1.0f / l) : Vec3(0.0f, 0.0f, 0.0f);
}

// The boards at height z: straight sides between quarter circles.
void DrawBoards(vyn::dbg::IGuiDebugObj& draw, const CPlayfield& rink, float z, const Vec4& colour)
{
    // Limited to half the shorter side so that neighbouring corner centres never pass each other:
    // a rink 15 wide and 40 long gets 7.5, not 10.
    const float r = std::fmin(kCornerRadius, 0.5f * std::fmin(rink.mWidth, rink.mLength));
    const Vec3 centres[4] = {Vec3(rink.mWidth - r, rink.mLength - r, z), Vec3(r, rink.mLength - r, z), Vec3(r, r, z),
                             Vec3(rink.mWidth - r, r, z)};
    constexpr int kSteps = 6;
    Vec3 first(0.0f, 0.0f, 0.0f), last(0.0f, 0.0f, 0.0f);
    bool any = false;
    for (int c = 0; c < 4; ++c) {
        for (int s = 0; s <= kSteps; ++s) {
            // Corner c sweeps from c to c + 1 quarter turns, starting at +x and turning towards
            // +y: corner 1 at step 3 is at 135 degrees. The centres are listed in the same order,
            // so the line from one corner's last point to the next corner's first is the straight
            // side between them.
            const float angle = (float(c) + float(s) / kSteps) * 1.5707964f;
            const Vec3 p(centres[c].x + r * std::cos(angle), centres[c].y + r * std::sin(angle), z);
            if (any) draw.DrawLine(last, p, colour);
            if (!any) first = p;
            last = p;
            any = true;
        }
    }
    // The one side the loop leaves open, at x = mWidth, from the end of the last corner back to
    // the first point.
    draw.DrawLine(last, first, colour);
}

} // namespace

const TDebugLayerInfo& DebugLayerInfo(EDebugLayer layer)
{
    const auto i = static_cast<std::uint32_t>(layer);
    return i < static_cast<std::uint32_t>(EDebugLayer::Count) ? kLayers[i] : kNoLayer;
}

// For example "rink,labels" sets bits 2 and 5, so the mask is 4 + 32 = 36. Case and spaces count,
// and a repeated name just sets its bit again.
bool ParseDebugLayers(const char* list, std::uint32_t& mask)
{
    if (!list || !*list) return false;
    std::uint32_t bits = 0;
    const char* item = list;
    for (;;) {
        const char* end = std::strchr(item, ',');
        const std::size_t length = end ? std::size_t(end - item) : std::strlen(item);
        bool known = false;
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(EDebugLayer::Count); ++i) {
            // The item ends at a comma, not at a null, so the lengths must agree as well; by
            // strncmp alone "rin" would pass for "rink".
            if (std::strlen(kLayers[i].mName) == length && std::strncmp(kLayers[i].mName, item, length) == 0) {
                bits |= 1u << i;
                known = true;
            }
        }
        if (!known) return false;
        if (!end) break;
        // After a trailing comma the next item is empty, matches no name and makes the whole list
        // fail.
        item = end + 1;
    }
    mask = bits;
    return true;
}

void DrawRinkLayer(vyn::dbg::IGuiDebugObj& draw, const CPlayfield& rink)
{
    const Vec4 colour = Colour(EDebugLayer::Rink);
    DrawBoards(draw, rink, 0.0f, colour);
    DrawBoards(draw, rink, kWallHeight, colour);
    draw.DrawAABB(rink.mGoalBox.mMin, rink.mGoalBox.mMax, colour, kNoFill);
    for (std::uint32_t i = 0; i < rink.mGoalColliders.size(); ++i)
        draw.DrawAABB(rink.mGoalColliders[i].mMin, rink.mGoalColliders[i].mMax, colour, kNoFill);
}

void DrawSkaterShape(vyn::dbg::IGuiDebugObj& draw, const GVec3<float>& pos, float radius)
{
    if (!(radius > 0.0f)) return;
    // The capsule's axis is its local y: turned upright (z up), standing on
    // the ice at the skater's position.
    const float height = std::fmax(0.0f, kSkaterHeight - 2.0f * radius);
    // The rows take local (x, y, z) to (x, -z, y) and add the centre. With radius 0.4 the height
    // is 1.0 and the centre lies 0.9 above the ice, so the shape reaches from 0 to 1.8. From
    // radius 0.9 up the height is 0.
    const GMat3x4<float> frame{{1, 0, 0, pos.x, 0, 0, -1, pos.y, 0, 1, 0, pos.z + radius + 0.5f * height}};
    draw.DrawCapsule(frame, radius, height, 4, 8, Colour(EDebugLayer::Skaters), kNoFill);
}

void DrawPuckShape(vyn::dbg::IGuiDebugObj& draw, const GVec3<float>& pos, float radius)
{
    if (!(radius > 0.0f)) return;
    draw.DrawSphere(pos, radius, 4, 8, Colour(EDebugLayer::Skaters), kNoFill);
}

// The far rectangle is a fixed 3 by 2 at 4 units from the eye: it shows where the camera is, where
// it points and how it is rolled, not its field of view.
void DrawCameraFrustum(vyn::dbg::IGuiDebugObj& draw, const GVec3<float>& eye, const GVec3<float>& lookAt,
                       const GVec3<float>& up)
{
    const Vec3 forward = Unit(Sub(lookAt, eye));
    const Vec3 right = Unit(Cross(forward, up));
    const Vec3 top = Cross(right, forward);
    // Zero when the eye and the look-at point coincide or the view runs along `up`: there is no
    // sideways direction to build corners from.
    if (right.x == 0.0f && right.y == 0.0f && right.z == 0.0f) return;
    constexpr float kDepth = 4.0f, kHalfWidth = 1.5f, kHalfHeight = 1.0f;
    const Vec3 centre = Add(eye, Scale(forward, kDepth));
    Vec3 corners[4];
    // The signs go round the rectangle, so joining each corner to the next draws its edges and not
    // its diagonals.
    const float sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i)
        corners[i] = Add(centre, Add(Scale(right, sx[i] * kHalfWidth), Scale(top, sy[i] * kHalfHeight)));
    const Vec4 colour = Colour(EDebugLayer::Cameras);
    for (int i = 0; i < 4; ++i) {
        draw.DrawLine(eye, corners[i], colour);
        draw.DrawLine(corners[i], corners[(i + 1) % 4], colour);
    }
}

void DrawCameraTarget(vyn::dbg::IGuiDebugObj& draw, const GVec3<float>& target)
{
    draw.DrawSphere(target, 0.3f, 4, 8, Colour(EDebugLayer::Cameras), kNoFill);
}

void DrawSkaterLabel(vyn::dbg::IGuiDebugObj& draw, const GVec3<float>& pos, const char* name, const char* state)
{
    char text[96];
    // A null or empty state shows as a dash, and text beyond 95 characters is cut.
    std::snprintf(text, sizeof text, "%s: %s", name ? name : "", state && *state ? state : "-");
    const float scale = 1.0f;
    draw.DrawTextProjected(Vec3(pos.x, pos.y, pos.z + kLabelHeight), text, true, Colour(EDebugLayer::Labels), scale);
}

} // namespace qor
