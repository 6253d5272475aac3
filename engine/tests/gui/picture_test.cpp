// The picture widget without a GPU: its properties, what a load does with
// names it is given (names that leave the package load nothing), the
// double-resolution rules, the tint, and the press that raises its action.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gamedata_fixture.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/ControlFactory.h"
#include "RecordingLayout.h"
#include "gui/base/CCanvas.h"
#include "gui/widgets/CPicture.h"
#include "gui/widgets/CTextEntryBox.h"
#include "sal/display/CReferenceResolution.h"
#include "gui/widgets/StockWidgets.h"

namespace qor::guitest {
namespace {

using gui::CPicture;
using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

class Picture : public ::testing::Test {
protected:
    Picture() { mContext.mAssetManager = &mAssets; }

    // The layout is set before Init, as raised actions go through it. The parsed document ends
    // with this call, so the tests use the picture after its description is gone. No game data is
    // passed, so nothing can be bound.
    std::unique_ptr<CPicture> Make(const char* text)
    {
        CTextDoc doc(text);
        auto picture = std::make_unique<CPicture>();
        picture->mLayout = &mLayout;
        picture->Init(doc.Root(), &mContext, nullptr);
        return picture;
    }

    qortest::CRecordingLayout mLayout;
    gui::CAssetManager mAssets; // no graphics manager: nothing loads
    gui::CContext mContext;
};

TEST_F(Picture, PropertiesInTheirPlacesWithTheirDefaults)
{
    auto p = Make("{ }");
    struct TCase {
        unsigned handle;
        const char* key;
        float real; // for reals; booleans as 0/1; -1 for names
    };
    // The picture's own 14 properties follow the 13 inherited ones, which gives the count of 27.
    // The real column also picks the getter: below 0 a name that must be empty, handles 14, 18 and
    // 24 a boolean, the rest a number. Keys must match the strings in UI files letter for letter,
    // "mantainaspectratio" included.
    const TCase cases[] = {
        {13, "file", -1},         {14, "alphablend", 0},     {15, "color_r", 255}, {16, "color_g", 255},
        {17, "color_b", 255},     {18, "scale", 0},          {19, "subrect_x", 0}, {20, "subrect_y", 0},
        {21, "subrect_width", 0}, {22, "subrect_height", 0}, {23, "angle", 0},     {24, "mantainaspectratio", 0},
        {25, "file_x2", -1},      {26, "onclick", -1},
    };
    ASSERT_EQ(p->GetPropertyCount(), 27u);
    for (const TCase& c : cases) {
        EXPECT_EQ(p->FindPropertyHandle(HStrNS(c.key)), c.handle) << c.key;
        if (c.real < 0)
            EXPECT_TRUE(p->GetPropertyStrId(c.handle).IsEmpty()) << c.key;
        else if (c.handle == 14 || c.handle == 18 || c.handle == 24)
            EXPECT_EQ(p->GetPropertyBool(c.handle), c.real != 0) << c.key;
        else
            EXPECT_EQ(p->GetPropertyTReal(c.handle), c.real) << c.key;
    }
    EXPECT_STREQ(p->GetClassName(), "CPicture");
    EXPECT_FALSE(p->IsFocusable());
    EXPECT_FALSE(p->HasImage());
}

TEST_F(Picture, NamesOutsideThePackageAreRefused)
{
    const struct {
        const char* name;
        bool inside;
    } cases[] = {
        {"gui/ball.png", true},         {"ball.png", true},  {"a..b/c.png", true}, {"/etc/passwd", false},
        {"\\\\host\\share.png", false}, {"c:/x.png", false}, {"../x.png", false},  {"gui/../../x.png", false},
        {"gui\\..\\x.png", false},      {"gui/..", false},   {"", false},
    };
    // Refused are the empty name, a leading slash or backslash, a drive letter, and ".." standing
    // as a whole path part with either separator, even at the end. Dots inside a longer part, as
    // in "a..b", are allowed. Only the text is judged: names pass here though no such file is
    // there to load.
    for (const auto& c : cases) EXPECT_EQ(CPicture::IsPackageName(c.name), c.inside) << c.name;
}

TEST_F(Picture, AFileThatDoesNotLoadLeavesAnEmptyPictureSizedToNothing)
{
    for (const char* text : {"{ .file \"gui/missing.png\" .width 40 .height 30 }",
                             "{ .file \"../../secret.png\" .width 40 .height 30 }"}) {
        // A missing file and a refused name end the same way. The 40 x 30 from the description is
        // overwritten with 0 x 0, because without "scale" the size comes from a sprite that is not
        // there.
        auto p = Make(text);
        EXPECT_FALSE(p->HasImage()) << text;
        EXPECT_EQ(p->GetWidth(), 0.0f);
        EXPECT_EQ(p->GetHeight(), 0.0f);
        EXPECT_EQ(p->GetSize(), GVec2<float>(0.0f, 0.0f))
            << "unless \"scale\" is set the control takes the sprite's size";
        EXPECT_TRUE(p->GetSpriteDesc().mTexture.IsEmpty());
    }
    auto scaled = Make("{ .file \"gui/missing.png\" .scale 1 .width 40 .height 30 }");
    EXPECT_EQ(scaled->GetSize(), GVec2<float>(40.0f, 30.0f));
}

TEST_F(Picture, DoubleResolutionLoadsNameTheSecondFileAndStaySet)
{
    auto p = Make("{ .file \"gui/Ball.png\" .scale 1 }");
    EXPECT_FALSE(p->IsDoubleResolution());
    p->Load(HStrNS("gui/Ball.png"), true);
    // The second name is copied from the "file" property and not from the name passed to Load.
    // Both are the same here; the empty picture below tells them apart, as loading "gui/x.png"
    // leaves its second name empty.
    EXPECT_STREQ(p->GetPropertyStrId(CPicture::ePropFileX2).c_str(), "gui/Ball.png");
    EXPECT_TRUE(p->IsDoubleResolution());
    p->Load(HStrNS("gui/other.png"), false);
    EXPECT_TRUE(p->IsDoubleResolution()) << "nothing clears it";

    auto empty = Make("{ .scale 1 }");
    empty->Load(HStrNS("gui/x.png"), true);
    EXPECT_TRUE(empty->GetPropertyStrId(CPicture::ePropFileX2).IsEmpty()) << "an empty \"file\" gives an empty name";
}

TEST_F(Picture, InALayoutTheDoubleResolutionFileIsFollowedWhenSpritesAreDoubled)
{
    sal::CReferenceResolution reference;
    mContext.mReference = &reference;
    gui::CCanvas section; // stands for the picture's own section
    for (bool doubled : {false, true}) {
        reference.mDoubleResolutionSprites = doubled;
        // A new picture is made for each pass because the double-resolution mark stays once set.
        // The file is chosen when the sprite is asked for, so GetSpriteDesc must run before
        // GetFile is checked.
        auto p = Make("{ .file \"gui/a.png\" .file_x2 \"gui/a@2x.png\" .scale 1 }");
        p->mCanvas = &section;
        (void)p->GetSpriteDesc();
        EXPECT_STREQ(p->GetFile().c_str(), doubled ? "gui/a@2x.png" : "gui/a.png");
        EXPECT_EQ(p->IsDoubleResolution(), doubled);
        p->SetPropertyStrId(CPicture::ePropFile, HStrNS("gui/b.png"));
        (void)p->GetSpriteDesc();
        EXPECT_STREQ(p->GetFile().c_str(), doubled ? "gui/a@2x.png" : "gui/b.png") << "a changed file is followed";
        // The section belongs to the test, so it is taken back before the picture is destroyed at
        // the end of the pass.
        p->mCanvas = nullptr;
    }
    // The context is a fixture member and outlives the local reference resolution, so the pointer
    // must not stay behind.
    mContext.mReference = nullptr;
}

TEST_F(Picture, TintAndAlpha)
{
    auto p = Make("{ .color_r 127.5 .color_g 0 .alpha 0.25 }");
    const gal::TColor c = p->GetColor();
    // Colours run from 0 to 255 and are divided by 255: 127.5 gives 0.5, and the unset blue keeps
    // its 255 and gives 1. Alpha is already between 0 and 1 and passes through unchanged.
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.g, 0.0f);
    EXPECT_FLOAT_EQ(c.b, 1.0f);
    EXPECT_FLOAT_EQ(c.a, 0.25f);
}

TEST_F(Picture, APressRaisesItsActionAtOnce)
{
    auto clickable = Make("{ .onclick \"Go\" }");
    // The "onclick" name alone makes the picture focusable and lets it claim a press. The action
    // is raised inside the press itself, without waiting for a redraw as a menu does.
    EXPECT_TRUE(clickable->IsFocusable());
    EXPECT_TRUE(clickable->OnMousePress(3, 4));
    EXPECT_EQ(mLayout.mActions, std::vector<std::string>{"Go"});
    auto plain = Make("{ }");
    EXPECT_FALSE(plain->OnMousePress(3, 4));
    EXPECT_FALSE(plain->IsFocusable());
    EXPECT_EQ(mLayout.mActions.size(), 1u);
}

TEST(StockWidgets, TheFactoryMakesThemByCaseInsensitiveName)
{
    gui::CControlFactory factory;
    EXPECT_EQ(factory.CreateControl(HStrNS("picture")), nullptr) << "nothing before Init";
    ASSERT_TRUE(gui::RegisterStockWidgets(factory));
    const struct {
        const char* name;
        const char* className; // null: none
    } cases[] = {
        {"picture", "CPicture"},       {"Picture", "CPicture"}, {"entrybox", "CTextEntryBox"},
        {"ENTRYBOX", "CTextEntryBox"}, {"pictures", nullptr},
    };
    for (const auto& c : cases) {
        std::unique_ptr<gui::CControl> made(factory.CreateControl(HStrNS(c.name)));
        // EXPECT_STREQ takes two null pointers as equal, so the same line covers the unknown name.
        // "pictures" shows that the whole name must match and not just its beginning.
        EXPECT_STREQ(made ? made->GetClassName() : nullptr, c.className) << c.name;
    }
}

} // namespace
} // namespace qor::guitest
