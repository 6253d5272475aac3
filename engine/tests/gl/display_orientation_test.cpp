// The display's size, orientation, rotation, point conversions, video modes
// and the reference resolution: pure arithmetic, no graphics context.
#include <gtest/gtest.h>

#include <cmath>

#include "sal/display/Display.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"

namespace {

using qor::GVec2;
using qor::sal::CDisplay;
using qor::sal::CReferenceResolution;
using qor::sal::IDisplay;
using qor::sal::TScreenInfo;

// Each test describes the screen first and leaves the defaults behind.
class DisplayMath : public ::testing::Test {
protected:
    // The screen info is shared by the whole process, so a copy is taken before each test and put
    // back afterwards; without that, a size set by one test would reach the next.
    void SetUp() override { mSaved = qor::sal::GetScreenInfo(); }
    void TearDown() override { qor::sal::SetScreenInfo(mSaved); }
    static void Screen(int w, int h, float factor, bool tablet, bool landscapeLeft)
    {
        // Fields not set here keep TScreenInfo's defaults. The display's size in pixels is points
        // times the factor: 320 x 480 at factor 2 gives 640 x 960.
        TScreenInfo info;
        info.mWidthPoints = w;
        info.mHeightPoints = h;
        info.mRenderFactor = factor;
        info.mTablet = tablet;
        info.mLandscapeLeft = landscapeLeft;
        qor::sal::SetScreenInfo(info);
    }
    TScreenInfo mSaved;
};

struct TPoint {
    float x, y;
};

TEST_F(DisplayMath, DevicesTurnTheirFrames)
{
    const struct {
        const char* name;
        int w, h;
        float factor;
        bool tablet, left;
        // Pixels of the frame before it is turned: the phone keeps 320 x 480 although its
        // orientation is landscape, while the tablet described as 768 x 1024 is expected as 1024 x
        // 768.
        int width, height; // GetWidth, GetHeight
        // The native orientation is 1 for a frame taller than wide and 2 for a wider one. The
        // rotation counts quarter turns, so it is 0 where the frame is landscape already.
        int native, rotation;
        // Landscape right sets the flip on the phone, but not on the tablet, whose row also has
        // left = false.
        bool flip;
        int orientedW, orientedH;
        // With the frame W x H in pixels, rotation 1 takes (x, y) to (H - y, x), so (100, 50)
        // gives (480 - 50, 100) = (430, 100). Rotation 3 gives (y, W - x) = (50, 320 - 100) = (50,
        // 220). Input is in pixels, not points: the double-density row uses H = 960, hence 960 -
        // 100 = 860.
        TPoint in, out; // ConvertInputPoint
    } cases[] = {
        {"phone, landscape left", 320, 480, 1.0f, false, true, 320, 480, 1, 1, false, 480, 320, {100, 50}, {430, 100}},
        {"phone, landscape right", 320, 480, 1.0f, false, false, 320, 480, 1, 3, true, 480, 320, {100, 50}, {50, 220}},
        {"double-density phone", 320, 480, 2.0f, false, true, 640, 960, 1, 1, false, 960, 640, {200, 100}, {860, 200}},
        {"tablet reports portrait bounds",
         768,
         1024,
         1.0f,
         true,
         false,
         1024,
         768,
         2,
         0,
         false,
         1024,
         768,
         {100, 50},
         {100, 50}},
        {"landscape window", 480, 320, 2.0f, false, true, 960, 640, 2, 0, false, 960, 640, {12, 34}, {12, 34}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen(c.w, c.h, c.factor, c.tablet, c.left);
        CDisplay display;
        EXPECT_EQ(display.GetWidth(), c.width);
        EXPECT_EQ(display.GetHeight(), c.height);
        EXPECT_EQ(display.GetOrientation(), IDisplay::eLandscape);
        EXPECT_EQ(display.GetNativeOrientation(), c.native);
        EXPECT_EQ(display.GetVerticalFlip(), c.flip);
        EXPECT_EQ(display.GetRotation(), c.rotation);
        EXPECT_EQ(display.GetOrientedWidth(), c.orientedW);
        EXPECT_EQ(display.GetOrientedHeight(), c.orientedH);
        const GVec2<float> p = display.ConvertInputPoint(GVec2<float>(c.in.x, c.in.y));
        EXPECT_FLOAT_EQ(p.x, c.out.x);
        EXPECT_FLOAT_EQ(p.y, c.out.y);
    }
}

// Rotations by orientation and flip on one portrait screen, W = 320, H = 480.
TEST_F(DisplayMath, RotationByOrientationAndFlip)
{
    Screen(320, 480, 1.0f, false, true);
    const struct {
        IDisplay::EOrientation orientation;
        bool flip;
        // Landscape adds one quarter turn on this portrait screen and the flip adds two, so
        // flipped landscape is 3. No orientation behaves as portrait. Rotation 2 mirrors both
        // axes: (320 - 100, 480 - 50) = (220, 430).
        int rotation;
        TPoint out;  // of (100, 50)
        float angle; // degrees of the rotation matrix about z
    } cases[] = {
        {IDisplay::eOrientationNone, false, 0, {100, 50}, 0}, {IDisplay::eOrientationNone, true, 2, {220, 430}, 180},
        {IDisplay::ePortrait, false, 0, {100, 50}, 0},        {IDisplay::ePortrait, true, 2, {220, 430}, 180},
        {IDisplay::eLandscape, false, 1, {430, 100}, 90},     {IDisplay::eLandscape, true, 3, {50, 220}, 270},
    };
    CDisplay display;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " flip " << c.flip);
        // One display serves all the rows, so both settings are made each time; otherwise the flip
        // of the row before would carry over.
        display.SetOrientation(c.orientation);
        display.SetVerticalFlip(c.flip);
        EXPECT_EQ(display.GetRotation(), c.rotation);
        const GVec2<float> p = display.ConvertInputPoint(GVec2<float>(100, 50));
        EXPECT_FLOAT_EQ(p.x, c.out.x);
        EXPECT_FLOAT_EQ(p.y, c.out.y);
        const auto& m = display.GetRotationMatrix();
        const float rad = c.angle * 3.14159265f / 180.0f;
        // A tolerance is needed because pi is rounded to float, which leaves cos(90 degrees) a
        // tiny non-zero value. The minus sign belongs to row 0, column 1; swapped signs would mean
        // a turn the other way.
        EXPECT_NEAR(m(0, 0), std::cos(rad), 1e-6);
        EXPECT_NEAR(m(0, 1), -std::sin(rad), 1e-6);
        EXPECT_NEAR(m(1, 0), std::sin(rad), 1e-6);
        EXPECT_NEAR(m(1, 1), std::cos(rad), 1e-6);
        // The z axis and the translation are left alone, so these are compared exactly. The
        // offsets by W and H that ConvertInputPoint applies are not part of this matrix.
        EXPECT_EQ(m(2, 2), 1.0f);
        EXPECT_EQ(m(3, 3), 1.0f);
        EXPECT_EQ(m(0, 3), 0.0f);
    }
}

