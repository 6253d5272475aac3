// Every stock widget from one UI file, opened by the GUI system on a
// headless OpenGL ES context and driven as the game drives it: labels and
// buttons show their texts (a long one scrolling under the GUI's ticks);
// keys and touches move a label menu bound to a setting and the settings
// provider holds the new value; the entry box is typed into through the
// platform field by the scripted keyboard and hands "text" and "nonempty"
// to its bound settings; the dock's icons sit on their slots and the
// picture shows its texture (its double-resolution file when sprites are
// doubled), read back as pixels. Skips where no headless context can be
// made.
#include "../gui/font_fixture.h"
#include "../gui/gui_input_fixture.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "anm/api/anmAPI.h"
#include "anm/codecs/AnimCodecLayer.h"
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
#include "gui/game/Settings.h"
#include "gui/widgets/CDock.h"
#include "gui/widgets/CLabelMenu.h"
#include "gui/widgets/CPicture.h"
#include "gui/widgets/CTextEntryBox.h"
#include "gui/widgets/CTextLabel.h"
#include "gui/widgets/CTextScroller.h"
#include "gui/widgets/StockWidgets.h"
#include "sal/app/AppViews.h"
#include "sal/app/GLView.h"
#include "sal/app/ScriptedTextInput.h"
#include "sal/app/ShellLog.h"
#include "sal/app/TextInputDriver.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/Path.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/strings/CHStrMgr.h"
#include "TextureReadback.h"
#include "quiet_log.h"

