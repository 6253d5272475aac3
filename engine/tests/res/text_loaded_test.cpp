// A text document read straight into a loaded resource answers through locks,
// and a locked node written back as text reads back to the same values.
#include "res/parser.h"

#include "node_fixture.h"

#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qor::res;
using qor::vyn::CDynamicMemOutputStream;
using qor::vyn::CMemInputStream;
using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using restest::CTestRes;

namespace {

// The first two lines end in a carriage return and a line feed, the others in a line feed alone,
// so one load takes both kinds.
const char kDocument[] = "{\r\n"
                         "  .Engine { .Width 640 .Height 480 .Scale 1.5 }\r\n"
                         "  .AppName \"rink test\"\n"
                         "  .Modes [ challenge timeattack endurance ]\n"
                         "}\n";

bool LoadText(const std::string& text, CTestRes& res, TTextError* error = nullptr)
{
    CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    return CTextParser::Load(&in, res, error);
}

// Each number is asked for with a fallback that differs from the expected value, 0 against 640 for
// instance, so a lookup that falls back fails the check.
void ExpectDocumentValues(const CTestRes& res)
{
    CResLock root(&res);
    EXPECT_EQ(root(HStr("Engine"))(HStr("Width")).AsInt(0), 640);
    EXPECT_EQ(root(HStr("Engine"))(HStr("Height")).AsUnsigned(0), 480u);
    EXPECT_FLOAT_EQ(root(HStr("Engine"))(HStr("Scale")).AsFloat(0.0f), 1.5f);
    EXPECT_STREQ(root(HStr("AppName")).AsChar(""), "rink test");
    CResLock modes = root(HStr("Modes"));
    // A failure here returns from this helper alone, before ArrayVal(1) is asked of a list that
    // may be too short; the calling test goes on.
    ASSERT_EQ(modes.GetCount(), 3u);
    // The document spells this id timeattack, so the check holds only if ids compare without
    // regard to case.
    EXPECT_EQ(modes.ArrayVal(1).AsStrId(HStr()), HStr("TimeAttack"));
}

} // namespace

TEST(TextLoaded, ParsesIntoALoadedResourceAndWritesALockBack)
{
    CTestRes res;
    ASSERT_TRUE(LoadText(kDocument, res));
    ExpectDocumentValues(res);

    CDynamicMemOutputStream out(256);
    ASSERT_TRUE(CTextParser::Save(&out, CResLock(&res)));
    const std::string written(reinterpret_cast<const char*>(out.mData), out.mSize);

    CTestRes again;
    ASSERT_TRUE(LoadText(written, again)) << written;
    ExpectDocumentValues(again);
}

TEST(TextLoaded, AFailedParseLeavesTheResourceAsItWas)
{
    CTestRes res;
    ASSERT_TRUE(LoadText(kDocument, res));
    TTextError error{};
    // 99999999999 is above 4294967295, the largest 32-bit unsigned value, so this load must fail
    // while the resource already holds the first document.
    EXPECT_FALSE(LoadText("{ .Engine { .Width 99999999999 } }", res, &error));
    EXPECT_EQ(error.mLine, 1u);
    ExpectDocumentValues(res);
}