TEST_F(DisplayMath, PretransformedPointsAreOnlyRescaled)
{
    Screen(320, 480, 1.0f, false, true);
    CDisplay display; // turned: W 320, H 480
    // The point is already in the turned 480 x 320 frame, so its axes are not exchanged; each is
    // scaled to the unturned size: 480 * 320 / 480 = 320 and 320 * 480 / 320 = 480.
    GVec2<float> p = display.ConvertPretransformedPoint(GVec2<float>(480, 320));
    EXPECT_FLOAT_EQ(p.x, 320.0f);
    EXPECT_FLOAT_EQ(p.y, 480.0f);
    display.SetOrientation(IDisplay::ePortrait); // native: unchanged
    p = display.ConvertPretransformedPoint(GVec2<float>(7, 9));
    EXPECT_FLOAT_EQ(p.x, 7.0f);
    EXPECT_FLOAT_EQ(p.y, 9.0f);
}

TEST_F(DisplayMath, ScreenWithoutSizeLeavesPointsAlone)
{
    Screen(0, 0, 1.0f, false, false);
    CDisplay display;
    // With no size there is nothing to turn within: rotation 3 with W = 0 would give (4, -3), but
    // the point must come back unchanged.
    const GVec2<float> p = display.ConvertInputPoint(GVec2<float>(3, 4));
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.y, 4.0f);
}

