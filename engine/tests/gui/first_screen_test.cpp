// The game's first screen as authored in data/pak/ui/first.ui.txt, opened by
// the GUI system with the stock controls on a headless OpenGL ES context on
// screens of several shapes: the springs place the title and the two
// buttons, the controls slide in on the GUI's 33 ms clock, arrow keys move
// the focus along the springs, a touch on a button raises its action to a
// listener, and the drawn frame shows the title's picture filling its box
// and the buttons' text inside theirs, scaled by one factor across and down.
// Skips where no headless context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "gui_input_fixture.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/gui/gfxGui.h"
#include "gui/base/CControl.h"
#include "gui/base/CFontManager.h"
#include "gui/base/CLayout.h"
#include "gui/base/CLayoutCreator.h"
#include "gui/base/ControlFactory.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/GameDataManager.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"
#include "vyn/io/FileSystem.h"
#include "vyn/mem/memory.h"
#include "TextureReadback.h"
#include "gui/widgets/StockWidgets.h"

namespace qor::guitest {
namespace {

using gui::CGuiSystem;
using gui::TGuiInputEvent;
using Rgb = std::array<int, 3>;

constexpr std::uint32_t kKeyLeft = 14;
constexpr std::uint32_t kKeyRight = 15;
constexpr std::uint32_t kKeyUp = 12;
constexpr std::uint32_t kKeyOk = 16;

// Actions as heard; names are case-insensitive, so they are kept as names.
class CHeard {
public:
    bool Hear(const HStrNS& action)
    {
        mHeard.push_back(action);
        return false;
    }
    std::vector<HStrNS> mHeard;
};

// The authored text document, read from the source tree.
std::string AuthoredText(const char* relative)
{
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TBox {
    int left, top, width, height;
};

// A screen: its size, the configuration named, the reference resolution
// (0: the screen's own size) and whether it keeps its aspect, and the boxes
// the springs give the controls in layout units.
struct TScreen {
    int width, height;
    const char* configuration; // "" for none named
    int refWidth, refHeight;
    bool keepAspect;
    TBox title, play, practice;
};

// The logo the file names, as a texture document of 4 x 2 opaque texels
// sampled at the nearest texel: a green top row over a red bottom row, so
// the frame shows where the picture's box lies, which way up it is and that
// it is stretched to the box.
constexpr const char* kLogo = "ui/menus/title_logo.tex";
std::string LogoTexture()
{
    return "{ .Type Texture2D .Format R8G8B8A8 .SizeX 4 .SizeY 2 .MinFilter Nearest .MagFilter Nearest"
           " .WrapS Clamp .WrapT Clamp .Mips [ [!1 00ff00ff00ff00ff00ff00ff00ff00ff"
           " ff0000ffff0000ffff0000ffff0000ff ] ] }";
}

// A font of solid blocks for every capital: text ink is one bar per word,
// so its extent on the screen shows the scale across and down.
gui::TFontSource BlockFont()
{
    gui::TFontSource f;
    f.mHeight = 10;
    f.mAscender = 8;
    f.mDescender = 2;
    f.mGlyphs.push_back(Glyph(' ', 0, 0, 9, {}));
    for (char c = 'A'; c <= 'Z'; ++c)
        f.mGlyphs.push_back(Glyph(
            static_cast<std::uint16_t>(c), 0, 8, 9,
            {"#########", "#########", "#########", "#########", "#########", "#########", "#########", "#########"}));
    return f;
}
void PrintTo(const TScreen& s, std::ostream* out) { *out << s.width << "x" << s.height << " " << s.configuration; }

class FirstScreen : public ::testing::TestWithParam<TScreen> {
protected:
    void SetUp() override
    {
        {
            sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16)) GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << probe.LastError();
        }
        mWidth = GetParam().width;
        mHeight = GetParam().height;
        sal::TScreenInfo screen;
        screen.mWidthPoints = mWidth;
        screen.mHeightPoints = mHeight;
        screen.mRenderFactor = 1.0f;
        sal::SetScreenInfo(screen);
        mDisplay = vyn::mem::New<sal::CDisplay>();
        mReference.SetDisplay(mDisplay);
        mReference.SetResolution(GetParam().refWidth ? GetParam().refWidth : mWidth,
                                 GetParam().refHeight ? GetParam().refHeight : mHeight);
        mReference.mKeepAspect = GetParam().keepAspect;
        // The picture is named relative to the data folder: the test's own.
        vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
        ASSERT_NE(files, nullptr);
        mSavedFolder = files->GetWorkingFolder();
        ASSERT_TRUE(files->Init(vyn::io::CPath(mFolder.File("").c_str())));
        mRestoreFolder = true;
        ASSERT_TRUE(files->CreatePath(vyn::io::CPath(mFolder.File("ui/menus/").c_str())));
        {
            CTextDoc logo(LogoTexture().c_str());
            ASSERT_FALSE(logo.Root().IsEmpty());
            ASSERT_TRUE(res::SaveRes(*files, resFileId(mFolder.File(kLogo).c_str()), *logo.Root().GetRes(),
                                     res::eCompressionNone, false));
        }
        mRender = vyn::mem::New<gal::CRenderAPI>(mDisplay);
        ASSERT_TRUE(mRender && mRender->IsValid());
        ASSERT_TRUE(mApi.Create(mRender, mDocs.Get(), qor::vyn::io::CFileSystem::GetInstance()));
        mApi.Get()->GetGui()->SetReferenceResolution(&mReference);
        ASSERT_TRUE(gui::RegisterStockWidgets(mFactory));

        mSystem = vyn::mem::New<CGuiSystem>(mLayouts, mReference);
        ASSERT_TRUE(mSystem->Init(mApi, mRender, mDocs.Get(), &mData));
        mSystem->RegisterActionListener(CGuiSystem::TActionListener(&mHeard, &CHeard::Hear));
        // Every font slot a layout may name (the buttons use the fifth) is
        // blocks.
        ASSERT_TRUE(SaveFont(mFolder.File("font.fnt"), BlockFont()));
        for (std::uint32_t slot = 0; slot < 13; ++slot)
            ASSERT_TRUE(mSystem->GetFontManager()->AddFont(slot, resFileId(mFolder.File("font.fnt").c_str())));

        // The UI file as the data build makes it: the text document parsed
        // and stored in binary form under its name.
        const std::string text = AuthoredText("data/pak/ui/first.ui.txt");
        ASSERT_FALSE(text.empty());
        CTextDoc doc(text.c_str());
        ASSERT_FALSE(doc.Root().IsEmpty());
        mFile = mFolder.File("first.ui");
        ASSERT_TRUE(res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(mFile.c_str()),
                                 *doc.Root().GetRes(), res::eCompressionNone, false));
    }
    void TearDown() override
    {
        vyn::mem::Delete(mSystem);
        mApi.Reset();
        vyn::mem::Delete(mRender);
        vyn::mem::Delete(mDisplay);
        if (mRestoreFolder) (void)vyn::io::CFileSystem::GetInstance()->Init(mSavedFolder);
    }

