// Resource file ids and contexts: identity by case-insensitive names, the
// full-name text, and the tables that nodes index.
#include <gtest/gtest.h>

#include <string>

#include "res/CResContext.h"
#include "res/resFileId.h"

using namespace qor;
using namespace qor::res;
using qor::vyn::io::CFileId;

// Two spellings of one path, also with different slashes, are the same id. Converting to CFileId
// still gives each its own spelling, with backslashes turned into slashes.
TEST(ResFileId, NamesAreCaseInsensitiveAndTheCacheKeepsTheSpelling)
{
    const resFileId upper("Data/Tex/Wall.PNG");
    const resFileId lower("data\\tex\\wall.png");
    EXPECT_EQ(upper, lower);
    EXPECT_STREQ(CFileId(upper).GetFullNameNoCopy(), "Data/Tex/Wall.PNG");
    EXPECT_STREQ(CFileId(lower).GetFullNameNoCopy(), "data/tex/wall.png");

    CResContext ctx;
    // The context compares by identity, so the second spelling finds entry 0 and the table stays
    // at one file.
    EXPECT_EQ(ctx.AddFile(lower), 0u);
    EXPECT_EQ(ctx.FindFile(upper), 0);
    EXPECT_EQ(ctx.AddFile(upper), 0u);
    EXPECT_EQ(ctx.mFileHnd.size(), 1u);
}

TEST(ResFileId, FullNames)
{
    struct TCase {
        resFileId id;
        const char* full;
    };
    // The dot in "b.c" belongs to a folder and does not start the extension. Backslashes become
    // slashes and a "." step disappears, while a null path or extension adds no slash or dot of
    // its own.
    const TCase cases[] = {
        {resFileId("readme"), "readme"},
        {resFileId("docs/readme"), "docs/readme"},
        {resFileId("a/b.c/name.ext"), "a/b.c/name.ext"},
        {resFileId("snd\\.\\fx", "Boom", "wav"), "snd/fx/Boom.wav"},
        {resFileId(nullptr, "n", nullptr), "n"},
        {resFileId(), ""},
    };
    // Full names are built from the case-insensitive items, which spell a
    // name as their table first met it: any other file's name may have come
    // first.
    for (const TCase& c : cases) {
        EXPECT_STRCASEEQ(c.id.GetFullText(), c.full);
        // Starts with other text so that the empty id proves something: its result "" must really
        // be written.
        char out[resFileId::kFullNameSize] = "stale";
        EXPECT_TRUE(c.id.GetFullName(out, sizeof out));
        EXPECT_STRCASEEQ(out, c.full);
    }

    // 1023 characters fit with the terminator; one more gives the empty text.
    const std::string fits(1019, 'x');
    EXPECT_EQ(std::string(resFileId((fits + ".ext").c_str()).GetFullText()), fits + ".ext");
    EXPECT_STREQ(resFileId((fits + "y.ext").c_str()).GetFullText(), "");
    // Into the caller's storage: a buffer one byte short gets the empty text.
    char small[8] = "stale";
    // "docs/readme" needs 12 bytes with its terminator and the buffer has 8. The old content must
    // be gone after the failure, so a caller who ignores the result does not use a stale name.
    EXPECT_FALSE(resFileId("docs/readme").GetFullName(small, sizeof small));
    EXPECT_STREQ(small, "");
    // Size 0 leaves no room even for the terminator, so this can only fail.
    EXPECT_FALSE(resFileId("docs/readme").GetFullName(small, 0));
}

TEST(ResFileId, FullNamesOfTwoIdsBothStayValid)
{
    // Each id keeps its own text: asking another id, or a copy, for its name
    // never changes a text handed out before.
    const resFileId a("levels/one.res");
    const resFileId b("Sounds/Two.WAV");
    // Both pointers are taken before the other calls and compared after them, which would show a
    // buffer shared between ids.
    const char* first = a.GetFullText();
    const char* second = b.GetFullText();
    const resFileId copy(b);
    EXPECT_STREQ(copy.GetFullText(), "Sounds/Two.WAV");
    EXPECT_STREQ(first, "levels/one.res");
    EXPECT_STREQ(second, "Sounds/Two.WAV");

    // An assignment replaces the kept text with the new names'.
    resFileId changed("x/y.z");
    // Asks for the text before the assignment so that there is a kept text to replace. The same
    // holds for Set below; without these calls an outdated text could go unnoticed.
    EXPECT_STREQ(changed.GetFullText(), "x/y.z");
    changed = a;
    EXPECT_STREQ(changed.GetFullText(), "levels/one.res");
    changed.Set("p/q.r");
    EXPECT_STREQ(changed.GetFullText(), "p/q.r");
}

// An id made from a text keeps that spelling for CFileId, but copying and assigning do not carry
// it over. The copy is still equal and shows the spelling of the shared items.
TEST(ResFileId, CopiesConvertFromTheCaseInsensitiveTexts)
{
    // The case-insensitive item keeps the spelling first interned.
    const resFileId first("levels/one.res");
    const resFileId shouted("LEVELS/ONE.RES");
    EXPECT_STREQ(CFileId(shouted).GetFullNameNoCopy(), "LEVELS/ONE.RES");
    const resFileId copy(shouted);
    EXPECT_EQ(copy, shouted);
    EXPECT_STREQ(CFileId(copy).GetFullNameNoCopy(), "levels/one.res");

    resFileId assigned("x");
    assigned = shouted;
    EXPECT_STREQ(CFileId(assigned).GetFullNameNoCopy(), "levels/one.res");
    const resFileId& self = assigned;
    // Self-assignment must not lose the names.
    assigned = self;
    EXPECT_EQ(assigned, first);
}