TEST_F(DisplayMath, OneVideoModeOfTheScreenSize)
{
    Screen(320, 480, 2.0f, false, true);
    CDisplay display;
    // The single mode has the unturned size, 640 x 960, although the display's orientation is
    // landscape. That is why the search for 960 x 640 below finds nothing.
    EXPECT_EQ(display.GetVideoModeCount(), 1);
    int w = 0, h = 0;
    IDisplay::EPixelFormat f = IDisplay::ePixelFormatUnknown;
    ASSERT_TRUE(display.GetVideoModeInfo(0, w, h, f));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 960);
    EXPECT_EQ(f, IDisplay::ePixelFormatRGBA8888);
    // A value no mode here has, so that a failed query writing to its outputs would show.
    w = h = 5;
    EXPECT_FALSE(display.GetVideoModeInfo(1, w, h, f));
    EXPECT_EQ(w, 5); // untouched

    EXPECT_EQ(display.FindVideoMode(640, 960, IDisplay::ePixelFormatRGB565), 0); // format not compared
    EXPECT_EQ(display.FindVideoMode(960, 640, IDisplay::eAnyFormat), -1);
    // The size must match exactly; one pixel more is a different mode, not a near one.
    EXPECT_EQ(display.FindVideoMode(640, 961, IDisplay::eAnyFormat), -1);

    // A size without a mode is refused and leaves the current mode at -1, which in turn makes
    // Validate fail until a valid size is set.
    EXPECT_FALSE(display.SetCustomVideoMode(100, 100, IDisplay::eAnyFormat));
    EXPECT_EQ(display.GetVideoMode(), -1);
    EXPECT_FALSE(display.Validate(w, h)); // no mode set yet
    ASSERT_TRUE(display.SetCustomVideoMode(640, 960, IDisplay::eAnyFormat));
    EXPECT_EQ(display.GetVideoMode(), 0);
    ASSERT_TRUE(display.Validate(w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 960);
}

TEST_F(DisplayMath, MainDisplayIsTheFirstOneMade)
{
    // The main display is shared by the whole process, so this also requires that the tests before
    // left no display behind.
    ASSERT_EQ(IDisplay::GetMainDisplay(), nullptr);
    IDisplay* first = qor::sal::CreateDisplay();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(IDisplay::GetMainDisplay(), first);
    {
        // Its destructor runs at the end of this block; neither making nor destroying a second
        // display may change which one is the main one.
        CDisplay second;
        EXPECT_EQ(IDisplay::GetMainDisplay(), first);
    }
    EXPECT_EQ(IDisplay::GetMainDisplay(), first);
    // Destroying the main display clears the pointer, so no caller is left with a dangling one.
    // Destroying null must be accepted.
    qor::sal::DestroyDisplay(first);
    EXPECT_EQ(IDisplay::GetMainDisplay(), nullptr);
    qor::sal::DestroyDisplay(nullptr);
}

