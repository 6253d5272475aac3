// The picture with effects: the "fx" entries and the per-redraw steps.
#include "gui/PictureFX.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "gui/base/CCanvas.h"
#include "res/CResLock.h"

namespace qor::gui {

// Draws a picture with the effects listed in its layout, and moves those effects on while drawing,
// so their state advances only with a redraw. Init turns each "fx" entry into a flag and its
// numbers. DrawFXSprite first works out position and angle from rotation and oscillation, then
// lets one of moving window, blink, distortion and displacement draw, the first active one in that
// order, or draws plainly. The colour for the following redraw is settled last. Time comes from
// mNow, which OnRender stores.
CControl* CreatePictureFX(void*) { return new (std::nothrow) CPictureFX(); }

namespace {

constexpr float kPi = 3.14159265358979f;

// Elapsed render milliseconds between two render times; a clock that went
// back counts nothing.
std::uint32_t Elapsed(std::int32_t now, std::int32_t last)
{
    // Widened to 64 bits because the difference of two 32-bit times can overflow: 1200 to 1000
    // gives 0, 1000 to 1016 gives 16.
    const long long d = static_cast<long long>(now) - last;
    return d > 0 ? static_cast<std::uint32_t>(std::min<long long>(d, 0x7fffffff)) : 0u;
}

} // namespace

void CPictureFX::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CPicture::Init(resource, context, gameDataManager);
    mScreenWidth = 480.0f;
    mMoveStart = mMoveEnd = mMoveX = mMoveSpeed = 0.0f;
    mMoveAxis = 0;
    mDistortRange = mDistortTimeOn = mDistortPlain = mDistortBurst = mDistortCount = 0;
    mDistortJustEnded = false;

    const res::CResLock fx = resource.DictFind(StrId("fx"));
    if (fx.GetType() != res::eDict) return;
    // Entries are told apart by their "type", not by their key. Different types add up, while a
    // second entry of one type overwrites the numbers of the first.
    for (std::uint32_t i = 0; i < fx.GetCount(); ++i) {
        const res::CResLock entry = fx.DictVal(i);
        if (entry.GetType() != res::eDict) continue;
        // A required key that is missing reads 0.
        const auto real = [&](const char* key, float def = 0.0f) { return entry.DictFind(StrId(key)).AsFloat(def); };
        // Tells a missing key from one that holds 0. Rotation and oscillate share mSelfStep, so an
        // entry without "self_step" must leave alone what another entry set.
        const auto has = [&](const char* key) { return entry.DictFind(StrId(key)).GetType() != res::eNull; };
        const StrId type = entry.DictFind(StrId("type")).AsStrId(StrId(""));
        if (type == StrId("Brightness")) {
            mBrightness = true;
        } else if (type == StrId("rotation")) {
            mRotation = true;
            mCenter = GVec2<float>(real("centerX"), real("centerY"));
            // The layout gives degrees and the sine and cosine need radians: 90 becomes about
            // 1.571. DrawFXSprite multiplies this by elapsed milliseconds, so it is an angle per
            // millisecond.
            mStep = real("step") * kPi / 180.0f;
            mPointAngle = mStep;
            if (has("self_step")) mSelfStep = real("self_step");
            mAngle = GetPropertyTReal(ePropAngle);
        } else if (type == StrId("oscillate")) {
            mOscillate = true;
            mOscAmplitude = GVec2<float>(real("x_disp"), real("y_disp"));
            mOscStep = GVec2<float>(real("x_step"), real("y_step"));
            mOscOffset = mOscStep;
            if (has("self_step")) mSelfStep = real("self_step");
            mAngle = GetPropertyTReal(ePropAngle);
        } else if (type == StrId("moving_window")) {
            mMovingWindow = true;
            mWindowStart = mWindowX = real("start_x");
            mWindowEnd = real("end_x");
            mWindowSize = GVec2<float>(static_cast<float>(entry.DictFind(StrId("width")).AsInt(0)),
                                       static_cast<float>(entry.DictFind(StrId("height")).AsInt(0)));
            mWindowSpeed = real("speed");
            mWindowAlpha = real("alpha");
        } else if (type == StrId("blink")) {
            mBlink = true;
            mBlinkOn = 0;
            // A counter above 99 is a phase that is not running, so blinking starts in its visible
            // phase.
            mBlinkOff = 101;
            mBlinkLast = 0;
        } else if (type == StrId("distortion")) {
            mDistortion = true;
            mDistortTimeOn = entry.DictFind(StrId("time_on")).AsUnsigned(0);
            mDistortRange = entry.DictFind(StrId("range")).AsUnsigned(0);
        } else if (type == StrId("displacement")) {
            mDisplacement = true;
            mMoveStart = mMoveX = real("start_x");
            mMoveEnd = real("end_x");
            mMoveSpeed = real("speed");
            // Any value above 1 is taken as 1.
            mMoveAxis = std::min(entry.DictFind(StrId("axis")).AsUnsigned(0), 1u);
            if (has("screen_width")) mScreenWidth = real("screen_width");
            // Remembered because displacement overwrites the visible position; the first displaced
            // redraw returns to this place, and the entry offset is computed from it.
            mHomePos = GVec2<float>(GetVisiblePropertyTReal(ePropX), GetVisiblePropertyTReal(ePropY));
            mMoveDone = false;
        }
    }
}

