// Program caches: stages shared by source text, linked programs shared by
// their key, cached failures, id reuse and collection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GLRecorder.h"
#include "GLTestContext.h"
#include "program_fixture.h"
#include "gal/OpenGL_ES/2_0/Program.h"
#include "gal/PPProgramDesc.h"
#include "gal/ProgramCache.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/streams/CMD5.h"

namespace {
namespace programcache_test {

using namespace qor::gal;
using HStrCS = CPPProgramDesc::HStrCS;
using HStrNS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace {

// The stage lookups and CMD5 take unsigned bytes with a separate length, so the caller's length
// decides whether the terminator counts.
const unsigned char* Bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

const char kVS[] = "uniform mat4 g_mWorld2View;\n"
                   "uniform float g_fScale;\n"
                   "attribute vec3 g_vPosData;\n"
                   "void main() { gl_Position = g_mWorld2View * vec4(g_vPosData * g_fScale, 1.0); }\n";
const char kFS[] = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";

// Puts one fragment and one vertex text into variation 0. With withScale false the description has
// no constant, so no table slot enters its key.
CPPProgramDesc Desc(const char* vs = kVS, bool withScale = true)
{
    CPPProgramDesc d;
    d.SetVariation(0)->mFS.append(kFS);
    d.SetVariation(0)->mVS.append(vs);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and would not
    // compile in a function that returns one.
    if (withScale) EXPECT_TRUE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS("Scale"), true, Data::Float)));
    return d;
}

// A shader table with `padding` entries before "Scale".
qor::CPropTable Table(unsigned padding)
{
    qor::CPropTable t;
    EXPECT_TRUE(t.MakeImp());
    // The padding decides where "Scale" lands: Table(2) adds Pad0 and Pad1 first, so "Scale" gets
    // slot 2. Varying it changes the key while texts and constants stay equal.
    for (unsigned i = 0; i < padding; ++i) t.Add(HStrNS(("Pad" + std::to_string(i)).c_str()), 0u);
    t.Add(HStrNS("Scale"), 1.0f);
    return t;
}

// Opens no graphics context, so its tests keep to work that needs none: stage lookups, combiner
// indices, keys, and collecting stages that were never compiled.
class ProgramCacheStages : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mRuntime.Start()); }
    void TearDown() override { mRuntime.Stop(); }
    programtest::CRuntime mRuntime;
    CProgramCache mCache;
};

// Adds the graphics context that linking needs. TearDown undoes SetUp in reverse: cache and
// globals first, then the context, then the runtime.
class ProgramCacheLinked : public qortest::CGLTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mRuntime.Start());
        qortest::CGLTest::SetUp();
    }
    void TearDown() override
    {
        mCache.reset(); // the programs go while the context is still current
        mGlobals = qor::CPropTable();
        qortest::CGLTest::TearDown();
        mRuntime.Stop();
    }
    // The returned reference keeps the program alive through Collect until the test drops it.
    CProgramCache::TProgramRef Get(const CPPProgramDesc& d, const qor::CPropTable& table, std::uint32_t bits = 0)
    {
        return mCache->GetProgram(nullptr, table, mGlobals, d, bits);
    }

    // Held by pointer so that TearDown can destroy the cache at a chosen moment; a plain member
    // would live on until after TearDown.
    struct CCacheHolder {
        CProgramCache* p = qor::vyn::mem::New<CProgramCache>();
        ~CCacheHolder() { reset(); }
        void reset()
        {
            if (p) qor::vyn::mem::Delete(p);
            // Cleared so that the destructor's reset, which follows the one in TearDown, finds
            // nothing to delete.
            p = nullptr;
        }
        CProgramCache* operator->() { return p; }
    } mCache;
    qor::CPropTable mGlobals;
    programtest::CRuntime mRuntime;
};

} // namespace