    // One GUI frame after `ms` more milliseconds, as the application's
    // scheduler runs it: the update process, then the render process.
    void Step(unsigned ms)
    {
        mClock.Advance(ms);
        mSystem->Update(mClock.Now());
        mSystem->PreRender();
        mSystem->OnRender(mClock.Now());
    }
    gui::CLayout& Layout() const { return *static_cast<gui::CLayout*>(mSystem->GetLayout(0)); }
    gui::CControl& Control(const char* name) const
    {
        gui::CControl* control = mSystem->FindControl(HStrNS(name));
        EXPECT_NE(control, nullptr) << name;
        return *control;
    }
    std::string Focused() const
    {
        const std::int32_t f = Layout().GetFocused();
        return f < 0 ? "-" : Layout().GetControl(static_cast<std::uint32_t>(f))->GetName().c_str();
    }
    bool Key(std::uint32_t code) { return PressKey(*mSystem, code); }
    bool Touch(TGuiInputEvent::EAction action, int x, int y)
    {
        TGuiInputEvent e = PointerEvent(action, x, y);
        return mSystem->OnInputEvent(e);
    }

    // Layer "0" (the first layout's) drawn over a blue screen; RGB per
    // pixel, top row first.
    std::vector<Rgb> Frame()
    {
        gal::CRenderManager* manager = mRender->GetRenderManager();
        gal::CRenderTargetBase* target = mRender->GetRenderTarget();
        gal::CTextureBase* color = manager->GetTarget(mWidth, mHeight, HStrNS("R8G8B8A8"), gal::EFilterType(0),
                                                      gal::EFilterType(0), gal::EWrapType(0), gal::EWrapType(0));
        if (!target || !color) return {};
        EXPECT_TRUE(target->PushViewport());
        target->SetColorTarget(color);
        EXPECT_TRUE(target->Validate());
        target->Clear(gal::TColor(0, 0, 1, 1), 1.0f, 0, 3);
        const gfxGuiLayer layer = mSystem->GetLayer(HStrNS("0"));
        for (std::uint32_t i = 0; i < layer.GetNumObject(); ++i)
            EXPECT_TRUE(layer.GetObjectByIdx(i).Get()->Render(target));
        const std::vector<std::uint8_t> bottomUp = qortest::ReadTextureRGBA(color, mWidth, mHeight);
        target->SetColorTarget(nullptr);
        EXPECT_TRUE(target->PopViewport());
        manager->ReleaseTarget(color);
        std::vector<Rgb> pixels(std::size_t(mWidth) * mHeight);
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x) {
                const std::uint8_t* p = &bottomUp[(std::size_t(mHeight - 1 - y) * mWidth + x) * 4];
                pixels[std::size_t(y) * mWidth + x] = {p[0], p[1], p[2]};
            }
        return pixels;
    }

    CTempFolder mFolder;
    CDocManager mDocs;
    CHandClock mClock;
    gui::CGameDataManager mData;
    gui::CControlFactory mFactory;
    gui::CLayoutCreator mLayouts{&mFactory};
    CHeard mHeard;
    sal::CDisplay* mDisplay = nullptr;
    gal::CRenderAPI* mRender = nullptr;
    sal::CReferenceResolution mReference; // of mDisplay
    gfxAPI mApi;
    CGuiSystem* mSystem = nullptr;
    std::string mFile;
    vyn::io::CPath mSavedFolder;
    bool mRestoreFolder = false;
    int mWidth = 0, mHeight = 0;
};

