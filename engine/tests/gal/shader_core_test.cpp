// Shaders: constants and their slots, variations, pass scripts and when they
// run again, and the sharing of instances by id.
#include "shader_fixture.h"

#include <vector>

#include "gal/galGID.h"

namespace shadertest {
namespace {

class ShaderCore : public CShaderFixture {};

TEST_F(ShaderCore, NewShaderIsEmptyAndInitPutsGeometryAtSlotZero)
{
    CRefPtr<CShader> shader(mManager->CreateShader(Name("New"), qor::gal::TResourceLoader(), qor::dtl::any(), false));
    ASSERT_TRUE(shader);
    EXPECT_FALSE(shader->IsLoaded());
    EXPECT_EQ(0u, shader->GetStreams());
    EXPECT_EQ(0u, shader->mBakedPasses);
    for (std::int32_t slot : shader->mBakedSlots) EXPECT_EQ(-1, slot);
    const CShaderInstance loose;
    // -2 means that no script ran, here because there is none. It is distinct from -1, which a
    // script that ends without Return gives.
    EXPECT_EQ(-2, shader->GetVariation(0, loose));

    // The second round shows that Init can be repeated: Geometry is not added again and the table
    // stays at one entry.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(shader->Init());
        EXPECT_TRUE(shader->IsLoaded());
        ASSERT_EQ(1u, shader->GetConstants().GetSize());
        EXPECT_EQ(Name("Geometry"), shader->GetConstants().GetName(0));
        EXPECT_TRUE(shader->GetConstants().GetValueAs<TGeometryRef>(0));
    }
}

TEST_F(ShaderCore, ConstantsAreFoundByNameAndTypeAndOverwrittenOnlyWhenAsked)
{
    CRefPtr<CShader> shader = MakeShader("Constants");
    const CShader::TConstant first = shader->AddConstant(true, Name("Scale"), 2.0f, false);
    EXPECT_TRUE(first.mLocal);
    // Slot 0 belongs to Geometry, so the first constant added lands in slot 1.
    EXPECT_EQ(1, first.mSlot);

    // Without overwrite, an existing constant is only looked up: the slot comes back, the value
    // stays 2 and the entry is not marked modified.
    EXPECT_EQ(1, shader->AddConstant(true, Name("Scale"), 5.0f, false).mSlot);
    EXPECT_EQ(2.0f, *shader->GetConstants().GetValueAs<float>(1));
    EXPECT_EQ(0u, shader->GetConstants().GetFlags(1));

    EXPECT_EQ(1, shader->AddConstant(true, Name("Scale"), 5.0f, true).mSlot);
    EXPECT_EQ(5.0f, *shader->GetConstants().GetValueAs<float>(1));
    EXPECT_NE(0u, shader->GetConstants().GetFlags(1)) << "an overwritten entry is marked modified";

    EXPECT_EQ(2, shader->AddConstant(true, Name("Scale"), 7u, false).mSlot) << "same name, other type: a new slot";

    const CShader::TConstant global = shader->AddConstant(false, Name("Exposure"), 1.5f, false);
    EXPECT_FALSE(global.mLocal);
    // For a global the slot counts in the manager's table, which other shaders share, so only its
    // being valid can be checked, not its number.
    ASSERT_GE(global.mSlot, 0);
    EXPECT_EQ(global.mSlot, shader->AddConstant(false, Name("Exposure"), 9.0f, true).mSlot);
    EXPECT_EQ(1.5f, *mManager->GetGlobals().GetValueAs<float>(static_cast<std::uint32_t>(global.mSlot)))
        << "a global keeps its value whatever overwrite says";
    // The three are Geometry, the float Scale and the unsigned Scale.
    EXPECT_EQ(3u, shader->GetConstants().GetSize()) << "globals take no slot of the shader";
}

TEST_F(ShaderCore, VariationsWithoutProgramAreRefusedAndStreamsAreTheUnion)
{
    CRefPtr<CShader> shader = MakeShader("Variations");
    // A refused variation returns -1 and takes no index, so the next one accepted is still number
    // 0.
    EXPECT_EQ(-1, shader->AddVariation(CVariation()));
    EXPECT_EQ(0u, shader->GetVariationCount());
    EXPECT_EQ(0, shader->AddVariation(CVariation(TPixelMode(), &mProgramB)));
    EXPECT_EQ(1, shader->AddVariation(CVariation(TPixelMode(), &mProgramC)));
    // The stream bits of both programs ORed together: 0x63 is bits 0, 1, 5 and 6.
    EXPECT_EQ(0x63u, shader->GetStreams());

    // End drops even the Geometry constant that Init put in, leaving the table empty.
    shader->End();
    EXPECT_FALSE(shader->IsLoaded());
    EXPECT_EQ(0u, shader->GetStreams());
    EXPECT_EQ(0u, shader->GetConstants().GetSize());
}

TEST_F(ShaderCore, EqualValuesShareOneInstance)
{
    CRefPtr<CShader> shader = MakeShader("Share");
    shader->AddConstant(true, Name("Mode"), 0u, false);
    // An empty table stands for the shader's default values, so a clone of its constants must lead
    // to the same instance.
    const CRefPtrConst<CShaderInstance> defaults = shader->GetInstance(qor::CPropTable());
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults, shader->GetInstance(shader->GetConstants().Clone()));
    const CRefPtrConst<CShaderInstance> one = shader->GetInstance(With(*shader, "Mode", 1u));
    EXPECT_NE(defaults, one);
    EXPECT_EQ(one, shader->GetInstance(With(*shader, "Mode", 1u)));
    EXPECT_EQ(2u, shader->GetInstanceCount());