TEST_F(ProgramCacheStages, EqualBytesShareOneStage)
{
    const char a[] = "void main() {}";
    const char b[] = "void main() {}";
    const char c[] = "void main() {} ";
    // sizeof counts the terminator: a and b are the same 15 bytes at different addresses, c has
    // 16, and sizeof(a) - 1 passes 14. That makes three distinct byte runs.
    CVertexProgram* va = mCache.GetVertexProgram(Bytes(a), sizeof(a));
    ASSERT_NE(va, nullptr);
    EXPECT_EQ(mCache.GetVertexProgram(Bytes(b), sizeof(b)), va);
    EXPECT_NE(mCache.GetVertexProgram(Bytes(c), sizeof(c)), va);
    EXPECT_NE(mCache.GetVertexProgram(Bytes(a), sizeof(a) - 1), va); // without the terminator: other bytes
    EXPECT_EQ(mCache.GetVertexProgramCount(), 3u);
    EXPECT_STREQ(va->GetCode(), a);
    EXPECT_EQ(va->GetRefCount(), 1); // the cache's reference only
    EXPECT_TRUE(va->mHandle.empty());

    // Pixel stages have their own cache.
    CPixelProgram* pa = mCache.GetPixelProgram(Bytes(a), sizeof(a));
    ASSERT_NE(pa, nullptr);
    EXPECT_NE(static_cast<CProgramStage*>(pa), static_cast<CProgramStage*>(va));
    EXPECT_EQ(mCache.GetPixelProgramCount(), 1u);

    // Unreferenced stages go with the next collection.
    mCache.Collect();
    // va and pa are plain pointers that hold no reference, so both stages go although the
    // variables are still in scope. Neither may be used from here on.
    EXPECT_EQ(mCache.GetVertexProgramCount(), 0u);
    EXPECT_EQ(mCache.GetPixelProgramCount(), 0u);
}

TEST_F(ProgramCacheStages, ManyStagesStayFindable)
{
    std::string texts[40];
    CPixelProgram* stages[40];
    for (int i = 0; i < 40; ++i) {
        texts[i] = "// stage " + std::to_string(i);
        stages[i] = mCache.GetPixelProgram(Bytes(texts[i].c_str()), texts[i].size() + 1);
    }
    // Runs once all 40 are in, so early entries are looked up in a cache that has grown since. A
    // missed lookup would add a stage and lift the count above 40.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(mCache.GetPixelProgram(Bytes(texts[i].c_str()), texts[i].size() + 1), stages[i]);
    EXPECT_EQ(mCache.GetPixelProgramCount(), 40u);
}

TEST_F(ProgramCacheStages, CombinersAreIndexedByFirstRequest)
{
    TCombiner a, b;
    // The same value sits in different words, so a and b get separate indices only if the position
    // of a word counts.
    a.mWords[0] = 0x12;
    b.mWords[1] = 0x12;
    EXPECT_EQ(mCache.GetCombinerIdx(a), 0u);
    EXPECT_EQ(mCache.GetCombinerIdx(b), 1u);
    EXPECT_EQ(mCache.GetCombinerIdx(a), 0u);
}