void CPictureFX::OnRender(int time)
{
    CControl::OnRender(time);
    Update();
    // Stored after the base step and Update, so a redraw made inside either of them would still
    // see the previous step's time.
    mNow = time;
}

void CPictureFX::Redraw(CCanvas* canvas)
{
    if (!canvas) return;
    canvas->Clear();
    DrawFXSprite(canvas);
}

GVec2<float> CPictureFX::RelativePointRotation(const GVec2<float>& centre, const GVec2<float>& point, float angle)
{
    // The point is moved so that the centre is the origin, turned, and moved back: (10, 0) around
    // (0, 0) by a quarter turn gives (0, 10).
    const float dx = point.x - centre.x;
    const float dy = point.y - centre.y;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return GVec2<float>(centre.x + dx * c - dy * s, centre.y + dx * s + dy * c);
}

void CPictureFX::BrightOscillate()
{
    // Red alone holds the level, and green and blue are overwritten with it, so a tint turns grey.
    // From 1.0 the level falls by 0.001 a redraw until it has just passed 0.8, then climbs back to
    // about 1.0, stays there for one redraw while the direction flips, and falls again. A level of
    // 0.6 or less that is not rising first flips to rising. The pace follows the number of
    // redraws, not the time.
    const float b = mColor.r;
    float next = b;
    if (mBrightnessRising && b < 1.0f) {
        next = b + 0.001f;
        mBrightnessRising = b < 1.0f;
    } else if (b <= 0.6f) {
        mBrightnessRising = true;
    } else if (mBrightnessRising) {
        mBrightnessRising = false;
    } else {
        next = b - 0.001f;
        mBrightnessRising = b <= 0.8f;
    }
    mColor.r = mColor.g = mColor.b = next;
}

