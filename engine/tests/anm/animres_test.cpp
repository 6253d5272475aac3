// Animation documents: general properties, declared property types, heads,
// the playability check, the codec manager's life and single samples.
#include <vector>

#include "anim_fixture.h"

#include "anm/util/anmGID.h"
#include "anm/api/CHeadManager.h"
#include "anm/util/CPropRegistry.h"

namespace {
namespace animres_test {

using namespace anmtest;
using qor::GVec3;
using qor::PropTypeOf;
using qor::anm::CAPI;
using qor::anm::CCodecMgr;

using AnimResTest = AnmModuleTest;

// Rows load a document that holds just a Properties dictionary. The length is the sample count
// times 1000 over the frame rate, cut to a whole number: 50 samples at 25 fps give 2000, and 1
// sample at the default rate gives 33, which is what 30 fps yields. The getters are compared for
// refused documents too, so a failed parse must still leave the values it could read.
TEST_F(AnimResTest, GeneralPropertiesAndVersion)
{
    struct TCase {
        const char* what;
        CTree props;
        bool valid;
        std::uint32_t samples, length;
        bool pose, character;
    };
    const TCase cases[] = {
        {"version only", D({{"Version", U(7)}}), true, 0, 0, false, false},
        {"25 fps, 50 samples", Props(25, 50), true, 50, 2000, false, false},
        {"default frame rate", D({{"Version", U(7)}, {"duration", U(1)}}), true, 1, 33, false, false},
        {"flags", D({{"Version", U(7)}, {"Pose", U(1)}, {"Character", U(2)}}), true, 0, 0, true, true},
        // Only inline unsigned numbers count; other kinds take the default.
        {"float duration", D({{"Version", U(7)}, {"duration", F(9)}}), true, 0, 0, false, false},
        {"no version", D({{"duration", U(3)}}), false, 3, 100, false, false},
        {"signed version", D({{"Version", I(7)}}), false, 0, 0, false, false},
        {"float version", D({{"Version", F(7)}}), false, 0, 0, false, false},
        {"version 6", Props(30, 3, 6), false, 3, 100, false, false},
        // Lengths are figured in 64 bits: 32 bits would wrap here.
        {"long animation", Props(30, 5000000), true, 5000000, 166666666, false, false},
        // A frame rate of 0 has no time base; a length past 32 bits no place.
        {"frame rate 0", D({{"Version", U(7)}, {"framerate", U(0)}, {"duration", U(4)}}), false, 4, 0, false, false},
        {"length past 32 bits", Props(1, 5000000), false, 5000000, 0xFFFFFFFFu, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTestAnim anim;
        EXPECT_EQ(LoadAnim(D({{"Properties", c.props}}), anim, Parts(), FileOf("a")), c.valid);
        EXPECT_EQ(anim.IsValid(), c.valid);
        EXPECT_EQ(anim.GetSampleCount(), c.samples);
        // The product is what needs 64 bits: 5000000 samples times 1000 is 5000000000, above the
        // 32-bit limit of 4294967295. Divided by 30 it fits again as 166666666; divided by 1 it
        // does not, so the getter answers 0xFFFFFFFF and the document is refused.
        EXPECT_EQ(anim.GetLength(), c.length);
        EXPECT_EQ(anim.IsPose(), c.pose);
        EXPECT_EQ(anim.IsCharacter(), c.character);
    }
}

// Parse depends on two inputs: a Properties dictionary in the document, and a TAnimSource behind
// the any_ptr, which carries the file id and the parts. Taking away either one makes it answer
// false.
TEST_F(AnimResTest, AParseNeedsPropertiesAndAFileId)
{
    CTestAnim missing;
    EXPECT_FALSE(LoadAnim(D({{"AnmHeader", A({})}}), missing, Parts(), FileOf("a")));
    EXPECT_FALSE(missing.IsValid());

    CRawDoc raw;
    // One raw document serves three parses below. The two refused ones must leave its block
    // intact, or the third could not succeed on it.
    ASSERT_TRUE(Install(D({{"Properties", Props(30, 2)}}), raw));
    CTestAnim anim;
    int notAFileId = 3;
    // An int behind the any_ptr has to be told apart by its type; reading it as a TAnimSource
    // would take a file id and a parts pointer from unrelated memory.
    EXPECT_FALSE(anim.Parse(raw, qor::dtl::any_ptr(&notAFileId)));
    EXPECT_FALSE(anim.IsValid());
    EXPECT_FALSE(anim.Parse(raw, qor::dtl::any_ptr()));
    const qor::resFileId file = FileOf("walk");
    const qor::anm::TAnimSource source{file, Parts()};
    EXPECT_TRUE(anim.Parse(raw, qor::dtl::any_ptr(&source)));
    EXPECT_TRUE(anim.IsValid());
    EXPECT_EQ(anim.GetFileId(), file);
    // An inline head needs no registration.
    EXPECT_TRUE(anim.GetHeadFileId().IsEmpty());

    // A property stored elsewhere and referenced counts as stored in place.
    CTestAnim referenced;
    // The reference must be followed before the version is looked at: Version points to the root's
    // Seven, which holds the unsigned 7 that a valid document needs.
    EXPECT_TRUE(LoadAnim(D({{"Seven", U(7)}, {"Properties", D({{"Version", RefTo({"Seven"})}})}}), referenced, Parts(),
                         FileOf("r")));
}

// The registry belongs to the test's module and is shared by the three animations here, so what
// one document declares is still there when the next is parsed.
TEST_F(AnimResTest, DeclaredPropertyTypesAreRegisteredInOrder)
{
    qor::anm::CPropRegistry& reg = *Module()->mPropRegistry;
    CTestAnim first;
    ASSERT_TRUE(LoadAnim(
        D({{"Properties", Props(30, 2)}, {"AnmProperties", D({{"Color", Id("Vec3ub")}, {"Glow", Id("float")}})}}),
        first, Parts(), FileOf("a")));
    // New names are appended in document order. The module starts with ids 0 to 9 taken, so Color
    // gets 10 and Glow 11; a change in the number of built-in properties moves both numbers.
    EXPECT_EQ(reg.FindByName(Name("Color")), 10u);
    EXPECT_EQ(reg.FindByName(Name("Glow")), 11u);
    EXPECT_EQ(reg.GetTypeOf(Name("Color")), PropTypeOf<GVec3<unsigned char>>());

    // A name registered before keeps its first type; the document stays valid.
    CTestAnim second;
    EXPECT_TRUE(LoadAnim(D({{"Properties", Props(30, 2)}, {"AnmProperties", D({{"Color", Id("Vec3f")}})}}), second,
                         Parts(), FileOf("b")));
    // The second document asked for Vec3f. Changing the type of a registered name would make data
    // laid out for the first type be read as another, so the first registration wins without an
    // error.
    EXPECT_EQ(reg.GetTypeOf(Name("Color")), PropTypeOf<GVec3<unsigned char>>());

    // An unknown type name makes the animation invalid; pairs before it stay.
    CTestAnim third;
    EXPECT_FALSE(
        LoadAnim(D({{"Properties", Props(30, 2)},
                    {"AnmProperties", D({{"Heat", Id("float")}, {"Spin", Id("Quat")}, {"Late", Id("float")}})}}),
                 third, Parts(), FileOf("c")));
    // FindByName answers GetCount() for a name it does not know. Heat precedes the bad pair and is
    // found; Late follows it and is not, so registration stops at the first unknown type and does
    // not roll back.
    EXPECT_NE(reg.FindByName(Name("Heat")), reg.GetCount());
    EXPECT_EQ(reg.FindByName(Name("Late")), reg.GetCount());
}

// A head with two nodes, and one channel block in a section.
CTree TwoNodeHead() { return HeadArray({HNode{"Root", {}, {HNode{"Hips", {{"Positions", U(0)}}}}}}); }

// CheckAnimation asks for more than a valid parse: a head with more than one node, both the
// AnmData and the AnmStatic section, at least one channel block between them, and a sample count
// and length above zero. The rows take away one of these at a time.
TEST_F(AnimResTest, CheckAnimationWantsAHeadChannelsAndSamples)
{
    const struct {
        const char* what;
        CTree doc;
        bool playable;
    } cases[] = {
        {"animated and static",
         AnimDoc(Props(30, 4), TwoNodeHead(), D({{"Positions", Block()}}), D({{"Positions", Block()}})), true},
        {"static only", AnimDoc(Props(30, 4), TwoNodeHead(), D({}), D({{"Positions", Block()}})), true},
        {"animated only", AnimDoc(Props(30, 4), TwoNodeHead(), D({{"Positions", Block()}}), D({})), true},
        {"both sections empty", AnimDoc(Props(30, 4), TwoNodeHead(), D({}), D({})), false},
        {"single-node head", AnimDoc(Props(30, 4), HeadArray({HNode{"Root"}}), D({{"Positions", Block()}}), D({})),
         false},
        {"no AnmStatic",
         D({{"Properties", Props(30, 4)}, {"AnmHeader", TwoNodeHead()}, {"AnmData", D({{"Positions", Block()}})}}),
         false},
        {"no head", D({{"Properties", Props(30, 4)}, {"AnmData", D({})}, {"AnmStatic", D({{"Positions", Block()}})}}),
         false},
        // Without samples, or without length, a player has nothing to advance through.
        {"no samples", AnimDoc(Props(30, 0), TwoNodeHead(), D({}), D({{"Positions", Block()}})), false},
        {"no length", AnimDoc(Props(5000, 1), TwoNodeHead(), D({}), D({{"Positions", Block()}})), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTestAnim anim;
        // Loading is asserted for the unplayable rows as well, since a document can be valid and
        // still not playable. In the "no length" row, 1 sample at 5000 fps is 1000 / 5000, which
        // is cut to 0.
        ASSERT_TRUE(LoadAnim(c.doc, anim, Parts(), FileOf("a")));
        EXPECT_EQ(anim.CheckAnimation(), c.playable);
    }
}

// ---- The codec manager, through recording codecs ------------------------------------

class CFakeCodecs final : public qor::anm::IAnimCodecs {
public:
    // Hands out the address of a byte in mSlots as an opaque, non-null handle. No manager object
    // stands behind it, so nothing may look inside it. The index wraps after 8, so a ninth manager
    // would get the address of the first.
    CCodecMgr* CreateCodecMgr(qor::anm::CAnimRes&, qor::anm::IAnimParts&) override
    {
        return reinterpret_cast<CCodecMgr*>(&mSlots[mCreated++ % 8]);
    }
    // Counts calls and frees nothing, because the handles point into this object.
    void DestroyCodecMgr(CCodecMgr*) override { ++mDestroyed; }
    // Makes the arguments visible twice: appended to mSamples, and written to `out` as the vector
    // (sample, offset, 0). The copy goes through `type`, so `type` has to describe a GVec3<float>,
    // the type of the source value.
    bool SampleChannel(CCodecMgr&, std::uint32_t provider, std::uint32_t sample, std::uint32_t offset,
                       const qor::CPropType* type, void* out) override
    {
        mSamples.insert(mSamples.end(), {provider, sample, offset});
        const GVec3<float> v(float(sample), float(offset), 0);
        type->Copy(out, &v);
        return true;
    }
    qor::anm::TCodecCreators BuiltinRawCodecs(const qor::CPropType*) override { return {}; }

    // Also picks the slot of the next handle.
    int mCreated = 0;
    int mDestroyed = 0;
    std::vector<std::uint32_t> mSamples; // provider, sample, offset per call
    unsigned char mSlots[8] = {};
};

// The module made with the recording codecs.
class AnimResCodecTest : public AnmTest {
protected:
    // The base set-up has to come first, as it starts the string manager and the property holder
    // that the module is made on. There is no resource manager, so the first argument is null.
    void SetUp() override
    {
        AnmTest::SetUp();
        ASSERT_NE(MakeModule(nullptr, mCodecs), nullptr);
    }
    // The module goes before the base ends the property holder. The base calls DestroyModule
    // again, which then passes a null module to Destroy.
    void TearDown() override
    {
        DestroyModule();
        AnmTest::TearDown();
    }

    CFakeCodecs mCodecs;
};

TEST_F(AnimResCodecTest, ACodecManagerLivesFromAGoodUpdateToTheNextUpdateOrTheEnd)
{
    {
        CTestAnim bad;
        // Version 5 is refused, and the refusal comes before any manager is requested: the created
        // count stays 0.
        EXPECT_FALSE(LoadAnim(D({{"Properties", Props(30, 2, 5)}}), bad, Parts(), FileOf("a")));
        EXPECT_EQ(bad.GetCodecMgr(), nullptr);
        EXPECT_EQ(mCodecs.mCreated, 0);

        CTestAnim good;
        ASSERT_TRUE(LoadAnim(AnimDoc(Props(30, 2), TwoNodeHead(), D({}), D({})), good, Parts(), FileOf("b")));
        EXPECT_NE(good.GetCodecMgr(), nullptr);
        EXPECT_TRUE(good.Update());
        // One manager came from the parse inside LoadAnim and one from Update. Update must end the
        // old one, or the two counts would drift apart and a manager would leak.
        EXPECT_EQ(mCodecs.mCreated, 2);
        EXPECT_EQ(mCodecs.mDestroyed, 1) << "an update replaces the manager";
    }
    // The end of the scope destroys `good` and its second manager. `bad` never had one, so it adds
    // nothing to the count.
    EXPECT_EQ(mCodecs.mDestroyed, 2);

    // An animation that outlives its module still ends its manager through
    // the codecs that built it.
    {
        CTestAnim late;
        ASSERT_TRUE(LoadAnim(AnimDoc(Props(30, 2), TwoNodeHead(), D({}), D({})), late, Parts(), FileOf("c")));
        // The module is gone while `late` still holds its manager. The animation must therefore
        // reach the codecs without going through the module when its destructor runs at the end of
        // this scope.
        DestroyModule();
    }
    EXPECT_EQ(mCodecs.mDestroyed, 3);
}

TEST_F(AnimResCodecTest, SingleSamplesAreCheckedBeforeTheyReachTheCodecs)
{
    const CTree head = HeadArray({HNode{"Root", {}, {HNode{"Hips", {{"Positions", U(3)}, {"Fov", U(1)}}}}}});
    CTestAnim anim;
    // Both sections are empty, which is enough here: the recording codecs answer from their
    // arguments and read no channel data.
    ASSERT_TRUE(LoadAnim(AnimDoc(Props(30, 4), head, D({}), D({})), anim, Parts(), FileOf("a")));

    GVec3<float> out(-1, -1, -1);
    EXPECT_TRUE(anim.GetSampleAsType(&out, *PropTypeOf<GVec3<float>>(), 3, Name("Hips"), Name("Positions")));
    // The sample is 3 and the offset is the 3 stored under Positions in the head, so the fake
    // writes (3, 3, 0). The record below has provider 0 in front of the same two numbers.
    EXPECT_EQ(out, GVec3<float>(3, 3, 0));
    EXPECT_EQ(mCodecs.mSamples, (std::vector<std::uint32_t>{0, 3, 3}));

    // Every row differs from the accepted call in what it asks for, and has to be turned down by
    // the animation itself. With 4 samples the last valid index is 3, so 4 is the first one out of
    // range.
    const struct {
        const char* what;
        const qor::dtl::TTypeInfo* type;
        std::uint32_t sample;
        const char* node;
        const char* property;
    } refused[] = {
        {"sample at the count", PropTypeOf<GVec3<float>>(), 4, "Hips", "Positions"},
        {"other value type", PropTypeOf<float>(), 0, "Hips", "Positions"},
        {"pointer variant", qor::PropPointerTypeOf<int>(), 0, "Hips", "Positions"},
        {"unregistered property", PropTypeOf<GVec3<float>>(), 0, "Hips", "Color"},
        {"missing node", PropTypeOf<GVec3<float>>(), 0, "Knee", "Positions"},
        {"node without the channel", PropTypeOf<GVec3<float>>(), 0, "Root", "Positions"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(anim.GetSampleAsType(&out, *c.type, c.sample, Name(c.node), Name(c.property)));
    }
    // The one accepted call left three numbers; a refused call that got through would add three
    // more.
    EXPECT_EQ(mCodecs.mSamples.size(), 3u) << "nothing refused reached the codecs";
}

// Parts that record the head files an animation holds, over the recording codecs.
class CRecordingParts final : public qor::anm::IAnimParts {
public:
    // A null registry is enough for this test because its document declares no property types.
    qor::anm::CPropRegistry* GetPropRegistry() override { return nullptr; }
    qor::anm::IAnimCodecs* GetCodecs() override { return &mCodecs; }
    // Accepts any file and keeps the order of calls, so the test can compare what was registered
    // with what was released.
    bool RegisterHeader(const qor::resFileId& file) override
    {
        mRegistered.push_back(file);
        return true;
    }
    void UnRegisterHeader(const qor::resFileId& file) override { mReleased.push_back(file); }
    // An empty reference: the animation must parse with its head file registered but not loaded.
    qor::res::CResRef GetHeadFile(const qor::resFileId&) override { return qor::res::CResRef(); }
    qor::res::CResLock GetHeader(std::uint32_t&, const qor::res::CResLock&) override { return qor::res::CResLock(); }

    CFakeCodecs mCodecs;
    std::vector<qor::resFileId> mRegistered;
    std::vector<qor::resFileId> mReleased;
};

TEST_F(AnmTest, AnAnimationWorksWithThePartsItIsParsedWith)
{
    // No module exists: everything the animation holds comes from the parts.
    CRecordingParts parts;
    {
        CRawDoc raw;
        // AnmHeader holds a file name instead of an inline head, which is what makes the animation
        // register a head file.
        ASSERT_TRUE(Install(D({{"Properties", Props(30, 2)}, {"AnmHeader", File("heads/hero.qdf")}}), raw));
        CTestAnim anim;
        const qor::anm::TAnimSource source{FileOf("a"), &parts};
        const bool parsed = anim.Parse(raw, qor::dtl::any_ptr(&source));
        // A successful parse may take over the raw block, so it is freed here only when the
        // animation does not hold it. This runs before the assertion on `parsed`, which would
        // leave the function and leak the block.
        if (anim.GetBlock() != raw.GetBlock()) raw.FreeData();
        ASSERT_TRUE(parsed);
        // Asserted rather than expected, since the next line reads element 0.
        ASSERT_EQ(parts.mRegistered.size(), 1u);
        EXPECT_EQ(anim.GetHeadFileId(), parts.mRegistered[0]);
        EXPECT_NE(anim.GetCodecMgr(), nullptr);
        EXPECT_EQ(parts.mCodecs.mCreated, 1);
        EXPECT_TRUE(parts.mReleased.empty());
    }
    // `parts` is declared outside the block, so it outlives the animation and can be read after
    // the destructor has run. Equal lists mean one release for the one registration, with the same
    // file id.
    EXPECT_EQ(parts.mReleased, parts.mRegistered) << "the head file goes back to the parts that hold it";
    EXPECT_EQ(parts.mCodecs.mDestroyed, 1);
}

// AnmTest makes parts but no module. A document that needs neither the property registry nor the
// head manager still parses; one that declares a type or names a head file is refused.
TEST_F(AnmTest, WithoutTheModuleNothingRegistersOrSamples)
{
    CTestAnim anim;
    EXPECT_TRUE(LoadAnim(D({{"Properties", Props(30, 2)}}), anim, Parts(), FileOf("a")));
    CTestAnim typed;
    EXPECT_FALSE(LoadAnim(D({{"Properties", Props(30, 2)}, {"AnmProperties", D({{"Color", Id("float")}})}}), typed,
                          Parts(), FileOf("b")));
    CTestAnim headed;
    EXPECT_FALSE(LoadAnim(D({{"Properties", Props(30, 2)}, {"AnmHeader", File("heads/hero.qdf")}}), headed, Parts(),
                          FileOf("c")));
    // The check can be called on an animation whose parse failed, and answers false.
    EXPECT_FALSE(headed.CheckAnimation());
}

} // namespace animres_test
} // namespace