namespace qor::guitest {
namespace {

using gui::CGuiSystem;
using gui::TGuiInputEvent;
using Rgb = std::array<int, 3>;

const char* const kStockWidgetsUi =
#include "stock_widgets.ui.inc"
    ;

constexpr int kW = 480;
constexpr int kH = 320;
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};

// A texture document of width x height texels all of one RGBA colour.
std::string TextureDoc(int width, int height, const char* rgba)
{
    std::string texels;
    texels.reserve(std::size_t(width) * height * 8);
    for (int i = 0; i < width * height; ++i) texels += rgba;
    return "{ .Type Texture2D .Format R8G8B8A8 .SizeX " + std::to_string(width) + " .SizeY " + std::to_string(height) +
           " .Mips [ [!1 " + texels + " ] ] }";
}

class CHeard {
public:
    // Actions are case-insensitive names spelled as first interned (the
    // button's "play" before its action "Play"): heard in lower case.
    bool Hear(const HStrNS& action)
    {
        std::string text = action.c_str();
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        mHeard.push_back(text);
        return true;
    }
    std::vector<std::string> mHeard;
};

class StockWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init());
        ASSERT_TRUE(CPropHolder::StartGlobal());
        mPropsStarted = true;
        {
            sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16)) GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << probe.LastError();
        }
        sal::app::SetShellLogSink(&qor::apptest::Quiet);
        sal::app::SetAppObjects(nullptr, &mView, nullptr);
        sal::TScreenInfo screen;
        screen.mWidthPoints = kW;
        screen.mHeightPoints = kH;
        screen.mRenderFactor = 1.0f;
        sal::SetScreenInfo(screen);

        // The pictures and icons are named relative to the data folder.
        vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
        ASSERT_NE(files, nullptr);
        mSavedFolder = files->GetWorkingFolder();
        ASSERT_TRUE(files->Init(vyn::io::CPath(mFolder.File("").c_str())));
        mRestoreFolder = true;
        for (const char* icon : {"a", "b", "c", "d", "e"})
            WriteDoc((std::string("icons/") + icon + ".tex").c_str(), TextureDoc(64, 64, "ffffffff"));
        WriteDoc("outside.tex", TextureDoc(64, 64, "ffffffff"));
        WriteDoc("logo.tex", TextureDoc(8, 8, "ff0000ff"));
        WriteDoc("logo_x2.tex", TextureDoc(16, 16, "00ff00ff"));
        ASSERT_TRUE(SaveFont(mFolder.File("main.fnt"), FixtureFont()));

        mDisplay = vyn::mem::New<sal::CDisplay>();
        mRender = vyn::mem::New<gal::CRenderAPI>(mDisplay);
        ASSERT_TRUE(mRender && mRender->IsValid());
        // The screen is the reference resolution.
        mReference.SetDisplay(mDisplay);
        mReference.SetResolution(kW, kH);
        mView.SetReferenceResolution(&mReference);
        // The animation module the graphics root is handed, as the engine
        // makes it.
        mAnimParts = anm::CModuleParts::Create();
        ASSERT_TRUE(mAnimParts);
        mAnimation = anm::CAPI::Create(*mAnimParts, mDocs.Get(), anm::AnimCodecLayer());
        ASSERT_NE(mAnimation, nullptr);
        ASSERT_TRUE(mApi.Create(mRender, mDocs.Get(), qor::vyn::io::CFileSystem::GetInstance(), mAnimation));
        mApi.Get()->GetGui()->SetReferenceResolution(&mReference);
        EXPECT_TRUE(mData.AddProvider(&mSettings));
        mSettings.SetTReal(HStrNS("level"), 1.0f);
        ASSERT_TRUE(gui::RegisterStockWidgets(mFactory));
        mSystem = vyn::mem::New<CGuiSystem>(mLayouts, mReference);
        ASSERT_TRUE(mSystem->Init(mApi, mRender, mDocs.Get(), &mData));
        ASSERT_TRUE(mSystem->GetFontManager()->AddFont(0, resFileId(mFolder.File("main.fnt").c_str())));
        mSystem->RegisterActionListener(CGuiSystem::TActionListener(&mHeard, &CHeard::Hear));
    }
    void TearDown() override
    {
        vyn::mem::Delete(mSystem);
        mApi.Reset();
        anm::CAPI::Destroy(mAnimation);
        mAnimation = nullptr;
        vyn::mem::Delete(mRender);
        vyn::mem::Delete(mDisplay);
        if (mRestoreFolder) (void)vyn::io::CFileSystem::GetInstance()->Init(mSavedFolder);
        sal::app::SetAppObjects(nullptr, nullptr, nullptr);
        sal::app::SetShellLogSink(nullptr);
        if (mPropsStarted) CPropHolder::EndGlobal();
    }

    void WriteDoc(const char* name, const std::string& text)
    {
        ::qortest::CBinDoc binary;
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        ASSERT_TRUE(res::CTextParser::Load(&in, binary)) << name;
        ASSERT_TRUE(vyn::io::CFileSystem::GetInstance()->CreatePath(vyn::io::CPath(
            mFolder.File(std::string(name).substr(0, std::string(name).rfind('/') + 1).c_str()).c_str())));
        ASSERT_TRUE(res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(mFolder.File(name).c_str()),
                                 binary, res::eCompressionNone, false))
            << name;
    }
    // Opens the stock widgets' UI file, saved as `name`, as the screen and
    // lets it settle.
    void Open(const char* name = "stock.ui")
    {
        std::string text = kStockWidgetsUi;
        const std::string folder = mFolder.File("");
        text.replace(text.find("%TEMP%/"), 7, folder);
        WriteDoc(name, text);
        ASSERT_TRUE(mSystem->LoadUI(vyn::io::CFileId(mFolder.File(name).c_str())));
        ASSERT_EQ(mSystem->GetLayoutCount(), 1u);
        for (int i = 0; i < 20; ++i) Step();
    }
    // One frame: the scripted keys pumped, 40 ms of logic, a render pass.
    void Step()
    {
        mKeys.Play(mView, mDriver);
        mDriver.Sync(mView);
        mClock.Advance(40);
        mSystem->Update(mClock.Now());
        mSystem->PreRender();
        mSystem->OnRender(mClock.Now());
    }
    template <class T> T& Find(const char* name)
    {
        gui::CControl* control = mSystem->FindControl(HStrNS(name));
        EXPECT_NE(control, nullptr) << name;
        return *static_cast<T*>(control);
    }
    bool Key(std::uint32_t key) { return guitest::PressKey(*mSystem, key); }
    bool Tap(int x, int y) { return guitest::Tap(*mSystem, x, y); }

    // Every GUI layer drawn over a blue screen; RGB per pixel, top row first.
    std::vector<Rgb> Frame()
    {
        gal::CRenderManager* manager = mRender->GetRenderManager();
        gal::CRenderTargetBase* target = mRender->GetRenderTarget();
        gal::CTextureBase* color = manager->GetTarget(kW, kH, HStrNS("R8G8B8A8"), gal::EFilterType(0),
                                                      gal::EFilterType(0), gal::EWrapType(0), gal::EWrapType(0));
        if (!target || !color) return {};
        EXPECT_TRUE(target->PushViewport());
        target->SetColorTarget(color);
        EXPECT_TRUE(target->Validate());
        target->Clear(gal::TColor(0, 0, 1, 1), 1.0f, 0, 3);
        const gfxGui gui = mApi.GetGui();
        for (std::uint32_t l = 0; l < gui.GetNumLayers(); ++l) {
            const gfxGuiLayer layer = gui.GetLayerByIdx(l);
            for (std::uint32_t i = 0; i < layer.GetNumObject(); ++i)
                EXPECT_TRUE(layer.GetObjectByIdx(i).Get()->Render(target));
        }
        const std::vector<std::uint8_t> bottomUp = ::qortest::ReadTextureRGBA(color, kW, kH);
        target->SetColorTarget(nullptr);
        EXPECT_TRUE(target->PopViewport());
        manager->ReleaseTarget(color);
        std::vector<Rgb> pixels(std::size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::uint8_t* p = &bottomUp[(std::size_t(kH - 1 - y) * kW + x) * 4];
                pixels[std::size_t(y) * kW + x] = {p[0], p[1], p[2]};
            }
        return pixels;
    }
    static Rgb At(const std::vector<Rgb>& pixels, int x, int y) { return pixels[std::size_t(y) * kW + x]; }
    // Pixels of the rectangle that are not the blue screen.
    static int Drawn(const std::vector<Rgb>& pixels, int x0, int y0, int x1, int y1)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) count += At(pixels, x, y) != kBlue;
        return count;
    }

    CHandClock mClock;
    CTempFolder mFolder;
    CDocManager mDocs;
    gui::CGameDataManager mData;
    gui::CSettings mSettings{HStrNS("Option")};
    gui::CControlFactory mFactory;
    gui::CLayoutCreator mLayouts{&mFactory};
    CHeard mHeard;
    sal::app::CGLView mView;
    sal::app::CScriptedTextInput mKeys;
    sal::app::CTextInputDriver mDriver{mKeys};
    sal::CDisplay* mDisplay = nullptr;
    gal::CRenderAPI* mRender = nullptr;
    sal::CReferenceResolution mReference; // of mDisplay
    gfxAPI mApi;
    CGuiSystem* mSystem = nullptr;
    vyn::io::CPath mSavedFolder;
    bool mRestoreFolder = false;
    bool mPropsStarted = false;
    dtl::CRefPtr<anm::CModuleParts> mAnimParts;
    anm::CAPI* mAnimation = nullptr;
};