    // A table laid out unlike the constants would make scripts read other
    // types at the slots they compiled against.
    qor::CPropTable other;
    ASSERT_TRUE(other.MakeImp());
    other.Add(Name("Mode"), 1u);
    // Here Mode sits at slot 0, but in the shader it is at slot 1 behind Geometry. The table is
    // refused with a null reference and nothing joins the list.
    EXPECT_FALSE(shader->GetInstance(other));
    EXPECT_EQ(2u, shader->GetInstanceCount());
}

// The list sorts itself only when more than 16 entries have a tail longer
// than a quarter of them, just before the next one is appended.
TEST_F(ShaderCore, InstanceListSortsAtTheThresholdsAndKeepsOrderOnRemoval)
{
    CRefPtr<CShader> shader = MakeShader("Many");
    shader->AddConstant(true, Name("Index"), 0u, false);
    // The list does not keep instances alive; these references do. Dropping one further down is
    // what removes its entry.
    std::vector<CRefPtrConst<CShaderInstance>> held;
    std::vector<std::uint32_t> sortedAfter;
    for (std::uint32_t i = 0; i < 43; ++i) {
        // Values 1 to 43 are all different, so each call appends a new entry instead of finding an
        // old one.
        held.push_back(shader->GetInstance(With(*shader, "Index", i + 1)));
        ASSERT_TRUE(held.back());
        sortedAfter.push_back(shader->mInstances.mSorted);
    }
    // Element i is the sorted count after i + 1 additions. The 17th addition found only 16
    // entries, which is not more than 16, so nothing was sorted.
    EXPECT_EQ(0u, sortedAfter[16]);  // 17 added
    EXPECT_EQ(17u, sortedAfter[17]); // sorted before the 18th
    // Before the 23rd, the tail is 22 - 17 = 5, not above a quarter of 22. Before the 24th it is 6
    // of 23, which is, so all 23 are sorted.
    EXPECT_EQ(17u, sortedAfter[22]);
    EXPECT_EQ(23u, sortedAfter[23]); // before the 24th
    EXPECT_EQ(31u, sortedAfter[31]); // before the 32nd
    // Before the 42nd, the tail is 41 - 31 = 10, just under a quarter of 41. One more makes 11 of
    // 42 and triggers the sort.
    EXPECT_EQ(31u, sortedAfter[41]);
    EXPECT_EQ(42u, sortedAfter[42]); // before the 43rd

    // Removing an entry of the sorted prefix shortens it by one; the others
    // keep their order.
    const auto& entries = shader->mInstances.mEntries;
    // Index 3 lies well inside the sorted prefix of 42. Once the instance is freed, this pointer
    // serves only as an address to compare.
    CShaderInstance* victim = entries[3].second;
    std::vector<CShaderInstance*> expected;
    for (std::uint32_t i = 0; i < entries.size(); ++i)
        if (entries[i].second != victim) expected.push_back(entries[i].second);
    for (auto& instance : held)
        if (instance.get() == victim) instance.reset();
    // The prefix drops from 42 to 41 while one unsorted entry remains behind it, so the lookups
    // below cover both parts of the list.
    EXPECT_EQ(41u, shader->mInstances.mSorted);
    ASSERT_EQ(expected.size(), entries.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i) EXPECT_EQ(expected[i], entries[i].second);
    // Every instance is still found by its values.
    for (std::uint32_t i = 0; i < 43; ++i) {
        // The removed value is passed over, since asking for it would create a new instance.
        if (held[i]) {
            EXPECT_EQ(held[i], shader->GetInstance(With(*shader, "Index", i + 1)));
        }
    }
}