// An add returns the index of an entry that is already there, whatever its letter case, and
// appends only new names. The finds return -1 when there is no match.
TEST(ResContext, AddFindsBeforeAppending)
{
    CResContext ctx;
    EXPECT_EQ(ctx.AddID(HStrNS("a")), 0u);
    EXPECT_EQ(ctx.AddID(HStrNS("b")), 1u);
    EXPECT_EQ(ctx.AddID(HStrNS("A")), 0u);
    EXPECT_EQ(ctx.mIDHnd.size(), 2u);
    EXPECT_EQ(ctx.FindID(HStrNS("B")), 1);
    EXPECT_EQ(ctx.FindID(HStrNS("c")), -1);

    EXPECT_EQ(ctx.AddFn(FnHnd("Add")), 0u);
    EXPECT_EQ(ctx.AddFn(FnHnd("add")), 0u);
    EXPECT_EQ(ctx.FindFn(FnHnd("sub")), -1);
    EXPECT_EQ(ctx.FindFile(resFileId("none")), -1);
}

// Joins x, y, z with y, w and gets x, y, z, y, w. Unlike the single adds, this does not look for
// entries that already exist.
TEST(ResContext, AddContextAppendsEverythingInOrder)
{
    CResContext to;
    ASSERT_NE(to.AddID(HStrNS("x")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(to.AddID(HStrNS("y")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(to.AddID(HStrNS("z")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(to.AddFn(FnHnd("f")), qor::res::CResContext::kNoIndex);
    CResContext from;
    ASSERT_NE(from.AddID(HStrNS("y")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(from.AddID(HStrNS("w")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(from.AddFile(resFileId("a/b.c")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(from.AddFn(FnHnd("f")), qor::res::CResContext::kNoIndex);

    dtl::vector<std::uint32_t> idMap, fileMap, fnMap;
    // Gives the map old content, so the check below shows that the call empties it. No map is
    // needed to renumber: an index moves up by the old table size, for example w from 1 to 3 + 1 =
    // 4.
    ASSERT_TRUE(idMap.push_back(7));
    EXPECT_TRUE(to.AddContext(&from, idMap, fileMap, fnMap));
    ASSERT_EQ(to.mIDHnd.size(), 5u);
    EXPECT_EQ(to.mIDHnd[3], HStrNS("y")) << "duplicates are appended too";
    EXPECT_EQ(to.mIDHnd[4], HStrNS("w"));
    EXPECT_EQ(to.mFileHnd.size(), 1u);
    EXPECT_EQ(to.mFnHnd.size(), 2u);
    EXPECT_TRUE(idMap.empty());
    EXPECT_TRUE(fileMap.empty());
    EXPECT_TRUE(fnMap.empty());
    EXPECT_EQ(to.FindID(HStrNS("y")), 1) << "lookups see the first entry";

    // Onto itself: every table doubles.
    EXPECT_TRUE(to.AddContext(&to, idMap, fileMap, fnMap));
    EXPECT_EQ(to.mIDHnd.size(), 10u);
    EXPECT_EQ(to.mIDHnd[9], HStrNS("w"));
}

// Two contexts are equal when all three tables hold the same names in the same order, without
// regard to case. Nodes refer to entries by index, so the same names in another order would mean
// something else.
TEST(ResContext, EqualityAndAssignment)
{
    CResContext a, b;
    ASSERT_NE(a.AddID(HStrNS("one")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(a.AddID(HStrNS("two")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(b.AddID(HStrNS("TWO")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(b.AddID(HStrNS("one")), qor::res::CResContext::kNoIndex);
    EXPECT_NE(a, b) << "order matters";

    b = a;
    EXPECT_EQ(a, b);
    ASSERT_NE(b.AddFile(resFileId("f")), qor::res::CResContext::kNoIndex);
    EXPECT_NE(a, b);
    ASSERT_NE(a.AddFile(resFileId("F")), qor::res::CResContext::kNoIndex);
    EXPECT_EQ(a, b);
    ASSERT_NE(a.AddFn(FnHnd("g")), qor::res::CResContext::kNoIndex);
    EXPECT_NE(a, b);

    const CResContext& self = a;
    // Emptying the target before copying would lose everything here, as source and target are one
    // object. The three sizes must stay as they were.
    a = self;
    EXPECT_EQ(a.mIDHnd.size(), 2u);
    EXPECT_EQ(a.mFileHnd.size(), 1u);
    EXPECT_EQ(a.mFnHnd.size(), 1u);
}

TEST(ResContext, DeletesItselfWhenTheLastHolderLetsGo)
{
    // A new context starts with a count of 0: two AddRef calls bring it to 2. It has to come from
    // Create, because the last Release frees it and ctx must not be used after that.
    CResContext* ctx = CResContext::Create();
    ASSERT_TRUE(ctx);
    ASSERT_NE(ctx->AddID(HStrNS("held")), qor::res::CResContext::kNoIndex);
    ctx->AddRef();
    ctx->AddRef();
    EXPECT_EQ(ctx->GetRefCount(), 2);
    ctx->Release();
    EXPECT_EQ(ctx->GetRefCount(), 1);
    ctx->Release(); // frees; ASan reports a leak otherwise
}