TEST_F(StockWidgets, TheUiFileMakesEveryStockWidget)
{
    Open();
    const struct {
        const char* name;
        const char* className;
    } cases[] = {{"title", "CTextLabel"},     {"play", "CTextLabel"}, {"ticker", "CTextLabel"}, {"level", "CLabelMenu"},
                 {"player", "CTextEntryBox"}, {"carousel", "CDock"},  {"logo", "CPicture"}};
    for (const auto& c : cases) EXPECT_STREQ(Find<gui::CControl>(c.name).GetClassName(), c.className) << c.name;

    // The texts are rendered: something is drawn inside the label and the
    // button, and the button's action reaches the listeners.
    const auto pixels = Frame();
    ASSERT_EQ(pixels.size(), std::size_t(kW) * kH);
    EXPECT_GT(Drawn(pixels, 330, 10, 470, 26), 0) << "the label's text";
    EXPECT_GT(Drawn(pixels, 330, 40, 470, 56), 0) << "the button's text";
    EXPECT_TRUE(Tap(335, 45));
    EXPECT_EQ(mHeard.mHeard, std::vector<std::string>{"play"});

    // A text too long for its label scrolls as one strip under the GUI's
    // ticks: it waits 30 ticks at its start, then slides left a texel a tick.
    const auto& ticker = Find<gui::CTextLabel>("ticker");
    EXPECT_EQ(ticker.mScroller.mState, gui::CTextScroller::eStatePausedAtStart);
    EXPECT_EQ(ticker.mScroller.mPosition, 0.0f);
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(ticker.mScroller.mState, gui::CTextScroller::eStateMovingForward);
    EXPECT_GT(ticker.mScroller.mPosition, 0.0f);
    const auto moved = Frame();
    ASSERT_EQ(moved.size(), pixels.size());
    int changed = 0;
    for (int y = 70; y < 82; ++y)
        for (int x = 330; x < 360; ++x) changed += At(moved, x, y) != At(pixels, x, y);
    EXPECT_GT(changed, 0) << "the strip is drawn where it has moved to";
}