TEST_F(ShaderCore, PassScriptsRunOnlyWhenWhatTheyReadChanged)
{
    CRefPtr<CShader> shader = MakeShader("Scripts");
    shader->AddConstant(true, Name("Mode"), 1u, false);
    shader->AddConstant(false, Name("Quality"), 1u, false);
    // Variations are numbered in the order they are added, and these numbers, 0 and 1, are what
    // the scripts below return.
    shader->AddVariation(CVariation(TPixelMode(), &mProgramA));
    shader->AddVariation(CVariation(TPixelMode(), &mProgramB));
    ASSERT_TRUE(shader->AddPass(Name("Local"), "(Switch (Get Mode) 1 (Return +1) (Return +0))"));
    ASSERT_TRUE(shader->AddPass(Name("Global"), "(Switch (GetGlobal Quality) 1 (Return +1) (Return +0))"));
    ASSERT_TRUE(shader->AddPass(Name("Silent"), "(If (Eq (Get Mode) 7) (Return +1))"));
    // The manager hands out pass indices across shaders, so they are looked up rather than
    // assumed.
    const std::uint32_t local = static_cast<std::uint32_t>(mManager->FindPass(Name("Local")).mIndex);
    const std::uint32_t global = static_cast<std::uint32_t>(mManager->FindPass(Name("Global")).mIndex);
    const std::uint32_t silent = static_cast<std::uint32_t>(mManager->FindPass(Name("Silent")).mIndex);
    ASSERT_EQ(1u, shader->GetScriptParams(local)->size());
    // Compiling a script records the slots it reads; here that is slot 1, Mode. This record
    // decides whether a changed parameter makes the script run again.
    EXPECT_EQ(1u, (*shader->GetScriptParams(local))[0]);
    EXPECT_EQ(1u, shader->GetScriptGlobals(global)->size());

    CShaderInstance probe;
    // Init runs the scripts once: Mode and Quality are both 1, so the first two choose variation
    // 1.
    ASSERT_TRUE(probe.Init(*shader->GetConstants().GetPTable(), shader.get()));
    EXPECT_EQ(1, probe.GetPassVariation(local));
    EXPECT_EQ(1, probe.GetPassVariation(global));
    EXPECT_EQ(-1, probe.GetPassVariation(silent)) << "a script that ends without Return";
    // Nothing modified: the parameter-only script keeps its answer, the one
    // that reads a global runs.
    EXPECT_EQ(-2, shader->GetVariation(local, probe));
    EXPECT_EQ(1, shader->GetVariation(global, probe));
    // Setting Mode to 3 marks slot 1 as modified. The Local script then runs, matches no case and
    // falls through to its last branch, giving 0.
    ASSERT_TRUE(probe.SetParam(1, 3u));
    EXPECT_EQ(0, shader->GetVariation(local, probe));
    // Pass 40 lies beyond the 32 a shader can hold scripts for, and the answer is again -2 instead
    // of a read past the end.
    EXPECT_EQ(-2, shader->GetVariation(40, probe));
    // The stored variation was 1; the update runs the script for the modified slot and stores the
    // new answer.
    probe._Update(false, true);
    EXPECT_EQ(0, probe.GetPassVariation(local));
    // The probe is not on the shader's list; it must not be freed through it.
    probe.mShader.reset();
}

TEST_F(ShaderCore, FailedPassesLeaveNoScript)
{
    CRefPtr<CShader> shader = MakeShader("Failing");
    shader->AddConstant(true, Name("Mode"), 1u, false);
    ASSERT_TRUE(shader->AddPass(Name("P"), "(Return +0)"));
    const std::uint32_t p = static_cast<std::uint32_t>(mManager->FindPass(Name("P")).mIndex);
    EXPECT_FALSE(shader->AddPass(Name("P"), "(Return (Get Missing))")) << "no constant of that name";
    // The good script added before is not kept: a failed AddPass leaves the pass with a script
    // object that cannot run.
    EXPECT_FALSE(shader->GetScript(p)->IsRunnable());
    EXPECT_FALSE(shader->AddPass(Name("P"), "(Return +0")) << "text that does not parse";
    EXPECT_FALSE(shader->AddPass(Name("P"), static_cast<const char*>(nullptr)));

    // A shader keeps scripts for passes 0 to 31 only.
    for (int i = 0; i < 40; ++i) mManager->AddPass(qor::CreateStrId("Pass%d", i));
    // Forty names need forty indices, so the last is above 31 however many passes were there
    // before.
    const qor::galPass high = mManager->FindPass(Name("Pass39"));
    ASSERT_GE(high.mIndex, 32);
    // The same text was accepted for P, so only the index can be the reason for the refusal.
    EXPECT_FALSE(shader->AddPass(high.mName, "(Return +0)"));
}

TEST_F(ShaderCore, EndKeepsInstances)
{
    CRefPtr<CShader> shader = MakeShader("Keep");
    shader->AddVariation(CVariation(TPixelMode(), &mProgramA));
    const CRefPtrConst<CShaderInstance> instance = shader->GetInstance(qor::CPropTable());
    ASSERT_TRUE(instance);
    shader->End();
    // End empties the shader but not its list: the instance is still counted and still points to
    // its shader.
    EXPECT_EQ(1u, shader->GetInstanceCount());
    EXPECT_EQ(shader.get(), instance->GetShader());
    // Updating an instance must also work on a shader that has been ended; it simply ends up in no
    // pass.
    Update(instance, true, true);
    EXPECT_EQ(0u, instance->GetPassMask());
}

} // namespace
} // namespace shadertest