TEST_F(ProgramCacheStages, TheKeyHashesTextsNamesFlagsAndSlots)
{
    CPPProgramDesc d = Desc();
    ASSERT_TRUE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS("Tint"), false, Data::Color)));
    ASSERT_TRUE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS("Absent"), true, Data::Vec4)));
    ASSERT_TRUE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS("NoType"), true, Data::None)));
    const qor::CPropTable table = Table(2);

    // The expected key is built by hand in the order the cache must keep: fragment text, vertex
    // text, then each constant in the order it was added, as name, flag byte and, for some, a
    // four-byte slot. Changing that order changes the key.
    qor::vyn::CMD5 md5;
    md5.AddData(Bytes(kFS), std::strlen(kFS));
    md5.AddData(Bytes(kVS), std::strlen(kVS));
    const unsigned char one = 1, zero = 0;
    // Slot 2 with its low byte first: Pad0 and Pad1 come before "Scale" in this table.
    const unsigned char slot2[4] = {2, 0, 0, 0};
    // Stands for a flagged, typed constant whose name is not in the table, here "Absent".
    const unsigned char none[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    md5.AddData(Bytes("Scale"), 5);
    md5.AddData(&one, 1);
    md5.AddData(slot2, 4);
    md5.AddData(Bytes("Tint"), 4);
    // With the flag off no slot follows, so the table has no influence on "Tint".
    md5.AddData(&zero, 1);
    md5.AddData(Bytes("Absent"), 6);
    md5.AddData(&one, 1);
    md5.AddData(none, 4);
    md5.AddData(Bytes("NoType"), 6);
    // The flag is on, but a constant of type None adds no slot either.
    md5.AddData(&one, 1);
    CProgramCache::TKey expected;
    md5.GetHash(expected);

    CProgramCache::TKey key;
    ASSERT_TRUE(CProgramCache::ComputeKey(d, 0, table, key));
    EXPECT_EQ(key, expected);

    CProgramCache::TKey other;
    // Only the slot of "Scale" moves, from 2 to 3, and that alone must give another key.
    ASSERT_TRUE(CProgramCache::ComputeKey(d, 0, Table(3), other));
    EXPECT_NE(other, key);

    CPPProgramDesc two = Desc();
    two.GenerateVariation(0x02);
    EXPECT_FALSE(CProgramCache::ComputeKey(two, 0x04, table, key)); // no variation for the bits
    // The failed call must leave the caller's key as it was.
    EXPECT_EQ(key, expected);
}

TEST_F(ProgramCacheLinked, OneProgramPerKeyBuiltOnce)
{
    const qor::CPropTable table = Table(0);
    const CPPProgramDesc d = Desc();
    qortest::CGLRecorder rec(true);
    const CProgramCache::TProgramRef first = Get(d, table);
    ASSERT_TRUE(first);
    EXPECT_EQ(rec.Count("LinkProgram"), 1u);
    // Built afresh, so a match can only come from equal content, not from the address of the
    // description.
    const CProgramCache::TProgramRef second = Get(Desc(), table); // an equal description
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(rec.Count("LinkProgram"), 1u);
    EXPECT_EQ(mCache->GetProgramCount(), 1u);
    EXPECT_EQ(first->GetProgramID(), 0u);
}

TEST_F(ProgramCacheLinked, SharedTextsAndSlotsShareAProgram)
{
    // "Scale" has slot 1 in the first two tables and slot 4 in the third, so a and b share a key
    // and c does not.
    const qor::CPropTable shaderA = Table(1);
    const qor::CPropTable shaderB = Table(1);
    const qor::CPropTable shaderC = Table(4);
    const auto a = Get(Desc(), shaderA);
    const auto b = Get(Desc(), shaderB);
    const auto c = Get(Desc(), shaderC);
    ASSERT_TRUE(a && c);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    // Both programs use the same compiled stages.
    EXPECT_EQ(a->mVertexProgram.get(), c->mVertexProgram.get());
    EXPECT_EQ(mCache->GetVertexProgramCount(), 1u);
}

TEST_F(ProgramCacheLinked, AFailureIsCachedAndNotBuiltAgain)
{
    const qor::CPropTable table = Table(0);
    // The broken statement makes the vertex text fail to compile.
    const CPPProgramDesc bad = Desc("void main() { nonsense }\n", false);
    qortest::CGLRecorder rec(true);
    EXPECT_FALSE(Get(bad, table));
    // Taken after the first attempt and compared later, so the test does not depend on how many
    // stages are compiled before the build gives up.
    const size_t compiles = rec.Count("CompileShader");
    EXPECT_GT(compiles, 0u);
    EXPECT_FALSE(Get(bad, table));
    EXPECT_EQ(rec.Count("CompileShader"), compiles);
    // The failure occupies an entry of its own, though callers get an empty reference.
    EXPECT_EQ(mCache->GetProgramCount(), 1u);

    // A collection keeps the cached failure.
    mCache->Collect();
    EXPECT_EQ(mCache->GetProgramCount(), 1u);
    EXPECT_FALSE(Get(bad, table));
    EXPECT_EQ(rec.Count("CompileShader"), compiles);

    // The failed build gave its id back: the next program gets id 0.
    const auto good = Get(Desc(), table);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->GetProgramID(), 0u);
}