TEST_F(DisplayMath, ReferenceResolutionConversions)
{
    Screen(320, 480, 2.0f, false, true); // oriented 960 x 640
    CDisplay display;
    ASSERT_EQ(IDisplay::GetMainDisplay(), &display);
    CReferenceResolution reference(&display);

    // Not set: both conversions give their input.
    GVec2<float> p = reference.ConvertToReference(GVec2<float>(960, 640));
    EXPECT_FLOAT_EQ(p.x, 960.0f);
    GVec2<int> q = reference.ConvertToDisplay(GVec2<int>(3, 5));
    EXPECT_EQ(q.x, 3);
    EXPECT_EQ(q.y, 5);

    // Setting a resolution also enables the conversion. Display to reference multiplies by
    // reference / display, here 480 / 960 = 0.5 on x and 320 / 640 = 0.5 on y; the other direction
    // multiplies by 2.
    reference.SetResolution(480, 320);
    EXPECT_TRUE(reference.mEnabled);
    p = reference.ConvertToReference(GVec2<float>(960, 640));
    EXPECT_FLOAT_EQ(p.x, 480.0f);
    EXPECT_FLOAT_EQ(p.y, 320.0f);
    p = reference.ConvertToDisplay(GVec2<float>(240, 160));
    EXPECT_FLOAT_EQ(p.x, 480.0f);
    EXPECT_FLOAT_EQ(p.y, 320.0f);
    q = reference.ConvertToReference(GVec2<int>(3, 5)); // 1.5, 2.5 truncated
    EXPECT_EQ(q.x, 1);
    EXPECT_EQ(q.y, 2);
    q = reference.ConvertToReference(GVec2<int>(-3, -5)); // toward zero
    EXPECT_EQ(q.x, -1);
    EXPECT_EQ(q.y, -2);
    q = reference.ConvertToDisplay(GVec2<int>(1, 1));
    EXPECT_EQ(q.x, 2);
    EXPECT_EQ(q.y, 2);

    // These are the turned size, 960 x 640, not the 640 x 960 of the frame; the ratio is width
    // over height, 960 / 640 = 1.5.
    EXPECT_FLOAT_EQ(reference.GetDisplayWidth(), 960.0f);
    EXPECT_FLOAT_EQ(reference.GetDisplayHeight(), 640.0f);
    EXPECT_FLOAT_EQ(reference.GetDisplayRatio(), 1.5f);

    // A zero reference size cannot be divided by: points stay as they are.
    reference.SetResolution(0, 0);
    p = reference.ConvertToDisplay(GVec2<float>(10, 20));
    EXPECT_FLOAT_EQ(p.x, 10.0f);
    EXPECT_FLOAT_EQ(p.y, 20.0f);
}

