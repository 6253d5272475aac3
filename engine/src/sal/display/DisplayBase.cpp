/*
 * Holds what displays have in common: the main display pointer, the search through video modes and
 * the turn between the screen's native orientation and the wanted one. A display claims the main
 * pointer if it is free and clears it in its destructor if it still holds it. SetOrientation and
 * SetVerticalFlip both end in UpdateOrientation, which derives the native orientation, the
 * rotation and its matrix from the present size. The point conversions read those results, so a
 * changed size needs another UpdateOrientation first.
 */
#include "sal/display/DisplayBase.h"

#include <cmath>

namespace qor::sal {

IDisplay* sDisplayBase = nullptr;

void IDisplay::SetMainDisplay(IDisplay* display) { sDisplayBase = display; }
IDisplay* IDisplay::GetMainDisplay() { return sDisplayBase; }

CDisplayBase::CDisplayBase()
{
    if (!sDisplayBase) sDisplayBase = this;
}

CDisplayBase::~CDisplayBase()
{
    if (sDisplayBase == this) sDisplayBase = nullptr;
}

bool CDisplayBase::SetVideoMode(int i)
{
    // Stored before the call, so that _SetVideoMode can already read the new index.
    mVideoMode = i;
    return _SetVideoMode(i);
}

int CDisplayBase::FindVideoMode(unsigned int width, unsigned int height, EPixelFormat format)
{
    const int count = GetVideoModeCount();
    for (int i = 0; i < count; ++i) {
        int w = 0;
        int h = 0;
        EPixelFormat f = ePixelFormatUnknown;
        if (!GetVideoModeInfo(i, w, h, f)) continue;
        // Negative sizes are ruled out before the cast, which would turn -1 into 4294967295.
        if (w >= 0 && h >= 0 && static_cast<unsigned int>(w) == width && static_cast<unsigned int>(h) == height &&
            (format == eAnyFormat || f == format))
            return i;
    }
    return -1;
}

// The arguments are output only: each receives the display's side if it equals that of the current
// mode, otherwise -1.
bool CDisplayBase::Validate(int& width, int& height)
{
    int w = 0;
    int h = 0;
    EPixelFormat f = ePixelFormatUnknown;
    // Without a readable mode every size is refused.
    if (!GetVideoModeInfo(mVideoMode, w, h, f)) {
        width = -1;
        height = -1;
        return false;
    }
    width = GetWidth() == w ? GetWidth() : -1;
    height = GetHeight() == h ? GetHeight() : -1;
    return width != -1 && height != -1;
}

bool CDisplayBase::SetCustomVideoMode(unsigned int width, unsigned int height, EPixelFormat format)
{
    const int mode = FindVideoMode(width, height, format);
    if (mode < 0) return false;
    return SetVideoMode(mode);
}

void CDisplayBase::SetOrientation(EOrientation orientation)
{
    mOrientation = orientation;
    UpdateOrientation();
}

void CDisplayBase::SetVerticalFlip(bool flip)
{
    mVerticalFlip = flip;
    UpdateOrientation();
}

int CDisplayBase::GetOrientedWidth() const { return mNativeOrientation == mOrientation ? GetWidth() : GetHeight(); }

int CDisplayBase::GetOrientedHeight() const { return mNativeOrientation == mOrientation ? GetHeight() : GetWidth(); }

void CDisplayBase::UpdateOrientation()
{
    // A square screen counts as portrait.
    mNativeOrientation = GetHeight() < GetWidth() ? eLandscape : ePortrait;

    constexpr double kPi = 3.14159265358979323846;
    // Half the turn angle, as the quaternion needs it: mRotation counts quarter turns, so 1 goes
    // with pi/4 and 3 with 3 pi/4.
    double half;
    if (mOrientation != eOrientationNone && mOrientation != mNativeOrientation) {
        mRotation = mVerticalFlip ? 3 : 1;
        half = mVerticalFlip ? 3.0 * kPi / 4.0 : kPi / 4.0;
    } else {
        mRotation = mVerticalFlip ? 2 : 0;
        half = mVerticalFlip ? kPi / 2.0 : 0.0;
    }

    // Unit quaternion (0, 0, sin h, cos h): a rotation about z by 2h.
    const float z = static_cast<float>(std::sin(half));
    const float w = static_cast<float>(std::cos(half));
    const float zz = z * z;
    const float zw = z * w;
    // For mRotation 1, z and w are both 0.7071, so zz and zw are 0.5 and the upper left 2 x 2
    // block is 0, -1, 1, 0.
    mRotationMatrix = GMat4x4<float>{{1.0f - 2.0f * zz, -2.0f * zw, 0.0f, 0.0f, 2.0f * zw, 1.0f - 2.0f * zz, 0.0f, 0.0f,
                                      0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
}

GVec2<float> CDisplayBase::ConvertInputPoint(GVec2<float> p) const
{
    const float W = static_cast<float>(GetWidth());
    const float H = static_cast<float>(GetHeight());
    // A screen without size has no frame to turn into.
    if (!(W > 0.0f) || !(H > 0.0f)) return p;

    GVec2<float> r = p;
    switch (mRotation) {
    case 1: r = GVec2<float>(((H - p.y) / H) * W, (p.x / W) * H); break;
    case 2: r = GVec2<float>(W - p.x, H - p.y); break;
    case 3: r = GVec2<float>((p.y / H) * W, ((W - p.x) / W) * H); break;
    default: break;
    }
    // The switch leaves the point within W x H, but the turned picture is H x W. On a 1080 x 1920
    // screen with mRotation 1, the point (0, 0) becomes (1080, 0) above and (1920, 0) here.
    if (mOrientation != eOrientationNone && mOrientation != mNativeOrientation) {
        r.x = r.x * (H / W);
        r.y = r.y * (W / H);
    }
    return r;
}

GVec2<float> CDisplayBase::ConvertPretransformedPoint(GVec2<float> p) const
{
    const GVec2<float> scale = GetPretransformScale();
    return GVec2<float>(p.x * scale.x, p.y * scale.y);
}

// The inverse of the final stretch in ConvertInputPoint: on a 1080 x 1920 screen turned to
// landscape, (1920, 1080) scales back to (1080, 1920).
GVec2<float> CDisplayBase::GetPretransformScale() const
{
    const float W = static_cast<float>(GetWidth());
    const float H = static_cast<float>(GetHeight());
    if (!(W > 0.0f) || !(H > 0.0f)) return GVec2<float>(1.0f, 1.0f);
    if (mOrientation != eOrientationNone && mOrientation != mNativeOrientation) return GVec2<float>(W / H, H / W);
    return GVec2<float>(1.0f, 1.0f);
}

} // namespace qor::sal
