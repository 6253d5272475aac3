// Atlases and the asset manager's lookups without a graphics root: names
// formed from file ids, atlas documents, skins and atlases in the manager.
#include "gamedata_fixture.h"

#include "gui/base/CAssetManager.h"
#include "gui/base/CAtlas.h"

namespace qor::guitest {
namespace {

// Each id goes through all three lookups, so one row checks that the atlas name, sprite name and
// texture id agree about the same file.
TEST(Atlas, NamesFromFileIds)
{
    struct TCase {
        const char* path;
        const char* name;
        const char* ext;
        const char* atlas;
        const char* sprite;
    };
    // The folder splits at its first separator: "menu/icons/" gives atlas "menu", and the
    // remaining "icons/" goes in front of "star.png". A backslash separates as well, and an empty
    // extension adds no dot, hence plain "button".
    const TCase cases[] = {
        {"menu/icons/", "star", "png", "menu", "icons/star.png"},
        {"menu/", "star", "png", "menu", "star.png"},
        {"ui\\", "button", "", "ui", "button"},
        {"", "button", "png", "", "utton.png"} /* no atlas: the sprite name is never asked for */,
    };
    for (const TCase& c : cases) {
        const resFileId id(HStrNS(c.path), HStrNS(c.name), HStrNS(c.ext));
        EXPECT_STREQ(gui::GetAtlasNameFromFileId(id).c_str(), c.atlas) << c.path;
        EXPECT_STREQ(gui::GetSpriteIdFromFileId(id).c_str(), c.sprite) << c.path;
        const resFileId tex = gui::GetTextureFilename(id);
        // Only the extension changes: folder and name must come through as given, even for the row
        // that has no extension to replace.
        EXPECT_EQ(tex.GetFolder(), HStrNS(c.path));
        EXPECT_EQ(tex.GetName(), HStrNS(c.name));
        EXPECT_STREQ(tex.GetExtension().c_str(), "tex");
    }
    // The result has to be empty, not the first part of the 300 letters, since a shortened name
    // could match some other atlas.
    const std::string longPath = std::string(300, 'a') + "/";
    EXPECT_TRUE(gui::GetAtlasNameFromFileId(resFileId(HStrNS(longPath.c_str()), HStrNS("x"), HStrNS("png"))).IsEmpty())
        << "an atlas name too long for its buffer names no atlas";
}

TEST(Atlas, LoadAndLookups)
{
    CTextDoc doc("{ .SizeX 256 .SizeY 128 .Elements { .'icons/star.png' { .X 64 .Y 0 .Width 32 .Height 32 }"
                 " .'icons/moon.png' { .X 0 .Y 32 .Width 16 .Height 8 } } }");
    gui::CAtlas atlas(nullptr, nullptr, HStrNS("menu"));
    const char* reason = nullptr;
    ASSERT_TRUE(atlas.Load(doc.Root(), resFileId("menu/atlas.res"), &reason)) << reason;
    EXPECT_EQ(atlas.GetSizeX(), 256);
    EXPECT_EQ(atlas.GetSizeY(), 128);
    EXPECT_EQ(atlas.GetSpriteCount(), 2u);
    // The document spells this key in lower case, so finding it here shows that the lookup ignores
    // case.
    const gui::CAtlas::TSpriteInfo* star = atlas.Find(HStrNS("ICONS/STAR.PNG"));
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->X, 64);
    EXPECT_EQ(star->Width, 32);
    EXPECT_TRUE(atlas.HasSprite(HStrNS("icons/moon.png")));
    EXPECT_FALSE(atlas.HasSprite(HStrNS("icons/sun.png")));
    EXPECT_STREQ(atlas.GetTextureId().GetExtension().c_str(), "tex");
    // An unknown sprite and a known one without graphics both give a descriptor with no texture,
    // so only HasSprite or Find can tell the two apart.
    EXPECT_FALSE(atlas.GetSprite(HStrNS("icons/sun.png")).mTexture.Get());
    EXPECT_FALSE(atlas.GetSprite(HStrNS("icons/star.png")).mTexture.Get()) << "no graphics manager: no texture";