TEST_F(ProgramCacheLinked, NoVariationForTheBitsGivesNothingAndCachesNothing)
{
    CPPProgramDesc d = Desc();
    d.GenerateVariation(0x02);
    EXPECT_FALSE(Get(d, Table(0), 0x04));
    EXPECT_EQ(mCache->GetProgramCount(), 0u);
    // The cast picks the overload that takes a shader; a null shader yields an empty reference.
    EXPECT_FALSE(mCache->GetProgram(nullptr, static_cast<CShader*>(nullptr), d, 0));
}

TEST_F(ProgramCacheLinked, IdsAreReusedAfterCollection)
{
    const qor::CPropTable t1 = Table(1), t2 = Table(2), t3 = Table(3);
    CProgramCache::TProgramRef a = Get(Desc(), t1);
    CProgramCache::TProgramRef b = Get(Desc(), t2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetProgramID(), 0u);
    EXPECT_EQ(b->GetProgramID(), 1u);

    a.reset();
    mCache->Collect();
    EXPECT_EQ(mCache->GetProgramCount(), 1u);
    // Slot 3 gives a new key, so a new program is built and takes id 0, which the collected one
    // freed.
    const CProgramCache::TProgramRef c = Get(Desc(), t3);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetProgramID(), 0u);
    // Without the constant the key differs again. Ids 0 and 1 are in use, so the next one is 2.
    const CProgramCache::TProgramRef d = Get(Desc(kVS, false), t3);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetProgramID(), 2u);
}

TEST_F(ProgramCacheLinked, CollectionDropsProgramsThenTheirStages)
{
    const char otherVS[] = "attribute vec3 g_vPosData;\nvoid main() { gl_Position = vec4(g_vPosData, 1.0); }\n";
    CProgramCache::TProgramRef kept = Get(Desc(), Table(0));
    CProgramCache::TProgramRef dropped = Get(Desc(otherVS, false), Table(0));
    ASSERT_TRUE(kept && dropped);
    EXPECT_EQ(mCache->GetVertexProgramCount(), 2u);
    EXPECT_EQ(mCache->GetPixelProgramCount(), 1u); // one fragment text for both

    mCache->Collect(); // both still referenced here
    EXPECT_EQ(mCache->GetProgramCount(), 2u);

    dropped.reset();
    // Created after the reference was dropped, so it counts only the deletions made by the
    // collection itself.
    qortest::CGLRecorder rec(true);
    // Program and stage go in one pass. The program must go first, since its reference keeps the
    // stage alive. Only one shader is deleted, because the fragment stage is shared with the kept
    // program.
    mCache->Collect();
    EXPECT_EQ(mCache->GetProgramCount(), 1u);
    EXPECT_EQ(mCache->GetVertexProgramCount(), 1u); // the kept program's stage stays
    EXPECT_EQ(mCache->GetPixelProgramCount(), 1u);  // still used by the kept program
    EXPECT_EQ(rec.Count("DeleteProgram"), 1u);
    EXPECT_EQ(rec.Count("DeleteShader"), 1u);

    kept.reset();
    mCache->Collect();
    EXPECT_EQ(mCache->GetProgramCount(), 0u);
    EXPECT_EQ(mCache->GetVertexProgramCount(), 0u);
    EXPECT_EQ(mCache->GetPixelProgramCount(), 0u);
}

} // namespace programcache_test
} // namespace
