// The placed and scripted cameras: Fixed, TopView, TargetPuck, Intro and
// IntroRink (ExternalCamera only counts its time, in the dispatch).
#include <cmath>

#include "game/BrevinarCamera.h"
#include "game/BrevinarCameraInline.h"
#include "game/CameraRink.h"
#include "game/Playfield.h"
#include "game/entities/Entity.h"

namespace qor {

namespace {

GVec3<float> Lerp(const GVec3<float>& a, const GVec3<float>& b, float t)
{
    return {t * a.x + (1.0f - t) * b.x, t * a.y + (1.0f - t) * b.y, t * a.z + (1.0f - t) * b.z};
}

} // namespace

CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateFixed(GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up,
                                                           unsigned int ms)
{
    eye = CameraPlus(Eye, AddToEyeAfterRotate);
    lookAt = LookAt;
    if (!UseDefaultUp) up = Up;
    return Finish(eye, ms, true);
}

CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateTopView(bool useEntityPosition, GVec3<float>& eye,
                                                             GVec3<float>& lookAt, GVec3<float>& up, unsigned int ms)
{
    GVec3<float> p;
    TQuatF q;
    // Without a target a following top view stands over Eye.
    if (FollowPlayer && GetTargetPositionAndRotation(useEntityPosition, p, q))
        eye = GVec3<float>(p.x, p.y, 0.0f);
    else
        eye = GVec3<float>(Eye.x, Eye.y, 0.0f);
    eye = CameraPlus(eye, AddToEyeAfterRotate);
    lookAt = GVec3<float>(eye.x, eye.y, LookAt.z);
    up = Up;
    return Finish(eye, ms, true);
}

CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateTargetPuck(bool useEntityPosition, GVec3<float>& eye,
                                                                GVec3<float>& lookAt, GVec3<float>& up, unsigned int ms)
{
    GVec3<float> p;
    if (!GetTargetPosition(useEntityPosition, p)) return {};
    eye = CameraPlus(p, Eye);
    lookAt = CameraPlus(p, LookAt);
    up = UseDefaultUp ? GVec3<float>(0.0f, 0.0f, 1.0f) : Up;
    if (const CPlayfield* rink = Rink()) {
        const GVec3<float> c = CameraClamp(*rink, eye, 1.0f);
        lookAt.x += c.x - eye.x;
        lookAt.y += c.y - eye.y;
        eye.x = c.x;
        eye.y = c.y;
    }
    eye = CameraPlus(eye, AddToEyeAfterRotate);
    return Finish(eye, ms, true);
}

CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateIntro(GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up,
                                                           unsigned int ms)
{
    if (ms == 0) ms = 50;
    const float s = static_cast<float>(ms) * 0.02f;
    const std::uint32_t count = IntroPoints.size();
    // Fewer than two points, or an index the points do not hold: nowhere to
    // fly, the camera stays.
    const bool canFly = count >= 2 && PointIndex >= 0 && PointIndex < static_cast<int>(count);
    GVec4<float> q{Eye.x, Eye.y, Eye.z, IntroAngle};
    if (canFly) q = IntroPoints[static_cast<std::uint32_t>(PointIndex)];
    GVec3<float> n{q.x - Eye.x, q.y - Eye.y, q.z - Eye.z};
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A point at the eye gives no direction: no move this update.
    n = len > 0.0f ? GVec3<float>(n.x / len, n.y / len, n.z / len) : GVec3<float>(0.0f, 0.0f, 0.0f);
    const GVec3<float> v{s * n.x, s * n.y, s * n.z};
    if (!IntroPaused && canFly) {
        Eye = GVec3<float>(Eye.x + TimeMultiplier * v.x, Eye.y + TimeMultiplier * v.y, Eye.z + TimeMultiplier * v.z);
        // Step toward the point's angle by the step's size, whichever its sign.
        const float step = std::fabs(GradesPerFrame);
        if (std::fabs(std::trunc(q.w - IntroAngle)) <= step)
            IntroAngle = q.w;
        else if (q.w <= IntroAngle)
            IntroAngle -= step;
        else
            IntroAngle += step;
    }
    eye = Eye;
    const float a = IntroAngle * lPiMultl180Inv;
    float sa, ca;
    CameraSinCos(a, sa, ca);
    lookAt = GVec3<float>(Eye.x, Eye.y + 10.0f * ca, Eye.z + 10.0f * sa);
    // The view's own up: square to the line of sight, in the plane the angle
    // tilts it in, so the ice stays below and the roof above whichever way
    // the path runs (the flight direction turned rolled the picture over
    // wherever the path ran up the rink).
    up = GVec3<float>(0.0f, -sa, ca);
    if (!IntroPaused && canFly) {
        const GVec3<float> rest{Eye.x - q.x, Eye.y - q.y, Eye.z - q.z};
        if (std::sqrt(rest.x * rest.x + rest.y * rest.y + rest.z * rest.z) / s <= 0.5f) {
            const GVec4<float> c = q;
            IntroFinished = PointIndex == static_cast<int>(count) - 1;
            PointIndex = (PointIndex + 1) % static_cast<int>(count);
            const GVec4<float>& next = IntroPoints[static_cast<std::uint32_t>(PointIndex)];
            const float dx = c.x - next.x, dy = c.y - next.y, dz = c.z - next.z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            // A repeated point keeps the step it had.
            if (d2 > 0.0f) GradesPerFrame = (next.w - c.w) / ((50.0f / static_cast<float>(ms)) * d2);
        }
    }
    return Finish(eye, ms, true);
}

CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateIntroRink(GVec3<float>& eye, GVec3<float>& lookAt,
                                                               GVec3<float>& up, unsigned int ms)
{
    const int count = static_cast<int>(RinkPoints.size());
    if (count == 0) return Finish(eye, ms, true);
    if (PointIndex >= 0 && PointIndex + 1 < count) {
        const TPoints& c = RinkPoints[static_cast<std::uint32_t>(PointIndex)];
        const TPoints& n = RinkPoints[static_cast<std::uint32_t>(PointIndex + 1)];
        if (SegmentTicks == 0) SegmentTicks = static_cast<int>(c.Time);
        const float t = c.Time != 0.0f ? static_cast<float>(SegmentTicks) / c.Time : 0.0f;
        eye = Lerp(c.Eye, n.Eye, t);
        lookAt = Lerp(c.LookAt, n.LookAt, t);
        CurrentFOV = t * c.FOV + (1.0f - t) * n.FOV;
    } else {
        const TPoints& last = RinkPoints[static_cast<std::uint32_t>(count - 1)];
        eye = last.Eye;
        lookAt = last.LookAt;
        CurrentFOV = last.FOV;
    }
    up = GVec3<float>(0.0f, 0.0f, 1.0f);
    --SegmentTicks;
    if (SegmentTicks == 0) ++PointIndex;
    return Finish(eye, ms, true);
}

} // namespace qor