TEST_F(StockWidgets, AMenuBoundToASettingChangesItWithKeysAndTouches)
{
    Open();
    auto& menu = Find<gui::CLabelMenu>("level");
    ASSERT_EQ(menu.GetOptionCount(), 3u);
    EXPECT_EQ(menu.GetSelection(false), 1u) << "the menu starts at the stored setting";

    struct TCase {
        const char* what;
        bool touch;
        std::uint32_t key; // for keys
        int x, y;          // for touches
        float setting;
        const char* action; // heard after the next frame; null: none
    };
    // Rows of the font's height (10) from the menu's top at y 10.
    const TCase cases[] = {
        {"down", false, 13, 0, 0, 2.0f, nullptr},
        {"down at the last option", false, 13, 0, 0, 2.0f, nullptr},
        {"up", false, 12, 0, 0, 1.0f, nullptr},
        {"a touch on the first row", true, 0, 20, 14, 0.0f, "easy"},
        {"a touch on the last row", true, 0, 20, 34, 2.0f, "hard"},
        {"select", false, 16, 0, 0, 2.0f, "hard"},
    };
    for (const TCase& c : cases) {
        mHeard.mHeard.clear();
        if (c.touch)
            EXPECT_TRUE(Tap(c.x, c.y)) << c.what;
        else
            (void)Key(c.key);
        for (int i = 0; i < 10; ++i) Step();
        EXPECT_FLOAT_EQ(mSettings.GetTReal(HStrNS("level")), c.setting) << c.what;
        EXPECT_EQ(menu.GetSelection(true), static_cast<std::uint32_t>(c.setting)) << c.what << ": shown";
        EXPECT_EQ(mHeard.mHeard, c.action ? std::vector<std::string>{c.action} : std::vector<std::string>{}) << c.what;
    }

    // A setting changed elsewhere moves the menu.
    mSettings.SetTReal(HStrNS("level"), 0.0f);
    EXPECT_EQ(menu.GetSelection(false), 0u);
}

TEST_F(StockWidgets, TheEntryBoxWritesWhatIsTypedIntoItsSettings)
{
    Open();
    auto& box = Find<gui::CTextEntryBox>("player");
    EXPECT_STREQ(mSettings.GetString(HStrNS("player")), "");
    EXPECT_TRUE(Tap(200, 30));
    Step();
    ASSERT_TRUE(box.IsEditing());
    EXPECT_TRUE(mKeys.IsStarted()) << "the platform field is open over the box";

    ASSERT_TRUE(mKeys.Type("AVA"));
    ASSERT_TRUE(mKeys.Return());
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_FALSE(box.IsEditing());
    EXPECT_STREQ(box.GetText(), "AVA");
    EXPECT_STREQ(box.GetPropertyTextId(gui::CTextEntryBox::ePropText).c_str(), "AVA");
    EXPECT_FLOAT_EQ(box.GetPropertyTReal(gui::CTextEntryBox::ePropNonEmpty), 1.0f);
    EXPECT_STREQ(mSettings.GetString(HStrNS("player")), "AVA");
    EXPECT_FLOAT_EQ(mSettings.GetTReal(HStrNS("hasplayer")), 1.0f);
    const auto pixels = Frame();
    ASSERT_EQ(pixels.size(), std::size_t(kW) * kH);
    int dark = 0;
    for (int y = 10; y < 50; ++y)
        for (int x = 150; x < 310; ++x) dark += At(pixels, x, y)[0] < 120;
    EXPECT_GT(dark, 0) << "the typed text is drawn in the box";

    // Erasing it all clears both settings' values again.
    EXPECT_TRUE(Tap(200, 30));
    Step();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(mKeys.Backspace());
    ASSERT_TRUE(mKeys.Return());
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_STREQ(mSettings.GetString(HStrNS("player")), "");
    EXPECT_FLOAT_EQ(mSettings.GetTReal(HStrNS("hasplayer")), 0.0f);
}

