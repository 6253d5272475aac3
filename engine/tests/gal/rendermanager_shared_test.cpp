// Render manager: passes, global parameters, the pass-script command table
// and the shared geometry buffers.
#include "rendermanager_fixture.h"

#include <string>

#include "gal/Geometry.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/ptable/CPropType.h"
#include "vyn/script/CCompareOperators.h"
#include "vyn/script/CContext.h"
#include "vyn/script/CScript.h"
#include "vyn/streams/MemInputStream.h"

namespace {

using namespace qortest;
using qor::CPropDef;
using qor::PropTypeOf;
using qor::dtl::CRefPtr;
using qor::gal::CGeometryBuffer;
using qor::gal::CGeometryDesc;
namespace Geometry = qor::gal::Geometry;

using CRenderManagerShared = CRenderFixture;

TEST_F(CRenderManagerShared, PassesGetIndicesInOrderOfFirstRegistration)
{
    // The render API's built-in shaders may have registered passes already.
    const std::int32_t base = static_cast<std::int32_t>(mManager->mPasses.size());
    // FindPass on an unknown name answers -1 and registers nothing, which is why the AddPass below
    // still gets index base.
    EXPECT_EQ(-1, mManager->FindPass(Name("TestOpaque")).mIndex);
    EXPECT_EQ(base, mManager->AddPass(Name("TestOpaque")).mIndex);
    EXPECT_EQ(base + 1, mManager->AddPass(Name("TestBlend")).mIndex);
    // Adding a known name again returns its existing index, so three AddPass calls grow the list
    // by two, to base + 2.
    EXPECT_EQ(base, mManager->AddPass(Name("TESTOPAQUE")).mIndex) << "names are case-insensitive";
    EXPECT_EQ(static_cast<std::uint32_t>(base + 2), mManager->mPasses.size());
    const qor::galPass found = mManager->FindPass(Name("testblend"));
    EXPECT_EQ(base + 1, found.mIndex);
    EXPECT_EQ(Name("TestBlend"), found.mName);
    // A failed lookup still carries the requested name, so a caller has to test mIndex, not mName,
    // to learn whether the pass exists.
    const qor::galPass missing = mManager->FindPass(Name("TestShadow"));
    EXPECT_EQ(-1, missing.mIndex);
    EXPECT_EQ(Name("TestShadow"), missing.mName);
    EXPECT_EQ(static_cast<std::uint32_t>(base + 2), mManager->mPasses.size()) << "FindPass never adds";
    // The index in a galPass must equal its position in mPasses. Reordering or erasing entries
    // would break every galPass already handed out.
    for (std::uint32_t i = 0; i < mManager->mPasses.size(); ++i)
        EXPECT_EQ(static_cast<std::int32_t>(i), mManager->mPasses[i].mIndex) << "a pass sits at its index";
}

TEST_F(CRenderManagerShared, GlobalsAreAddedOnceWithTheDefaultOfTheirType)
{
    // Names no other part of the device publishes.
    const CPropDef fog(Name("TestFogScale"), PropTypeOf<float>());
    const CPropDef frame(Name("TestFrameCount"), PropTypeOf<std::uint32_t>());
    // The table may already hold globals, so slots are checked relative to this count: fog lands
    // in slot before, frame in before + 1.
    const std::uint32_t before = mManager->GetGlobals().GetSize();

    EXPECT_EQ(-1, mManager->FindGlobal(fog).mSlot);
    const qor::galGlobal a = mManager->AddGlobal(fog);
    // This has to be an ASSERT: the slot is used below to write through a raw pointer, which must
    // not happen with -1.
    ASSERT_EQ(static_cast<std::int32_t>(before), a.mSlot);
    EXPECT_EQ(fog, a.mDef);
    const qor::galGlobal b = mManager->AddGlobal(frame);
    EXPECT_EQ(a.mSlot + 1, b.mSlot);

    // Change the value, then add the definition again: same slot, value kept.
    *static_cast<float*>(mManager->mGlobals.GetValuePtr(static_cast<std::uint32_t>(a.mSlot))) = 3.5f;
    // The value was changed to 3.5 first because a second AddGlobal that wrote the default again
    // would otherwise go unnoticed.
    EXPECT_EQ(a, mManager->AddGlobal(fog));
    EXPECT_EQ(a, mManager->FindGlobal(fog));
    EXPECT_EQ(before + 2, mManager->GetGlobals().GetSize());
    EXPECT_FLOAT_EQ(3.5f, *mManager->GetGlobals().GetValueAs<float>(static_cast<std::uint32_t>(a.mSlot)));
    // Nothing has written to frame, so this reads the value AddGlobal itself put there, 0 for an
    // unsigned integer.
    EXPECT_EQ(0u, *mManager->GetGlobals().GetValueAs<std::uint32_t>(static_cast<std::uint32_t>(b.mSlot)));

    EXPECT_EQ(-1, mManager->AddGlobal(CPropDef()).mSlot) << "the empty definition is refused";
}

// Compiles and runs a pass script with the manager's command table; the
// script's answer, or -100 when it does not compile.
int RunScript(const qor::gal::CRenderManager& manager, const char* text)
{
    qor::res::CUnmanagedRes res;
    qor::vyn::CMemInputStream in(text, static_cast<unsigned int>(std::strlen(text)));
    // The codes -200 (text not loaded), -100 (not compiled) and -50 (ran without reaching a
    // Return) lie outside the answers the test scripts give, so a failure cannot pass for a
    // result.
    if (!qor::res::CTextParser::Load(&in, res)) return -200;
    int result = -50;
    // The return slot is a static of CContext, so it has to point at this call's result before
    // Eval runs.
    qor::vyn::CContext::mReturnPtr = qor::dtl::any_ptr(&result);
    qor::vyn::CScript script;
    if (!manager.mCompiler.Compile(qor::res::CResLock(&res), script)) return -100;
    // The exit flag is static as well. It is cleared for each run so that no state from an earlier
    // script carries over.
    qor::vyn::CContext::mExit = false;
    EXPECT_TRUE(script.Eval());
    return result;
}

TEST_F(CRenderManagerShared, PassScriptsCompileWithTheGeneralCommandsInAnyLetterCase)
{
    struct TCase {
        const char* mScript;
        int mResult;
    };
    // In the fourth script both Eq tests fail and the If has no Else, so Seq goes on to its next
    // command and answers 4. In the fifth, Modulate does not match None but matches the second
    // label, giving 5.
    const TCase cases[] = {
        {"( If ( Eq 3 3 ) ( Return +1 ) Else ( Return -1 ) )", 1},
        {"( IF ( NEQ 3 3 ) ( RETURN +1 ) ELSE ( RETURN -1 ) )", -1},
        {"( if ( and ( geq 4 3 ) ( leq 2.5 2.5 ) ) ( return +2 ) )", 2},
        {"( Seq ( If ( Or ( Eq Fog None ) ( Eq 1 0 ) ) ( Return +3 ) ) ( Return +4 ) )", 4},
        {"( Switch Modulate None ( Return +0 ) Modulate ( Return +5 ) )", 5},
        {"( NoSuchCommand 1 )", -100},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.mResult, RunScript(*mManager, c.mScript)) << c.mScript;

    // The comparison evaluators of the three value types are there while a
    // manager lives.
    EXPECT_NE(nullptr, qor::vyn::CEq::mOperators.Find(qor::dtl::TypeId<unsigned int>()));
    EXPECT_NE(nullptr, qor::vyn::CNEq::mOperators.Find(qor::dtl::TypeId<float>()));
    EXPECT_NE(nullptr, qor::vyn::CEq::mOperators.Find(qor::dtl::TypeId<Name>()));
    EXPECT_NE(nullptr, qor::vyn::CGEq::mOperators.Find(qor::dtl::TypeId<float>()));
}

TEST_F(CRenderManagerShared, GeometriesOfOneFormatShareABufferUntilItIsFull)
{
    const CGeometryDesc desc(Geometry::TriangleList, 0x62);
    // The range starts at 99, a value no request here should give, so the 0 expected below shows
    // that the call wrote it.
    std::uint32_t range = 99;
    CRefPtr<CGeometryBuffer> first, second, third, other;
    ASSERT_TRUE(mManager->GetSharedGeometryBuffer(desc, 30000, 60, range, first));
    EXPECT_EQ(0u, range);
    EXPECT_EQ(32u, first->GetStride()) << "strides of shared buffers are multiples of 32";
    // Two requests make 60000 vertices, still within one buffer's limit, so the second becomes
    // range 1 of the same buffer. A third would make 90000.
    ASSERT_TRUE(mManager->GetSharedGeometryBuffer(desc, 30000, 60, range, second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(1u, range);
    // 65534 vertices at most: a third request of 30000 needs a new buffer.
    ASSERT_TRUE(mManager->GetSharedGeometryBuffer(desc, 30000, 60, range, third));
    EXPECT_NE(first.get(), third.get());
    EXPECT_EQ(0u, range);
    // Another primitive type never shares.
    ASSERT_TRUE(mManager->GetSharedGeometryBuffer(CGeometryDesc(Geometry::LineList, 0x62), 4, 4, range, other));
    EXPECT_NE(first.get(), other.get());
    EXPECT_NE(third.get(), other.get());
    // The list now holds one entry each for first, third and other; second added none because it
    // shares first's buffer.
    EXPECT_EQ(3u, mManager->mSharedBuffers.size());

    // Buffers that only the list holds are dropped by the next walk that
    // passes them: a request of a third format walks the whole list.
    third.reset();
    // After these resets the list holds the last references to two buffers, while first and second
    // still keep theirs alive.
    other.reset();
    CRefPtr<CGeometryBuffer> fresh;
    ASSERT_TRUE(mManager->GetSharedGeometryBuffer(CGeometryDesc(Geometry::TriangleList, 0x6), 3, 3, range, fresh));
    // Three entries less the two dropped, plus the fresh one, leave two. The survivor keeps its
    // place at the front and the new buffer is appended.
    ASSERT_EQ(2u, mManager->mSharedBuffers.size());
    // Here .third is the field of the list entry that holds the buffer, not the local variable
    // third, which is empty by now.
    EXPECT_EQ(first.get(), mManager->mSharedBuffers[0].third.get());
    EXPECT_EQ(fresh.get(), mManager->mSharedBuffers[1].third.get());
}

TEST_F(CRenderManagerShared, GeometriesWithVertexWeightsAlwaysGetAFreshUnlistedBuffer)
{
    const CGeometryDesc desc(Geometry::TriangleList, 0x302);
    std::uint32_t range = 99;
    CRefPtr<CGeometryBuffer> a, b;
    ASSERT_TRUE(mManager->GetSharedGeometryBuffer(desc, 4, 6, range, a));
    ASSERT_TRUE(mManager->GetSharedGeometryBuffer(desc, 4, 6, range, b));
    // Both references are still held here, so different addresses really mean two live buffers and
    // not one reused allocation.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(0u, range);
    EXPECT_TRUE(mManager->mSharedBuffers.empty());
    // The count of 1 is the reference in a. An entry in the shared list would make it 2.
    EXPECT_EQ(1, a->GetRefCount()) << "the geometry alone holds it";
}

TEST_F(CRenderManagerShared, ARequestNoBufferCanHoldGivesTheBuffersAnswer)
{
    // More indices than a store may ever hold: even a new buffer refuses.
    CRefPtr<CGeometryBuffer> buffer;
    std::uint32_t range = 0;
    // The call returns true even though no range was made. A caller has to compare range with
    // kNoRange as well, since the return value alone does not show the failure.
    ASSERT_TRUE(
        mManager->GetSharedGeometryBuffer(CGeometryDesc(Geometry::TriangleList, 0x2), 4, 0xFFFFFFFFu, range, buffer));
    EXPECT_EQ(CGeometryBuffer::kNoRange, range);
    ASSERT_TRUE(buffer);
    // The refused request leaves no half-made range behind in the new buffer.
    EXPECT_EQ(0u, buffer->GetRangeCount());
}

} // namespace