std::string Where(const gui::CControl& c)
{
    const GVec2<float> p = c.GetPosition();
    const GVec2<float> s = c.GetSize();
    return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + " " + std::to_string(int(s.x)) + "x" +
           std::to_string(int(s.y));
}
std::string Where(const TBox& b)
{
    return std::to_string(b.left) + "," + std::to_string(b.top) + " " + std::to_string(b.width) + "x" +
           std::to_string(b.height);
}

TEST_P(FirstScreen, OpensLaysOutSlidesInTakesKeysAndTouchesAndDraws)
{
    const TScreen& screen = GetParam();
    // The file is laid out for 960 x 640, as the game tells the GUI.
    dtl::vector<HStrNS> names;
    if (*screen.configuration) ASSERT_TRUE(names.push_back(HStrNS(screen.configuration)));
    mSystem->Reconfigure(960, 640, names);
    mSystem->PreRender(); // the layout size comes from the render pass
    ASSERT_TRUE(mSystem->LoadUI(vyn::io::CFileId(mFile.c_str())));
    ASSERT_EQ(mSystem->GetLayoutCount(), 1u);
    ASSERT_EQ(Layout().GetControlCount(), 3u);
    EXPECT_EQ(Layout().GetConfiguration(), *screen.configuration ? 1 : 0);
    EXPECT_EQ(mSystem->GetFocusedLayout(), 0);
    EXPECT_EQ(Focused(), "play") << "declared focused";

    // The springs place every control for the screen at once; what is seen
    // slides there on the GUI's clock.
    EXPECT_EQ(Where(Control("title")), Where(screen.title));
    EXPECT_EQ(Where(Control("play")), Where(screen.play));
    EXPECT_EQ(Where(Control("practice")), Where(screen.practice));
    int steps = 0;
    Step(0);
    EXPECT_FALSE(Layout().IsAnimationFinished()) << "the controls slide in";
    EXPECT_LT(Control("title").GetVisiblePosition().y, float(screen.title.top)) << "from above";
    EXPECT_GT(Control("play").GetVisiblePosition().y, float(screen.play.top)) << "from below";
    while (!Layout().IsAnimationFinished() && steps < 60) {
        Step(gui::CGuiSystem::kStepMs);
        ++steps;
    }
    EXPECT_TRUE(Layout().IsAnimationFinished());
    EXPECT_LT(steps, 30) << "in place within a second";
    for (const char* name : {"title", "play", "practice"}) {
        const gui::CControl& c = Control(name);
        EXPECT_EQ(c.GetVisiblePosition(), c.GetPosition()) << name;
    }

    // Keys: the arrows walk the spring between the buttons; the border ends
    // the walk (no other layout to go to); OK is no control's key, so it is
    // left for the game-state machine.
    EXPECT_TRUE(Key(kKeyRight));
    EXPECT_EQ(Focused(), "practice");
    EXPECT_FALSE(Key(kKeyRight));
    EXPECT_EQ(Focused(), "practice");
    EXPECT_TRUE(Key(kKeyLeft));
    EXPECT_EQ(Focused(), "play");
    EXPECT_FALSE(Key(kKeyUp)) << "nothing focusable above the buttons";
    EXPECT_EQ(Focused(), "play");
    EXPECT_FALSE(Key(kKeyOk));
    EXPECT_TRUE(mHeard.mHeard.empty());

    // A touch on "PRACTICE" takes the focus and raises its action; one on
    // the title or on nothing raises none.
    const TBox& p = screen.practice;
    EXPECT_TRUE(Touch(TGuiInputEvent::ePress, p.left + p.width / 2, p.top + p.height / 2));
    EXPECT_TRUE(Touch(TGuiInputEvent::eRelease, p.left + p.width / 2, p.top + p.height / 2));
    EXPECT_EQ(mHeard.mHeard, std::vector<HStrNS>{HStrNS("PRACTICE")});
    EXPECT_EQ(Focused(), "practice");
    const TBox& t = screen.title;
    (void)Touch(TGuiInputEvent::ePress, t.left + 2, t.top + 2);
    (void)Touch(TGuiInputEvent::eRelease, t.left + 2, t.top + 2);
    EXPECT_FALSE(Touch(TGuiInputEvent::ePress, 1, mHeight / 2)) << "nothing there";
    (void)Touch(TGuiInputEvent::eRelease, 1, mHeight / 2);
    const TBox& b = screen.play;
    EXPECT_TRUE(Touch(TGuiInputEvent::ePress, b.left + 3, b.top + 3));
    EXPECT_TRUE(Touch(TGuiInputEvent::eRelease, b.left + 3, b.top + 3));
    EXPECT_EQ(mHeard.mHeard, (std::vector<HStrNS>{HStrNS("PRACTICE"), HStrNS("PLAY")}));
    EXPECT_EQ(Focused(), "play");

    // The frame: the logo's green over red filling the title box as the
    // screen shows it (layout units times the one scale), the buttons'
    // yellow ink inside theirs, and nothing drawn outside the boxes.
    Step(gui::CGuiSystem::kStepMs);
    const std::vector<Rgb> pixels = Frame();
    ASSERT_EQ(pixels.size(), std::size_t(mWidth) * mHeight);
    const GVec2<float> layout = mReference.GetLayoutSize();
    const float scaleX = float(mWidth) / layout.x, scaleY = float(mHeight) / layout.y;
    EXPECT_NEAR(scaleX, scaleY, 0.002f) << "one scale across and down";
    const auto inside = [&](const TBox& box, int x, int y) {
        return x + 1 >= box.left * scaleX && x <= (box.left + box.width) * scaleX && y + 1 >= box.top * scaleY &&
               y <= (box.top + box.height) * scaleY;
    };
    struct TExtent {
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
        void Add(int x, int y)
        {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    } green, red;
    int inkPlay = 0, inkPractice = 0, stray = 0;
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x) {
            const Rgb& c = pixels[std::size_t(y) * mWidth + x];
            const bool yellow = c[0] > 200 && c[1] > 200 && c[2] < 60;
            if (inside(screen.title, x, y)) {
                if (c == Rgb{0, 255, 0}) green.Add(x, y);
                if (c == Rgb{255, 0, 0}) red.Add(x, y);
            } else if (inside(screen.play, x, y)) {
                inkPlay += yellow;
            } else if (inside(screen.practice, x, y)) {
                inkPractice += yellow;
            } else if (c != Rgb{0, 0, 255}) {
                ++stray;
            }
        }
    EXPECT_GT(inkPlay, 0);
    EXPECT_GT(inkPractice, 0);
    EXPECT_EQ(stray, 0) << "nothing drawn outside the boxes";
    // The picture is stretched to its box (.scale), not drawn at its 4 x 2
    // texels: each row spans the box across, the green one its upper half
    // and the red one its lower half (give or take the edge pixels).
    ASSERT_GE(green.right, green.left) << "the logo shows";
    ASSERT_GE(red.right, red.left) << "all of it";
    const float boxLeft = t.left * scaleX, boxRight = (t.left + t.width) * scaleX;
    const float boxTop = t.top * scaleY, boxMiddle = (t.top + t.height * 0.5f) * scaleY,
                boxBottom = (t.top + t.height) * scaleY;
    for (const TExtent* row : {&green, &red}) {
        EXPECT_NEAR(row->left, boxLeft, 2.0f);
        EXPECT_NEAR(row->right + 1, boxRight, 2.0f);
    }
    EXPECT_NEAR(green.top, boxTop, 2.0f) << "right way up";
    EXPECT_NEAR(green.bottom + 1, boxMiddle, 2.0f);
    EXPECT_NEAR(red.top, boxMiddle, 2.0f);
    EXPECT_NEAR(red.bottom + 1, boxBottom, 2.0f);
    // Inside its edges the box is all logo.
    int gaps = 0;
    for (int y = int(boxTop) + 2; y < int(boxBottom) - 2; ++y)
        for (int x = int(boxLeft) + 2; x < int(boxRight) - 2; ++x) {
            const Rgb& c = pixels[std::size_t(y) * mWidth + x];
            gaps += c != Rgb{0, 255, 0} && c != Rgb{255, 0, 0};
        }
    EXPECT_EQ(gaps, 0) << "the picture fills its box";
}