TEST_F(StockWidgets, TheDockIconsSitOnTheirSlots)
{
    Open();
    const auto& dock = Find<gui::CDock>("carousel");
    ASSERT_EQ(dock.GetIcons().size(), 6u);
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_FALSE(dock.GetIcons()[i].mTexture.IsEmpty()) << i;
    EXPECT_TRUE(dock.GetIcons()[5].mTexture.IsEmpty()) << "a name outside the data folder loads nothing";
    EXPECT_EQ(dock.GetOptionSize(5), GVec2<float>(0.0f, 0.0f));
    const auto pixels = Frame();
    ASSERT_EQ(pixels.size(), std::size_t(kW) * kH);

    // A 320 x 100 dock of 64 x 64 icons at rest on icon 2 has slots by x at
    // -6.4 (faded), 54.4 (51.2 wide, y 24.4), 128 (64, y 18), 214.4 (51.2)
    // and 288 (faded); the dock's top is at y 200.
    const struct {
        int x, y;
        Rgb colour;
        const char* what;
    } probes[] = {
        {10, 250, kBlue, "the outer left slot is faded out"},
        {300, 250, kBlue, "the outer right slot is faded out"},
        {56, 250, kWhite, "left neighbour, left edge"},
        {104, 250, kWhite, "left neighbour, right edge"},
        {80, 226, kWhite, "left neighbour, top"},
        {80, 222, kBlue, "above the left neighbour"},
        {80, 277, kBlue, "below the left neighbour"},
        {118, 250, kBlue, "gap left of the centre"},
        {130, 220, kWhite, "centre icon, top left"},
        {190, 280, kWhite, "centre icon, bottom right"},
        {160, 216, kBlue, "above the centre icon"},
        {160, 284, kBlue, "below the centre icon"},
        {200, 250, kBlue, "gap right of the centre"},
        {216, 250, kWhite, "right neighbour, left edge"},
        {264, 250, kWhite, "right neighbour, right edge"},
        {270, 250, kBlue, "right of the right neighbour"},
    };
    for (const auto& p : probes) EXPECT_EQ(At(pixels, p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
}

TEST_F(StockWidgets, ThePictureShowsItsFileOrItsDoubleResolutionFile)
{
    const struct {
        bool doubled;
        const char* file;
        Rgb colour;
    } cases[] = {{false, "logo.tex", kRed}, {true, "logo_x2.tex", kGreen}};
    for (const auto& c : cases) {
        mReference.mDoubleResolutionSprites = c.doubled;
        Open(c.doubled ? "stock_x2.ui" : "stock.ui");
        const auto& logo = Find<gui::CPicture>("logo");
        EXPECT_TRUE(logo.HasImage()) << c.file;
        EXPECT_STREQ(logo.GetFile().c_str(), c.file);
        EXPECT_EQ(logo.IsDoubleResolution(), c.doubled);
        EXPECT_EQ(logo.GetSize(), GVec2<float>(8.0f, 8.0f)) << "the doubled image is shown at half its size";
        const auto pixels = Frame();
        ASSERT_EQ(pixels.size(), std::size_t(kW) * kH);
        EXPECT_EQ(At(pixels, 400, 150), c.colour) << c.file;
        EXPECT_EQ(At(pixels, 407, 157), c.colour) << c.file;
        EXPECT_EQ(At(pixels, 408, 154), kBlue) << c.file;
        EXPECT_EQ(At(pixels, 404, 158), kBlue) << c.file;
    }
}

} // namespace
} // namespace qor::guitest
