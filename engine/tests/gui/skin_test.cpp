// Skins: aliases between asset files by case-insensitive full name, and the
// skin document reader, which refuses damaged documents whole.
#include "gamedata_fixture.h"

#include <string>

#include "gui/base/CControl.h"
#include "gui/base/CSkin.h"

namespace qor::guitest {
namespace {

using gui::CSkin;

// GetFullName reports whether the name fits the buffer; the fallback text makes a failure visible
// in the compared strings.
std::string Full(const resFileId& id)
{
    char text[resFileId::kFullNameSize];
    return id.GetFullName(text, sizeof text) ? text : "(too long)";
}

TEST(Skin, AliasesRedirectByFullName)
{
    CSkin skin;
    EXPECT_EQ(Full(skin.GetSource(resFileId("gui/button.png"))), "gui/button.png") << "an empty skin";
    ASSERT_TRUE(skin.AddAlias(resFileId("gui/button.png"), resFileId("red/button2.png")));
    ASSERT_TRUE(skin.AddAlias(resFileId("gui/icon"), resFileId("red/icon.png")));
    // A second alias for the same file is stored and counted, but it never takes effect, since the
    // lookup stops at the first match.
    ASSERT_TRUE(skin.AddAlias(resFileId("gui/button.png"), resFileId("blue/button.png")));
    // An empty id on either side is refused and leaves the count alone, so three of the five calls
    // are counted.
    EXPECT_FALSE(skin.AddAlias(resFileId(), resFileId("red/x.png")));
    EXPECT_FALSE(skin.AddAlias(resFileId("gui/x.png"), resFileId()));
    EXPECT_EQ(skin.GetAliasCount(), 3u);

    // Path, name and extension are given apart, so the rows also show that the lookup works on the
    // name put together from them.
    struct TCase {
        const char* path;
        const char* name;
        const char* ext;
        const char* result;
    };
    const TCase cases[] = {
        {"GUI/", "BUTTON", "png", "red/button2.png"}, // case does not matter; the first alias wins
        {"gui/", "icon", "", "red/icon.png"},
        {"gui/", "icon", "png", "gui/icon.png"}, // the alias was made without an extension
        {"gui/", "other", "png", "gui/other.png"},
        {"", "button", "png", "button.png"},
    };
    for (const TCase& c : cases) {
        const resFileId result = skin.GetSource(resFileId(c.path, c.name, c.ext));
        std::string got = Full(result);
        // The expected names are in lower case, so the result is lowered first; a file without an
        // alias may come back in its own spelling.
        for (char& ch : got) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(got, c.result) << c.path << c.name << "." << c.ext;
    }
    // The key is the whole name with its extension, in any letter case. Without the extension, as
    // in the next check, nothing is found.
    EXPECT_NE(skin.FindAlias(HStrNS("Gui/Button.PNG")), nullptr);
    EXPECT_EQ(skin.FindAlias(HStrNS("gui/button")), nullptr);

    // A copy keeps every alias.
    const CSkin copy(skin);
    EXPECT_EQ(copy.GetAliasCount(), 3u);
    EXPECT_EQ(Full(copy.GetSource(resFileId("gui/icon"))), Full(resFileId("red/icon.png")));
}

// A load either replaces all aliases or changes none, and gives a reason when it refuses.
TEST(Skin, DocumentsAreReadWholeOrRefused)
{
    CSkin skin;
    const char* reason = nullptr;
    // File names may be written as file ids with @ or as plain texts; one pair of each kind is
    // loaded.
    CTextDoc good("{ .aliases [ [ @\"gui/a.png\" @\"red/a.png\" ] [ \"gui/b.png\" \"red/b.png\" ] ] }");
    ASSERT_TRUE(skin.Load(good.Root(), reason));
    EXPECT_EQ(reason, nullptr);
    EXPECT_EQ(skin.GetAliasCount(), 2u);
    EXPECT_EQ(Full(skin.GetSource(resFileId("gui/b.png"))), "red/b.png");

    const std::string longName(1100, 'n');
    const std::string tooLong = "{ .aliases [ [ \"gui/" + longName + "\" \"red/a.png\" ] ] }";
    // Each entry has one fault: a wrong root, a missing or wrong aliases entry, a pair with one or
    // three items, an item that is no pair, or a name of a wrong kind, empty or too long.
    const char* damaged[] = {
        "[ [ @\"gui/a.png\" @\"red/a.png\" ] ]",
        "{ .other [ ] }",
        "{ .aliases { .a 1 } }",
        "{ .aliases [ [ @\"gui/a.png\" ] ] }",
        "{ .aliases [ [ @\"gui/a.png\" @\"red/a.png\" @\"x.png\" ] ] }",
        "{ .aliases [ [ @\"gui/a.png\" @\"red/a.png\" ] 7 ] }",
        "{ .aliases [ [ 'gui' @\"red/a.png\" ] ] }",
        "{ .aliases [ [ \"\" @\"red/a.png\" ] ] }",
        "{ .aliases [ [ @\"gui/a.png\" [ 1 ] ] ] }",
        tooLong.c_str(),
    };
    for (const char* text : damaged) {
        CTextDoc doc(text);
        // Cleared in each round, so a reason left by the document before can't pass for a new one.
        reason = nullptr;
        EXPECT_FALSE(skin.Load(doc.Root(), reason)) << text;
        EXPECT_NE(reason, nullptr) << text;
        // In the sixth document a good pair comes before the bad item. The count would differ from
        // 2 if pairs were taken over while reading.
        EXPECT_EQ(skin.GetAliasCount(), 2u) << "unchanged: " << text;
    }
    EXPECT_FALSE(skin.Load(res::CResLock(), reason));

    // An empty list is valid, unlike a missing one, and takes the count from 2 to 0: loading
    // replaces the aliases and doesn't add to them.
    CTextDoc empty("{ .aliases [ ] }");
    ASSERT_TRUE(skin.Load(empty.Root(), reason));
    EXPECT_EQ(skin.GetAliasCount(), 0u);
}

// A control keeps the file of its image as the full name of the file id in
// its resource; the skin maps that name as the asset manager will.
class CImageControl : public gui::CControl {
public:
    void Init(const res::CResLock& resource, gui::CContext* context, gui::CGameDataManager* data) override
    {
        CControl::Init(resource, context, data);
    }
    const char* GetClassName() const override { return "CImageControl"; }
    void RegisterProperties() override
    {
        CControl::RegisterProperties();
        // The number 13 is the one the test below reads the property by, so both must change
        // together. The empty StrId is the default, seen when the resource has no file entry.
        RegisterProperty(13, HStrNS("file"), StrId());
    }
    void Redraw(gui::CCanvas*) override {}
};

// Follows a name from a control's resource through its property into the skin. Neither spelling in
// the first two rows is that of the alias, so the match has to ignore case.
TEST(Skin, AppliedToTheFilesOfControls)
{
    CTextDoc skinDoc("{ .aliases [ [ @\"gui/Ball.png\" @\"red/ball.png\" ] ] }");
    CSkin skin;
    const char* reason = nullptr;
    ASSERT_TRUE(skin.Load(skinDoc.Root(), reason));

    const struct {
        const char* control;
        const char* shown;
    } cases[] = {
        {"{ .file @\"GUI/ball.png\" }", "red/ball.png"},
        {"{ .file \"gui/ball.png\" }", "red/ball.png"},
        {"{ .file @\"gui/ball.jpg\" }", "gui/ball.jpg"},
        {"{ .x 1 }", ""},
    };
    for (const auto& c : cases) {
        CTextDoc doc(c.control);
        CImageControl control;
        control.Init(doc.Root(), nullptr, nullptr);
        const char* file = control.GetPropertyStrId(13).c_str();
        // A control without a file must not ask the skin: it gets an empty id, whose full name is
        // the empty text expected for the last row.
        const resFileId shown = *file ? skin.GetSource(resFileId(file)) : resFileId();
        std::string got = Full(shown);
        for (char& ch : got) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(got, c.shown) << c.control;
    }
}

} // namespace
} // namespace qor::guitest