// At the design size the controls sit where the file puts them. A wider
// layout shares its extra width among the soft gaps across in proportion to
// their design lengths (210 | 210 for the title, 200 | 80 | 200 for the
// buttons), each gap a whole unit: 1137 x 640 gives the title 88 of its 177
// more and the buttons 73 and 29. A taller one gives its extra height to the
// soft gaps below the title and above the buttons: the title's gap to the
// top and the buttons' to the bottom are hard, so the title stays at 8 (28
// on a "wide" screen) and the buttons go down by 80. With the aspect kept, a
// 16:9 screen lays out at 1137 x 640 and a 4:3 one at 960 x 720, each drawn
// at one scale.
INSTANTIATE_TEST_SUITE_P(
    OnScreensOfEveryShape, FirstScreen,
    ::testing::Values(
        TScreen{960, 640, "", 0, 0, false, {210, 8, 540, 202}, {200, 540, 240, 64}, {520, 540, 240, 64}},
        TScreen{960, 640, "wide", 0, 0, false, {210, 28, 540, 202}, {200, 540, 240, 64}, {520, 540, 240, 64}},
        TScreen{1920, 1080, "wide", 960, 640, true, {298, 28, 540, 202}, {273, 540, 240, 64}, {622, 540, 240, 64}},
        TScreen{1024, 768, "", 960, 640, true, {210, 8, 540, 202}, {200, 620, 240, 64}, {520, 620, 240, 64}}),
    [](const ::testing::TestParamInfo<TScreen>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
               (*info.param.configuration ? std::string("_") + info.param.configuration : std::string()) +
               (info.param.keepAspect ? "_kept" : "");
    });

} // namespace
} // namespace qor::guitest