void CPictureFX::DrawFXSprite(CCanvas* canvas)
{
    gfxGuiSpriteDesc sprite = GetSpriteDesc();
    sprite.mCenterX = sprite.mWidth * 0.5f;
    sprite.mCenterY = sprite.mHeight * 0.5f;
    // Leaves before any effect state changes, so the effects stand still while there is no
    // texture.
    if (sprite.mTexture.IsEmpty()) return;
    const GVec2<float> size = GetVisibleSize();
    const float w = size.x;
    const float h = size.y;
    const bool blend = GetPropertyBool(ePropAlphaBlend);
    canvas->SetBlendMode(static_cast<EBlendMode>(blend ? 1 : 0));
    GVec2<float> c(w * 0.5f, h * 0.5f);
    if (mRotation) {
        // The control's middle circles mCenter. It is turned from its unrotated place by the whole
        // angle each time, so rounding errors do not pile up in the position.
        c = RelativePointRotation(mCenter, c, mPointAngle);
        const float dt = static_cast<float>(static_cast<long long>(mNow) - mLastRotation);
        mLastRotation = mNow;
        mPointAngle += dt * mStep;
        mAngle += dt * mSelfStep;
    }
    // One oscillation step per axis; with oscillate off it only adds spin.
    const auto swing = [&](float centre, float amplitude, float step, float& offset, bool& back) {
        float at;
        if (mOscillate && offset < amplitude && !back) {
            at = centre + offset;
            offset += step;
        } else {
            at = centre - offset;
            offset -= step;
            back = offset <= 0.0f;
        }
        // Runs once for each axis, so a redraw adds self_step twice, whatever time has passed; the
        // rotation branch adds its time-based share on top.
        mAngle += mSelfStep;
        return at;
    };
    const float x = swing(c.x, mOscAmplitude.x, mOscStep.x, mOscOffset.x, mOscXBack);
    const float y = swing(c.y, mOscAmplitude.y, mOscStep.y, mOscOffset.y, mOscYBack);

    if (mMovingWindow) {
        mWindowX += static_cast<float>(static_cast<long long>(mNow) - mLastDraw) * mWindowSpeed;
        // Starts over at the end position: with start 0, end 480 and speed 0.1, a 16 ms redraw
        // moves the window by 1.6, and reaching 480 puts it back to 0.
        if (!(mWindowX < mWindowEnd)) mWindowX = mWindowStart;
        const gfxGuiSpriteDesc window(sprite.mTexture, mWindowX, 0, mWindowSize.x, mWindowSize.y);
        canvas->DrawSprite(mWindowX, 0, window, gal::TColor(1, 1, 1, mWindowAlpha), 0.0f);
        mLastDraw = mNow;
    } else if (mBlink) {
        const std::uint32_t dt = Elapsed(mNow, mBlinkLast);
        // One phase counts while the other waits above 99. At 16 ms a redraw, a phase counts 0, 16
        // and so on to 96, then reaches 112 after seven draws and sets the other to 0.
        if (mBlinkOn <= 99) {
            canvas->DrawSprite(x, y, sprite, w, h, mColor, 0.0f);
            mBlinkOn += dt;
            if (mBlinkOn > 99) mBlinkOff = 0;
        } else if (mBlinkOff <= 99) {
            gal::TColor hidden = mColor;
            hidden.a = 0.0f;
            canvas->DrawSprite(x, y, sprite, w, h, hidden, 0.0f);
            mBlinkOff += dt;
            if (mBlinkOff > 99) mBlinkOn = 0;
        }
        mBlinkLast = mNow;
    } else if (mDistortion) {
        const std::uint32_t dt = Elapsed(mNow, mDistortLast);
        // Plain drawing lasts until its time exceeds "range", then the burst runs until it reaches
        // "time_on". At 16 ms with range 500 and time_on 100, that is 32 plain redraws, then 7
        // distorted ones.
        if (mDistortPlain <= mDistortRange || mDistortJustEnded) {
            canvas->DrawSprite(x, y, sprite, mColor, mAngle);
            mDistortPlain += dt;
            mDistortBurst = 0;
            mDistortJustEnded = false;
        } else {
            gal::TColor ghost = mColor;
            // Held at 0 so that a faint picture gets no negative alpha: 1.0 gives ghosts of 0.5,
            // 0.4 gives 0.
            ghost.a = std::max(mColor.a - 0.5f, 0.0f);
            // Even redraws put the two ghosts above and below the picture, odd ones left and
            // right, which makes it shake.
            const bool even = mDistortCount % 2 == 0;
            canvas->DrawSprite(even ? x : x - 15, even ? y - 15 : y, sprite, ghost, mAngle);
            canvas->DrawSprite(even ? x : x + 15, even ? y + 15 : y, sprite, ghost, mAngle);
            gal::TColor main = mColor;
            main.a = std::max(mColor.a - 0.2f, 0.0f);
            canvas->DrawSprite(x, y, sprite, main, mAngle);
            ++mDistortCount;
            mDistortBurst += dt;
            if (mDistortBurst >= mDistortTimeOn) {
                mDistortJustEnded = true;
                mDistortPlain = 0;
                mDistortCount = 0;
            }
        }
        mDistortLast = mNow;
    } else if (mDisplacement) {
        if (mMoveFirstFrame) {
            SetVisiblePropertyTReal(ePropX, mHomePos.x);
            SetVisiblePropertyTReal(ePropY, mHomePos.y);
            mMoveFirstFrame = false;
        } else if (mMoveAxis == 0) {
            const float X = GetVisiblePropertyTReal(ePropX);
            // The sign of the speed decides on which side of the end position the run is over.
            const bool end = mMoveSpeed >= 0.0f ? mMoveEnd <= X : mMoveEnd > X;
            if (end) {
                mMoveX = mMoveStart;
                SetVisiblePropertyTReal(ePropX, mMoveX);
                mMoveDone = true;
            } else if (mLastDraw != 0) {
                // Capped at 34 ms so that a long pause causes no jump: at speed 100, a gap of 500
                // ms moves 3.4 units instead of 50.
                const float dt = static_cast<float>(std::min<long long>(static_cast<long long>(mNow) - mLastDraw, 34));
                const float old = mMoveX;
                mMoveX += dt / 1000.0f * mMoveSpeed;
                const float shift = mScreenWidth - mHomePos.x;
                // The first run is shifted by the distance from the home position to the screen
                // width: with width 480 and home 400, an mMoveX of 10 is shown at 90. Once an end
                // was reached, the unshifted position from before this step is used.
                SetVisiblePropertyTReal(ePropX,
                                        mMoveDone ? old : (mMoveSpeed >= 0.0f ? mMoveX + shift : mMoveX - shift));
            }
        }
        canvas->DrawSprite(x, y, sprite, w, h, mColor, 0.0f);
        mLastDraw = mNow;
    } else {
        canvas->DrawSprite(x, y, sprite, w, h, mColor, mAngle);
    }
    if (mBrightness)
        BrightOscillate();
    else
        mColor = GetColor();
    // Puts the canvas back to mode 0, so that later drawing on it does not inherit the blending.
    if (blend) canvas->SetBlendMode(static_cast<EBlendMode>(0));
}

} // namespace qor::gui