// Keeping the aspect, one scale serves both axes: the reference fits inside
// the display and the layout grows along the display's longer side, so a
// square in reference units stays square on the screen.
TEST_F(DisplayMath, KeepingTheAspectScalesBothAxesByOneFactor)
{
    struct TCase {
        const char* name;
        int width, height; // screen points (render factor 1)
        bool tablet, portrait;
        bool keep;
        // The scale is the smaller of display width / 960 and display height / 640, and the layout
        // is the display divided by it. The 1920 x 1080 tablet has min(2, 1.6875) = 1.6875, giving
        // a layout about 1137.8 wide and 640 high. The portrait phone has min(2/3, 1.5) = 2/3,
        // giving 960 x 1440.
        float layoutW, layoutH;
        float scale; // display pixels per reference unit along both axes
    };
    const TCase cases[] = {
        {"the reference's own shape", 640, 960, false, false, true, 960, 640, 1.0f},
        {"16:9, wider", 1080, 1920, true, false, true, 1920.0f / 1.6875f, 640, 1.6875f},
        {"portrait frame, taller", 640, 960, false, true, true, 960, 1440, 2.0f / 3.0f},
        {"4:3, taller", 768, 1024, true, false, true, 960, 720, 1024.0f / 960.0f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Screen(c.width, c.height, 1.0f, c.tablet, true);
        CDisplay display;
        if (c.portrait) display.SetOrientation(IDisplay::ePortrait);
        CReferenceResolution reference(&display);
        reference.SetResolution(960, 640);
        reference.mKeepAspect = c.keep;
        const GVec2<float> layout = reference.GetLayoutSize();
        EXPECT_NEAR(layout.x, c.layoutW, 0.01f);
        EXPECT_NEAR(layout.y, c.layoutH, 0.01f);
        // The integer getters drop the fraction: 1137.78 is reported as 1137.
        EXPECT_EQ(reference.GetLayoutWidth(), int(c.layoutW));
        EXPECT_EQ(reference.GetLayoutHeight(), int(c.layoutH));
        const GVec2<float> d = reference.ConvertToDisplay(GVec2<float>(100, 100));
        EXPECT_NEAR(d.x, 100 * c.scale, 0.01f);
        EXPECT_NEAR(d.y, 100 * c.scale, 0.01f) << "the same scale across and down";
        const GVec2<float> back = reference.ConvertToReference(d);
        EXPECT_NEAR(back.x, 100, 0.01f);
        EXPECT_NEAR(back.y, 100, 0.01f);
    }

    // Without it each axis scales on its own, as before; and with no
    // reference resolution the layout is the display.
    Screen(1080, 1920, 1.0f, true, true);
    CDisplay display;
    CReferenceResolution reference(&display);
    reference.SetResolution(960, 640);
    EXPECT_EQ(reference.GetLayoutWidth(), 960);
    EXPECT_EQ(reference.GetLayoutHeight(), 640);
    const GVec2<float> d = reference.ConvertToDisplay(GVec2<float>(100, 100));
    // The scales differ here: 1920 / 960 = 2 across and 1080 / 640 = 1.6875 down, so 100 units
    // become 200 and 168.75.
    EXPECT_FLOAT_EQ(d.x, 200.0f);
    EXPECT_FLOAT_EQ(d.y, 168.75f);
    reference.mEnabled = false;
    reference.mKeepAspect = true;
    EXPECT_EQ(reference.GetLayoutWidth(), 1920);
    EXPECT_EQ(reference.GetLayoutHeight(), 1080);
}

TEST_F(DisplayMath, ConversionsWithoutDisplayGiveTheirInput)
{
    CReferenceResolution reference;
    reference.SetResolution(480, 320);
    const GVec2<float> p = reference.ConvertToReference(GVec2<float>(7, 8));
    EXPECT_FLOAT_EQ(p.x, 7.0f);
    EXPECT_FLOAT_EQ(p.y, 8.0f);
    // The ratio is zero when there is no display, instead of a division by a zero height.
    EXPECT_EQ(reference.GetDisplayRatio(), 0.0f);
}

// An object converts for the display it is made with, whichever display is
// the main one.
TEST_F(DisplayMath, AReferenceResolutionConvertsForItsOwnDisplay)
{
    Screen(320, 480, 1.0f, false, true);
    CDisplay main; // oriented 480 x 320
    ASSERT_EQ(IDisplay::GetMainDisplay(), &main);
    CDisplay other;
    other.SetOrientation(IDisplay::ePortrait); // oriented 320 x 480

    CReferenceResolution own(&other);
    own.SetResolution(240, 160);
    CReferenceResolution mains(&main);
    mains.SetResolution(240, 160);
    // Its own display is 320 x 480: 24 * 320 / 240 = 32 and 16 * 480 / 160 = 48. Had it used the
    // main display, the result would be (48, 32), as for the other object below.
    const GVec2<float> p = own.ConvertToDisplay(GVec2<float>(24, 16));
    EXPECT_FLOAT_EQ(p.x, 32.0f);
    EXPECT_FLOAT_EQ(p.y, 48.0f);
    EXPECT_FLOAT_EQ(own.GetDisplayWidth(), 320.0f);
    const GVec2<float> q = mains.ConvertToDisplay(GVec2<float>(24, 16));
    EXPECT_FLOAT_EQ(q.x, 48.0f);
    EXPECT_FLOAT_EQ(q.y, 32.0f);

    // Settings are the object's own: another one is left alone.
    own.mKeepAspect = true;
    own.SetResolution(100, 100);
    EXPECT_FALSE(mains.mKeepAspect);
    EXPECT_EQ(mains.mReferenceWidth, 240);
    // The scale is min(320 / 100, 480 / 100) = 3.2, so the layout is 320 / 3.2 = 100 by 480 / 3.2
    // = 150.
    EXPECT_EQ(own.GetLayoutWidth(), 100); // 320 x 480 keeping 100 x 100's aspect
    EXPECT_EQ(own.GetLayoutHeight(), 150);

    // Without a display it gives its input, whatever the main display.
    CReferenceResolution none;
    none.SetResolution(240, 160);
    // Falling back to the main display would show: 7 * 240 / 480 truncates to 3, and 8 * 320 / 160
    // is 16.
    EXPECT_EQ(none.ConvertToReference(GVec2<int>(7, 8)).x, 7);
    EXPECT_EQ(none.ConvertToDisplay(GVec2<int>(7, 8)).y, 8);
    EXPECT_EQ(none.GetDisplayRatio(), 0.0f);
}

} // namespace
