// File ids, names and paths: the normal form, splitting, composing, relating
// and classifying paths.
#include "res/resFileId.h"
#include "vyn/io/FileId.h"

#include <gtest/gtest.h>

#include <string>

using namespace qor::vyn;
using namespace qor::vyn::io;

namespace {

// Exercises the path and file-name types, mostly through tables of input text and expected result.
// Text enters through constructors, Set or the static helpers, is normalised to forward slashes
// with a trailing slash when asked, and is read back as C strings. The later tests build on that
// form: file ids split a full name into a normalised folder, a name and an extension, and the
// case-insensitive ids wrap those. Normal is the shortcut the normal-form table uses to get from
// raw text to normalised text.
std::string Normal(const char* text)
{
    CPath p;
    p.Set(text, true);
    return p.c_str();
}

struct TCase {
    const char* input;
    const char* expected;
};

} // namespace

TEST(Path, NormalForm)
{
    // A ".." removes the folder before it, so "a/b/c/../../d" drops c, then b, and ends as "a/d/".
    // With nothing left to remove in a relative path it is kept: "a/../../b" gives "../b/". A
    // leading "/" or "c:/" can be removed as well, which is why "/a/../b" becomes "b/" and "c:/.."
    // becomes empty. Only exact "." and ".." are special; "..x" and "..." are ordinary names.
    const TCase cases[] = {
        {"a", "a/"},
        {"a\\b\\c", "a/b/c/"},
        {"a//b///c", "a/b/c/"},
        {"//a//b/", "/a/b/"},
        {"./a/./b/.", "a/b/"},
        {"a/b/..", "a/"},
        {"a/b/c/../../d", "a/d/"},
        {"a/../b", "b/"},
        {"a/..", ""},
        {"..", "../"},
        {"a/../../b", "../b/"},
        {"../../a/b/..", "../../a/"},
        {"x/y/../../..", "../"},
        {"/a/b/../c", "/a/c/"},
        {"/a/..", ""},
        {"/..", ""},
        {"/a/../b", "b/"},
        {"\\\\srv\\share\\x", "\\\\srv/share/x/"},
        {"\\\\srv\\..", "\\\\"},
        {"c:\\dir\\file", "c:/dir/file/"},
        {"c:/..", ""},
        {".hidden/x", ".hidden/x/"},
        {"..x/y", "..x/y/"},
        {"...", ".../"},
        {"", ""},
        {".", ""},
        {"/", "/"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Normal(c.input), c.expected) << "input: " << c.input;
}

TEST(Path, EmptyResultIsTheNullString)
{
    CPath p;
    p.Set("a/..", true);
    EXPECT_TRUE(p.IsEmpty());
    // A path that cancels out must equal a default-constructed string, whether the empty text came
    // from normalising or was set raw.
    EXPECT_EQ(p.GetText(), CPath::HStr());
    p.Set("", false);
    EXPECT_EQ(p.GetText(), CPath::HStr());
}

TEST(Path, SpellingsOfOneFolderAreOneItem)
{
    CPath a("data\\tex\\.\\", true);
    CPath b("data//tex", true);
    EXPECT_EQ(a, b);
    // Checks identity as well as equality: both spellings must lead to the same string item.
    EXPECT_EQ(a.GetText().GetItem(), b.GetText().GetItem());
    // Without normalising, the text is kept exactly as given, double slash included.
    CPath raw("data//tex", false);
    EXPECT_STREQ(raw.c_str(), "data//tex");
}

TEST(Path, NormalizeIntoBufferWritesNothingWhenItDoesNotFit)
{
    // The result "abc/def/" has 8 characters and needs 9 bytes with its terminator. Six bytes are
    // too few, and the z filler would reveal a partial write.
    char out[6] = "zzzzz";
    EXPECT_FALSE(CPath::NormalizePath("abc\\def", out, sizeof(out)));
    EXPECT_STREQ(out, "zzzzz");
    // Nine bytes is the exact minimum, so this catches a size check that is off by one.
    char fits[9];
    EXPECT_TRUE(CPath::NormalizePath("abc\\def", fits, sizeof(fits)));
    EXPECT_STREQ(fits, "abc/def/");
}

TEST(Path, PathsLongerThanTheWorkBuffersAreKeptWhole)
{
    std::string text;
    std::string expected;
    // Each round adds 6 input characters that normalise to 4, so 4200 characters go in and 2800
    // must come out.
    for (int i = 0; i < 700; ++i) {
        text += "dir\\.\\";
        expected += "dir/";
    }
    CPath p(text.c_str(), true);
    EXPECT_EQ(std::string(p.c_str()), expected);

    CPath tail("x/y/", true);
    p.Compose(tail);
    EXPECT_EQ(std::string(p.c_str()), expected + "x/y/");

    CFileId id((text + "name.ext").c_str());
    EXPECT_EQ(std::string(id.mPath.c_str()), expected);
    EXPECT_STREQ(id.mFileName.mName.c_str(), "name");
    EXPECT_EQ(std::string(id.GetFullName().c_str()), expected + "name.ext");
    // The static text buffer refuses a text it cannot hold instead of cutting it.
    EXPECT_STREQ(id.GetFullNameNoCopy(), "");

    CFileIdNS noCase(id);
    EXPECT_STREQ(noCase.GetFullNameNoCopy(), "");
    // A case-insensitive string reads in the spelling its table met first.
    EXPECT_STRCASEEQ(noCase.GetFileName().c_str(), "name.ext");

    // The base is one folder deeper than the path, so everything is shared and a single "../"
    // remains.
    CPath relative(id.mPath);
    relative.RelativeTo(CPath((expected + "x/").c_str(), true));
    EXPECT_STREQ(relative.c_str(), "../");
    // Only the first "dir/" is shared with the base. One "../" leaves "other/", and substr(4)
    // drops the shared 4 characters from the expected text.
    CPath down((expected + "x/y/").c_str(), true);
    down.RelativeTo(CPath("dir/other/", true));
    EXPECT_EQ(std::string(down.c_str()), "../" + expected.substr(4) + "x/y/");

    std::string longName(1500, 'n');
    CFileName name((longName + ".e").c_str());
    EXPECT_EQ(std::string(name.mName.c_str()), longName);
    EXPECT_EQ(std::string(name.GetFullName().c_str()), longName + ".e");
}

TEST(Path, Compose)
{
    CPath base("/app/data/", true);
    // The argument is already normalised to "snd/" by its own constructor before it is joined on.
    base.Compose(CPath("tex/../snd", true));
    EXPECT_STREQ(base.c_str(), "/app/data/snd/");

    // The static form takes raw texts, puts a separator between them where needed and normalises
    // the joined result, so a ".." in the tail can cancel the head: "a\" with ".." gives an empty
    // path.
    const struct {
        const char* head;
        const char* tail;
        const char* expected;
    } cases[] = {
        {"a", "b", "a/b/"}, {"a/", "b/c", "a/b/c/"}, {"", "b", "b/"},
        {"a\\", "..", ""},  {"/x", "../y", "y/"}, // as /a/../b gives b/
    };
    for (const auto& c : cases) {
        CPath::HStr out;
        CPath::Compose(c.head, c.tail, out, 256);
        EXPECT_STREQ(out.c_str(), c.expected) << c.head << " + " << c.tail;
    }
    // Starts with a value so that the check proves a failed Compose clears its output and does not
    // leave the old text there.
    CPath::HStr refused("previous");
    CPath::Compose("head", "tail", refused, 4); // "head" needs 5 bytes
    EXPECT_TRUE(refused.IsEmpty());
}

TEST(Path, RelativeTo)
{
    // Shared leading folders are dropped and each folder left in the base becomes one "../":
    // "data/tex/a/" against "data/snd/" shares "data/", climbs out of "snd/" and gives
    // "../tex/a/". Folders match whole, so "b" and "bc" differ, and letter case is ignored. Rooted
    // paths with no folder in common stay as they are, while relative ones still climb, as "abc/"
    // against "abd/" shows.
    const struct {
        const char* path;
        const char* base;
        const char* expected;
    } cases[] = {
        {"data/tex/a/", "data/snd/", "../tex/a/"},
        {"data/a/b/", "data/a/", "b/"},
        {"data/", "data/a/", "../"},
        {"a/b/", "a/bc/", "../b/"},
        {"abc/", "abd/", "../abc/"},
        {"/x/", "/y/", "/x/"},
        {"Data/", "data/", ""},
        {"DATA/tex/", "data/snd/", "../tex/"},
        {"a/", "", "a/"},
        {"", "a/", ""},
        {"/app/data/x/", "/home/user/", "/app/data/x/"},
    };
    for (const auto& c : cases) {
        CPath p(c.path, true);
        p.RelativeTo(CPath(c.base, true));
        EXPECT_STREQ(p.c_str(), c.expected) << c.path << " relative to " << c.base;
    }
}

TEST(Path, ChildTests)
{
    // A child must lie strictly below its parent, so a path is not a child of itself. The match
    // ends at a folder border: "a/bc/" is not under "a/b/". The two results differ only for "A/b/"
    // under "a/".
    const struct {
        const char* path;
        const char* parent;
        bool child;
        bool noCaseChild;
    } cases[] = {
        {"a/b/", "a/", true, true},   {"a/", "a/", false, false},      {"/a/b/", "a/", false, false},
        {"A/b/", "a/", false, true},  {"a/bc/", "a/b/", false, false}, {"/a/b/", "/", true, true},
        {"a/", "a/b/", false, false},
    };
    for (const auto& c : cases) {
        CPath p(c.path, true);
        CPath parent(c.parent, true);
        EXPECT_EQ(p.IsChildOf(parent), c.child) << c.path << " under " << c.parent;
        EXPECT_EQ(p.NoCaseIsChildOf(parent), c.noCaseChild) << c.path << " under " << c.parent;
    }
}

TEST(Path, ParentNameAndLast)
{
    // A root is its own parent, while a single relative folder has an empty one. GetName drops the
    // trailing slash and Last keeps it. For "/" the name is empty, but for "c:/" it is "c:".
    const struct {
        const char* path;
        const char* parent;
        const char* name;
        const char* last;
    } cases[] = {
        {"/a/", "/", "a", "a/"},
        {"a/b/", "a/", "b", "b/"},
        {"a/", "", "a", "a/"},
        {"/", "/", "", "/"},
        {"c:/", "c:/", "c:", "c:/"},
        {"c:/x/", "c:/", "x", "x/"},
        {"\\\\srv/", "", "\\\\srv", "\\\\srv/"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        CPath p(c.path, false);
        EXPECT_STREQ(p.GetParent().c_str(), c.parent) << c.path;
        EXPECT_STREQ(p.GetName().c_str(), c.name) << c.path;
        EXPECT_STREQ(CPath::Last(c.path), c.last) << c.path;
    }
    // Null is passed back as null instead of being read.
    EXPECT_EQ(CPath::Last(nullptr), nullptr);
}

TEST(Path, Classification)
{
    // A drive needs a letter, a colon and a forward slash, so "c:x/" and "1:/" count as relative.
    // The texts are set raw because normalising would turn "c:\x" into "c:/x/", which does have a
    // drive. A lone "\\" is neither root nor relative.
    const struct {
        const char* text;
        bool root;
        bool relative;
        char drive;
    } cases[] = {
        {"/", true, false, 0},    {"c:/", true, false, 'c'}, {"c:/x/", false, false, 'c'}, {"Z:/x/", false, false, 'Z'},
        {"c:x/", false, true, 0}, {"c:\\x", false, true, 0}, {"\\\\", false, false, 0},    {"", false, true, 0},
        {"a/", false, true, 0},   {"/a/", false, false, 0},  {"1:/", false, true, 0},
    };
    for (const auto& c : cases) {
        CPath p(c.text, false);
        EXPECT_EQ(p.IsRoot(), c.root) << c.text;
        EXPECT_EQ(p.IsRelative(), c.relative) << c.text;
        EXPECT_EQ(CPath::IsRelative(c.text), c.relative) << c.text;
        EXPECT_EQ(p.GetDrive(), c.drive) << c.text;
        EXPECT_EQ(p.HasDrive(), c.drive != 0) << c.text;
    }
}

TEST(FileName, SplitAtTheLastDot)
{
    // The split is at the last dot, so ".profile" has an empty name and the extension "profile",
    // and a trailing dot leaves the extension empty.
    const struct {
        const char* text;
        const char* name;
        const char* ext;
    } cases[] = {
        {"tex.png", "tex", "png"}, {"a.b.c", "a.b", "c"},    {".profile", "", "profile"},
        {"name.", "name", ""},     {"README", "README", ""}, {"", "", ""},
    };
    for (const auto& c : cases) {
        CFileName n(c.text);
        EXPECT_STREQ(n.mName.c_str(), c.name) << c.text;
        EXPECT_STREQ(n.mExt.c_str(), c.ext) << c.text;
    }
    EXPECT_TRUE(CFileName("").IsEmpty());
    // One filled part is enough to make a file name non-empty.
    EXPECT_FALSE(CFileName(".x").IsEmpty());
}

TEST(FileName, FullNameAndComparison)
{
    // The dot is written only when there is an extension.
    EXPECT_STREQ(CFileName("a", "png").GetFullName().c_str(), "a.png");
    EXPECT_STREQ(CFileName("a", "").GetFullName().c_str(), "a");
    EXPECT_STREQ(CFileName("a.b", "c").mName.c_str(), "a.b"); // nothing is split

    CFileName lower("a.png"), upper("A.png"), again("a.png");
    EXPECT_EQ(lower, again);
    EXPECT_NE(lower, upper);
    // Exactly one of the two comparisons may be true; names that differ only in case must still be
    // ordered.
    EXPECT_NE(lower < upper, upper < lower); // a strict order, whatever it is
    EXPECT_FALSE(lower < again);
}

TEST(FileId, SetFullName)
{
    // Everything up to the last separator becomes the normalised path and the rest is split into
    // name and extension. A file directly under "/" loses the slash, so "/a.png" reads back as
    // "a.png", while "/x/a.png" keeps it.
    const struct {
        const char* text;
        const char* path;
        const char* name;
        const char* ext;
        const char* full;
    } cases[] = {
        {"data\\tex\\a.png", "data/tex/", "a", "png", "data/tex/a.png"},
        {"a.png", "", "a", "png", "a.png"},
        {"/a.png", "", "a", "png", "a.png"},
        {"/x/a.png", "/x/", "a", "png", "/x/a.png"},
        {"dir/noext", "dir/", "noext", "", "dir/noext"},
        {"dir/", "dir/", "", "", "dir/"},
        {"a\\b/c.d", "a/b/", "c", "d", "a/b/c.d"},
    };
    for (const auto& c : cases) {
        CFileId id(c.text);
        EXPECT_STREQ(id.mPath.c_str(), c.path) << c.text;
        EXPECT_STREQ(id.mFileName.mName.c_str(), c.name) << c.text;
        EXPECT_STREQ(id.mFileName.mExt.c_str(), c.ext) << c.text;
        EXPECT_STREQ(id.GetFullNameNoCopy(), c.full) << c.text;
        EXPECT_STREQ(id.GetFullName().c_str(), c.full) << c.text;
    }
}

TEST(FileId, EqualityIsCaseSensitiveButTheNoCaseFormIsNot)
{
    CFileId a("Data/Tex/A.png"), b("data/tex/a.PNG"), c("Data/Tex/A.png");
    EXPECT_EQ(a, c);
    EXPECT_NE(a, b);

    CFileIdNS na(a), nb(b);
    EXPECT_EQ(na, nb);
    // Neither id may sort before the other, or an ordered container would hold the two spellings
    // as separate keys.
    EXPECT_FALSE(na < nb);
    EXPECT_FALSE(nb < na);
    // The wrapped id keeps its exact spelling even though the wrapper compares without case.
    EXPECT_EQ(na.mFileId, a);
    EXPECT_EQ(nb.mFileId, b);
    // The case-insensitive texts keep the spelling first interned.
    EXPECT_STREQ(nb.GetFullNameNoCopy(), na.GetFullNameNoCopy());
    EXPECT_EQ(nb.GetFileName(), CFileIdNS::HStr("a.png"));

    CFileIdNS other(CFileId("data/tex/b.png"));
    EXPECT_NE(na, other);
    EXPECT_NE(na < other, other < na);
}

TEST(FileId, ResourceFileIdConvertsThroughItsCache)
{
    qor::resFileId fromText("Data\\Tex\\A.png");
    EXPECT_STREQ(CFileId(fromText).GetFullNameNoCopy(), "Data/Tex/A.png");
    // The comparison uses case-insensitive strings, so "data/tex/" matches the "Data/Tex/" given
    // above.
    EXPECT_EQ(fromText.GetFolder(), qor::resFileId::HStrNS("data/tex/"));
    EXPECT_EQ(fromText.GetExtension(), qor::resFileId::HStrNS("PNG"));

    // Built from the three names alone, the cache is made on first use.
    qor::resFileId fromNames(qor::resFileId::HStrNS("snd\\.\\fx"), qor::resFileId::HStrNS("boom"),
                             qor::resFileId::HStrNS("wav"));
    // The folder was given as "snd\.\fx"; the conversion has to normalise it.
    const CFileId id = fromNames;
    EXPECT_STREQ(id.mPath.c_str(), "snd/fx/");
    EXPECT_STREQ(id.GetFullNameNoCopy(), "snd/fx/boom.wav");
    // A second conversion must give the same id as the first.
    EXPECT_EQ(CFileId(fromNames), id);

    qor::resFileId empty;
    EXPECT_TRUE(CFileId(empty).IsEmpty());
}