    // Loading replaces the sprites and does not add to them: the copy goes from two to none.
    gui::CAtlas copy(atlas);
    EXPECT_EQ(copy.GetSpriteCount(), 2u);
    CTextDoc bare("{ .SizeX 4 .SizeY 4 }");
    ASSERT_TRUE(copy.Load(bare.Root(), resFileId("menu/bare.res")));
    EXPECT_EQ(copy.GetSpriteCount(), 0u) << "no \"Elements\": no sprites";
}

TEST(Atlas, DamagedDocumentsAreRefusedAndLeaveTheAtlas)
{
    // In order: a root that is no object, no SizeX, Elements as an array, a missing Height, a
    // negative Height, a number in place of a sprite, and a sprite whose only oddity is its key,
    // 7.
    const char* cases[] = {
        "[ 1 ]",
        "{ .SizeY 4 .Elements { } }",
        "{ .SizeX 4 .SizeY 4 .Elements [ 1 ] }",
        "{ .SizeX 4 .SizeY 4 .Elements { .a { .X 1 .Y 1 .Width 2 } } }",
        "{ .SizeX 4 .SizeY 4 .Elements { .a { .X 1 .Y 1 .Width 2 .Height -3 } } }",
        "{ .SizeX 4 .SizeY 4 .Elements { .a 5 } }",
        "{ .SizeX 4 .SizeY 4 .Elements { .7 { .X 1 .Y 1 .Width 2 .Height 2 } } }",
    };
    for (const char* text : cases) {
        // A fresh atlas per case keeps the effects of one bad document from hiding in the next.
        CTextDoc good("{ .SizeX 8 .SizeY 8 .Elements { .kept { .X 0 .Y 0 .Width 1 .Height 1 } } }");
        gui::CAtlas atlas(nullptr, nullptr, HStrNS("a"));
        ASSERT_TRUE(atlas.Load(good.Root(), resFileId("a/good.res")));
        CTextDoc doc(text);
        const char* reason = nullptr;
        EXPECT_FALSE(atlas.Load(doc.Root(), resFileId("a/bad.res"), &reason)) << text;
        EXPECT_NE(reason, nullptr) << text;
        EXPECT_TRUE(atlas.HasSprite(HStrNS("kept"))) << text;
        // Bad documents that carry a SizeX say 4, so a size stored before the elements were
        // checked would show up here as 4 instead of 8.
        EXPECT_EQ(atlas.GetSizeX(), 8) << text;
    }
    gui::CAtlas atlas(nullptr, nullptr, HStrNS("a"));
    EXPECT_FALSE(atlas.Load(resFileId("a/missing.res"))) << "no resource manager, no file";
}

TEST(AssetManager, SkinsAtlasesAndFallbacksWithoutGraphics)
{
    gui::CAssetManager assets;
    EXPECT_EQ(assets.GetSkinCount(), 1u) << "the empty default skin";
    // The default skin already takes one of the four places, so three more fit and the next is
    // refused.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(assets.AddSkin(gui::CSkin()));
    EXPECT_FALSE(assets.AddSkin(gui::CSkin())) << "room for four skins only";
    CTextDoc doc("{ .SizeX 256 .SizeY 256 .Elements { .'icons/star.png' { .X 64 .Y 0 .Width 32 .Height 32 } } }");
    gui::CAtlas menu(nullptr, nullptr, HStrNS("menu"));
    ASSERT_TRUE(menu.Load(doc.Root(), resFileId("menu/atlas.res")));
    EXPECT_TRUE(assets.AddAtlas(menu));
    ASSERT_NE(assets.FindAtlas(HStrNS("MENU")), nullptr);
    EXPECT_TRUE(assets.FindAtlas(HStrNS("MENU"))->HasSprite(HStrNS("icons/star.png")));
    EXPECT_EQ(assets.FindAtlas(HStrNS("other")), nullptr);
    EXPECT_FALSE(assets.GetSprite(resFileId()).mTexture.Get()) << "an empty id";
    // This id resolves to "icons/star.png" in the atlas added above, whose entry is 32 wide; the
    // width is still 0, because without a texture the entry's size is not reported.
    const gfxGuiSpriteDesc none = assets.GetSprite(resFileId(HStrNS("menu/icons/"), HStrNS("star"), HStrNS("png")));
    EXPECT_FALSE(none.mTexture.Get()) << "no graphics manager: no texture, size 0";
    EXPECT_EQ(none.mWidth, 0.0f);
    EXPECT_FALSE(assets.GetPixelTexture(nullptr).Get());
}

} // namespace
} // namespace qor::guitest
