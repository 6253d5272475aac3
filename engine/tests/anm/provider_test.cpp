// Frame providers and the codec manager: which codecs a provider gathers,
// the order in which they write, buffers that live while players play, and
// single samples of an animation.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "codec_fixture.h"

#include "anm/CAnimRes.h"
#include "anm/codecs/CCodecMgr.h"
#include "anm/codecs/CRawCodec.h"
#include "anm/codecs/CodecFactories.h"
#include "anm/codecs/CWaveletCodec.h"
#include "anm/api/CManager.h"
#include "anm/util/CPropRegistry.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "res/util_io.h"
#include "vyn/mem/memory.h"

namespace {
namespace provider_test {

using namespace codectest;
namespace anm = qor::anm;
using anm::CAnimProvider;
using anm::CCodecMgr;

using ProviderTest = CodecTest;

// Hips reads its position from frame element 1 and its Fov from element 0. The single-sample test
// depends on this: its animated block writes element 1, so looking up "Hips" and "Positions" lands
// on the moving channel.
const CDoc kHead = HeadArray({HNode{"Root", {}, {HNode{"Hips", {{"Positions", U(1)}, {"Fov", U(0)}}}}}});

// Wraps two sample trees in a complete animation at 30 samples per second. `data` holds the
// animated blocks and `statics` the constant ones, both keyed by property name.
CDoc Doc(std::uint32_t samples, CDoc data, CDoc statics)
{
    return AnimDoc(Props(30, samples), kHead, std::move(data), std::move(statics));
}

// Counts the frames a codec is asked for, over a raw float channel.
struct TCountingCodec final : anm::IAnimCodec {
    // The counters are static because the factory hands out one shared instance. They keep
    // counting across tests and providers, so a test has to zero them before it measures.
    static inline int sFrames = 0;
    static inline int sBegins = 0;
    static inline int sEnds = 0;
    static inline int sReleases = 0;
    void OnBeginPlay(std::uint32_t) override { ++sBegins; }
    void OnEndPlay() override { ++sEnds; }
    // Counts and does not delete: the instance is a function-local static, so freeing it here
    // would be an error.
    void Release() override { ++sReleases; }
    void GetFrame(anm::TArray<void>&, const CResLock&, float) const override { ++sFrames; }
    static anm::IAnimCodec* Factory(std::uint32_t& count, const Name&, const CResLock&, const anm::CPropRegistry*)
    {
        static TCountingCodec sInstance;
        // The count is fixed whatever the block holds, and the provider adds it to its channel
        // total. The one-channel Fov block in the test below therefore shows up as 2 channels.
        count = 2;
        return &sInstance;
    }
};

// Later tests address providers by plain number, 0 for Positions, 1 for Rotations and 2 for
// Scales, which holds only while providers follow registry order.
TEST_F(ProviderTest, OneProviderPerRegistryNameInRegistryOrder)
{
    CTestAnim anim;
    ASSERT_TRUE(LoadDoc(Doc(2, D({}), D({})), anim, Parts(), FileOf("a")));
    CCodecMgr* mgr = anim.GetCodecMgr();
    ASSERT_NE(mgr, nullptr);
    const anm::CPropRegistry& registry = *Module()->mPropRegistry;
    ASSERT_EQ(mgr->GetProviderCount(), registry.GetCount());
    for (std::uint32_t i = 0; i < mgr->GetProviderCount(); ++i) {
        const CAnimProvider* p = mgr->GetProvider(i);
        EXPECT_EQ(p->GetProperty(), registry.GetRecord(i)->mName);
        // Names the animation does not use still have a provider, without codecs.
        EXPECT_EQ(p->GetChannelCount(), 0u);
        EXPECT_TRUE(p->GetAnimatedCodecs().empty());
        EXPECT_TRUE(p->GetStaticCodecs().empty());
    }
    // The count itself is the first index out of range, and the answer there is null, not a
    // failure.
    EXPECT_EQ(mgr->GetProvider(mgr->GetProviderCount()), nullptr);
    // Indices past the providers (a property registered later) are ignored.
    mgr->OnPlayerAdd(mgr->GetProviderCount());
    mgr->OnPlayerRelease(1000);
}

TEST_F(ProviderTest, AnimatedAndStaticBlocksOfOneProperty)
{
    // Samples are stored one after another, each with all its channels. With offsets {1, 2},
    // element 1 runs from (1,1,1) to (3,3,3) and element 2 from (2,2,2) to (4,4,4), so position
    // 0.5 gives 2 and 3.
    const std::vector<Vec3> moving = {Vec3(1, 1, 1), Vec3(2, 2, 2), Vec3(3, 3, 3), Vec3(4, 4, 4)};
    const std::vector<Vec3> still = {Vec3(7, 7, 7), Vec3(8, 8, 8)};
    wavelettest::TEncoded e;
    ASSERT_TRUE(wavelettest::Encode<int>({{1, 2}, {3, 4}, {5, 6}}, 12, 1, e));
    CTestAnim anim;
    ASSERT_TRUE(LoadDoc(Doc(2, D({{"Positions", RawBlock("RawFloatSample", moving, {1, 2})}}),
                            D({{"Positions", RawBlock("RawFloatSample", still, {0, 1})},
                               {"Rotations", WaveletBlock(e, {0}, 4)},
                               {"Scales", D({{"Type", Id("Unknown")}, {"Data", Bin(12, BytesOf(still))}})}})),
                        anim, Parts(), FileOf("a")));
    CCodecMgr& mgr = *anim.GetCodecMgr();
    CAnimProvider& positions = *mgr.GetProvider(0);
    ASSERT_EQ(positions.GetAnimatedCodecs().size(), 1u);
    ASSERT_EQ(positions.GetStaticCodecs().size(), 1u);
    EXPECT_EQ(positions.GetChannelCount(), 4u) << "2 animated + 2 static";
    EXPECT_EQ(positions.GetAnimatedCodecs()[0].mDocument, &anim);
    // A wavelet block among the statics and a block of unknown type add nothing.
    EXPECT_EQ(mgr.GetProvider(1)->GetChannelCount(), 0u);
    EXPECT_EQ(mgr.GetProvider(2)->GetChannelCount(), 0u);

    // Starting play is what allocates the frame, so it has to come before BuildFrame and before
    // any look at the frame data.
    mgr.OnPlayerAdd(0);
    ASSERT_TRUE(positions.IsPlaying());
    // -1 marks that no frame has been built yet. Sample positions start at 0, so it cannot be
    // mistaken for one.
    EXPECT_EQ(positions.GetLastPosition(), -1.0f);
    positions.BuildFrame(0.5f);
    const auto* frame = static_cast<const Vec3*>(positions.GetFrame().mData);
    // The buffer is sized by the sum of channels, not by the highest offset. The four channels
    // share element 1 and so cover only elements 0 to 2, which leaves element 3 unwritten.
    ASSERT_EQ(positions.GetFrame().mCount, 4u);
    ASSERT_EQ(positions.GetFrame().mElemSize, sizeof(Vec3));
    // Statics first, animated later: element 1 is written by both, the animated wins.
    EXPECT_EQ(frame[0], Vec3(7, 7, 7));
    EXPECT_EQ(frame[1], Vec3(2, 2, 2));
    EXPECT_EQ(frame[2], Vec3(3, 3, 3));
    EXPECT_EQ(frame[3], Vec3(0, 0, 0)) << "no channel writes it: zero, not the allocator's fill";
    EXPECT_EQ(positions.GetLastPosition(), 0.5f);
    mgr.OnPlayerRelease(0);
    EXPECT_FALSE(positions.IsPlaying());
}

TEST_F(ProviderTest, BuffersLiveWhilePlayersPlay)
{
    const std::vector<Quat> turns = {Quat(0, 0, 0, 1), Quat(0, 0, 1, 0)};
    const std::vector<Quat> rest = {Quat(1, 0, 0, 0)};
    CTestAnim anim;
    ASSERT_TRUE(LoadDoc(Doc(2, D({{"Rotations", RawBlock("RawFloatSample", turns, {0})}}),
                            D({{"Rotations", RawBlock("RawFloatSample", rest, {1})}})),
                        anim, Parts(), FileOf("a")));
    CCodecMgr& mgr = *anim.GetCodecMgr();
    CAnimProvider& rotations = *mgr.GetProvider(1);

    // Two players share one buffer. It appears with the first and must stay at the same address
    // until the second has gone, which the pointer kept in `first` checks.
    mgr.OnPlayerAdd(1);
    mgr.OnPlayerAdd(1);
    const void* first = rotations.GetFrame().mData;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rotations.GetPlayCount(), 2);
    rotations.BuildFrame(1.0f);
    EXPECT_EQ(static_cast<const Quat*>(first)[1], Quat(1, 0, 0, 0));
    // Spoils the static element on purpose. When play starts again the rest value must be back,
    // which shows that statics are written anew for each play and not assumed to be in the buffer
    // still.
    static_cast<Quat*>(rotations.GetFrame().mData)[1] = Quat(5, 5, 5, 5);

    mgr.OnPlayerRelease(1);
    EXPECT_EQ(rotations.GetFrame().mData, first) << "one player still plays";
    mgr.OnPlayerRelease(1);
    EXPECT_FALSE(rotations.IsPlaying());
    // An unbalanced release is ignored: the next player still gets a buffer.
    mgr.OnPlayerRelease(1);
    // If the count fell to -1, the next add would only bring it back to 0 and no buffer would be
    // made.
    EXPECT_EQ(rotations.GetPlayCount(), 0);

    mgr.OnTransformAdd();
    ASSERT_TRUE(rotations.IsPlaying());
    // Statics are not written when play starts but by the first build after it, so the frame is
    // not complete until BuildFrame has run.
    EXPECT_TRUE(rotations.AreStaticsPending());
    rotations.BuildFrame(0.0f);
    EXPECT_EQ(static_cast<const Quat*>(rotations.GetFrame().mData)[1], Quat(1, 0, 0, 0)) << "statics written again";
    EXPECT_EQ(static_cast<const Quat*>(rotations.GetFrame().mData)[0], Quat(0, 0, 0, 1));
    mgr.OnTransformRelease();
    EXPECT_FALSE(mgr.GetProvider(0)->IsPlaying());
    EXPECT_FALSE(rotations.IsPlaying());

    // Without a buffer a frame cannot be built, and nothing happens.
    rotations.BuildFrame(1.0f);
    // The last successful build was at 0, so -1 shows both that the end of play reset the position
    // and that the build without a buffer did not record one.
    EXPECT_EQ(rotations.GetLastPosition(), -1.0f);
}

TEST_F(ProviderTest, FramesStopWhereSixteenBitOffsetsEnd)
{
    // 40000 declared channels: no offset reaches past element 32767, so no
    // more elements are allocated.
    CTestAnim anim;
    ASSERT_TRUE(LoadDoc(Doc(2, D({}),
                            D({{"Positions", D({{"Type", Id("RawFloatSample")},
                                                {"Data", Bin(1, std::vector<unsigned char>(40000))},
                                                {"Offset", Offsets({32767})}})}})),
                        anim, Parts(), FileOf("a")));
    CAnimProvider& positions = *anim.GetCodecMgr()->GetProvider(0);
    // The channel count keeps the declared 40000; the limit applies only to the elements allocated
    // for the frame.
    EXPECT_EQ(positions.GetChannelCount(), 40000u);
    positions.AddPlayer();
    EXPECT_EQ(positions.GetFrame().mCount, CAnimProvider::kMaxFrameElements);
    // No value is checked here. The build has to get through a block that declares 40000 channels
    // but lists a single offset, the last element an offset can reach.
    positions.BuildFrame(0);
    positions.ReleasePlayer();
}

TEST_F(ProviderTest, CodecsHearOfPlayAndEveryBuildDecodes)
{
    CTestAnim anim;
    ASSERT_TRUE(LoadDoc(Doc(2, D({{"Fov", RawBlock("RawFloatSample", std::vector<float>{1, 2}, {0})}}), D({})), anim,
                        Parts(), FileOf("a")));
    {
        // The provider lives in its own scope so that its destructor runs before the release count
        // is checked.
        CAnimProvider provider(Name("Fov"), Parts());
        provider.AddCodec(provider.GetAnimatedCodecs(), BlockOf(anim, "AnmData", "Fov"), &TCountingCodec::Factory);
        provider.AddCodec(provider.GetAnimatedCodecs(), CResLock(), &TCountingCodec::Factory);
        EXPECT_EQ(provider.GetChannelCount(), 2u) << "an empty block adds nothing";
        // Cleared after the codecs are added, so that only calls made by playing, building and
        // destroying are counted.
        TCountingCodec::sFrames = TCountingCodec::sBegins = TCountingCodec::sEnds = TCountingCodec::sReleases = 0;

        provider.AddPlayer();
        EXPECT_EQ(TCountingCodec::sBegins, 1);
        provider.BuildFrame(1.0f);
        provider.BuildFrame(1.0f);
        EXPECT_EQ(TCountingCodec::sFrames, 2) << "the provider itself does not skip a repeated position";
        provider.ReleasePlayer();
        EXPECT_EQ(TCountingCodec::sEnds, 1);
    }
    EXPECT_EQ(TCountingCodec::sReleases, 1) << "the provider releases its animated codecs";
}

// Animated channels are read once per play and then decoded from what was
// read: a codec added while playing is decoded from the next frame on, and a
// document that drops its data is no longer read.
TEST_F(ProviderTest, PlannedChannelsFollowTheirCodecsAndDocument)
{
    const std::vector<Vec3> moving = {Vec3(1, 1, 1), Vec3(3, 3, 3)};
    const std::vector<Vec3> other = {Vec3(5, 5, 5), Vec3(9, 9, 9)};
    CTestAnim anim;
    ASSERT_TRUE(LoadDoc(Doc(2,
                            D({{"Positions", RawBlock("RawFloatSample", moving, {0})},
                               {"BonePos", RawBlock("RawFloatSample", other, {1})}}),
                            D({})),
                        anim, Parts(), FileOf("a")));
    CAnimProvider& positions = *anim.GetCodecMgr()->GetProvider(0);
    // Room for a second channel, which the codec added below fills.
    positions.AddCodec(positions.GetStaticCodecs(), BlockOf(anim, "AnmData", "BonePos"), &anm::RawFloatStaticFactory);
    positions.AddPlayer();
    ASSERT_EQ(positions.GetFrame().mCount, 3u);
    const auto* frame = static_cast<const Vec3*>(positions.GetFrame().mData);
    positions.BuildFrame(0.5f);
    EXPECT_EQ(frame[0], Vec3(2, 2, 2));

    // The buffer was sized when play began, so the new codec must fit into it: it writes element 1
    // of 3. `frame` is still read afterwards, so the buffer must not move either.
    positions.AddCodec(positions.GetAnimatedCodecs(), BlockOf(anim, "AnmData", "BonePos"), &anm::RawFloatInterpFactory);
    // A quarter of the way from 1 to 3 is 1.5, and from 5 to 9 it is 6.
    positions.BuildFrame(0.25f);
    EXPECT_EQ(frame[0], Vec3(1.5f, 1.5f, 1.5f));
    EXPECT_EQ(frame[1], Vec3(6, 6, 6)) << "the codec added while playing";

    // Position 1 would decode to 3 and 9 if the data were still read. Both elements keep the
    // values of the previous build instead.
    anim.FreeData();
    positions.BuildFrame(1.0f);
    EXPECT_EQ(frame[0], Vec3(1.5f, 1.5f, 1.5f)) << "nothing read from data that is gone";
    EXPECT_EQ(frame[1], Vec3(6, 6, 6));
    positions.ReleasePlayer();
}

TEST_F(ProviderTest, SingleSamplesThroughTheCodecManager)
{
    const std::vector<Vec3> moving = {Vec3(0, 0, 0), Vec3(5, 6, 7), Vec3(9, 9, 9)};
    const std::vector<Vec3> rest = {Vec3(8, 8, 8), Vec3(1, 2, 3)};
    CTestAnim anim;
    ASSERT_TRUE(LoadDoc(Doc(3, D({{"Positions", RawBlock("RawFloatSample", moving, {1})}}),
                            D({{"Positions", RawBlock("RawFloatSample", rest, {0, 2})}})),
                        anim, Parts(), FileOf("a")));
    // Starts at a value found in neither block, so a call that reports success without writing is
    // noticed.
    Vec3 out(-1, -1, -1);
    ASSERT_TRUE(anim.GetSampleAsType(&out, *qor::PropTypeOf<Vec3>(), 1, Name("Hips"), Name("Positions")));
    EXPECT_EQ(out, Vec3(5, 6, 7));
    // No player was added, so sampling has to start play for itself and end it again. A provider
    // left playing would keep its buffer.
    for (std::uint32_t i = 0; i < anim.GetCodecMgr()->GetProviderCount(); ++i)
        EXPECT_FALSE(anim.GetCodecMgr()->GetProvider(i)->IsPlaying()) << "buffers freed again";

    CCodecMgr& mgr = *anim.GetCodecMgr();
    // One animated and two static channels make a frame of 3 elements, so offset 3 is the first
    // one outside it.
    const struct {
        const char* what;
        std::uint32_t provider, offset;
        const qor::CPropType* type;
    } refused[] = {
        {"offset past the buffer", 0, 3, qor::PropTypeOf<Vec3>()},
        {"provider past the registry", 50, 0, qor::PropTypeOf<Vec3>()},
        {"element of another size", 0, 0, qor::PropTypeOf<float>()},
        {"provider without channels", 5, 0, qor::PropTypeOf<float>()},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // Large enough for a whole Vec3, so a refused call that wrote anyway would fail the check
        // below without overrunning the array.
        float sink[4] = {-1, -1, -1, -1};
        EXPECT_FALSE(mgr.SampleChannel(c.provider, 0, c.offset, c.type, sink));
        EXPECT_EQ(sink[0], -1.0f);
    }
    // Sample 2 at element 2 is the second rest value. A static element can be sampled like an
    // animated one and does not depend on the sample number.
    ASSERT_TRUE(mgr.SampleChannel(0, 2, 2, qor::PropTypeOf<Vec3>(), &out));
    EXPECT_EQ(out, Vec3(1, 2, 3));
}

TEST_F(ProviderTest, FactoryTypesByName)
{
    EXPECT_EQ(CAnimProvider::GetFactoryTypeByName(Name("RawFloatSample")), 0u);
    // Spelled in lower case to show that the lookup ignores case.
    EXPECT_EQ(CAnimProvider::GetFactoryTypeByName(Name("rawfixedsample")), 1u);
    EXPECT_EQ(CAnimProvider::GetFactoryTypeByName(Name("WaveletSample")), 2u);
    // 3 is the answer for a name that has no codec, one past the three known types.
    EXPECT_EQ(CAnimProvider::GetFactoryTypeByName(Name("Sinc")), 3u);
    EXPECT_EQ(CAnimProvider::GetFactoryTypeByName(Name()), 3u);
    // Wavelet blocks have no static or identity factory. That is why such a block among the
    // statics adds no channels in the tests above and below.
    EXPECT_EQ(CAnimProvider::sStaticFactoryHolder[2], nullptr);
    EXPECT_EQ(CAnimProvider::sIdentityFactoryHolder[2], nullptr);
}

// ---- Head files, through the animation manager ------------------------------------

class ProviderFileTest : public AnmTest {
protected:
    void SetUp() override
    {
        AnmTest::SetUp();
        char name[64];
        // The process id keeps test runs going on at the same time out of each other's files.
        std::snprintf(name, sizeof name, "/tmp/qor-anm-provider-%d/", static_cast<int>(getpid()));
        mFolder = name;
        ::mkdir(mFolder.c_str(), 0700);
        ASSERT_TRUE(mResManager.Init());
        void* p = qor::vyn::mem::Alloc(sizeof(qor::res::CQDFFactory), qor::vyn::mem::kDefaultCategory);
        // Built in memory from the engine's allocator and handed to the manager; the fixture keeps
        // no pointer to it and does not free it.
        ASSERT_NE(mResManager.AddFactory(qor::dtl::TypeId<qor::res::CQDFFactory>(),
                                         ::new (p) qor::res::CQDFFactory(qor::vyn::io::CFileSystem::GetInstance())),
                  nullptr);
        ASSERT_NE(MakeModule(&mResManager, qor::anm::AnimCodecLayer()), nullptr);
    }
    void TearDown() override
    {
        // The module was made with a pointer to the resource manager, so it has to go first, while
        // the manager still works.
        DestroyModule();
        mResManager.Done();
        AnmTest::TearDown();
        // With an error code the removal reports a failure instead of throwing, so a leftover
        // folder does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    qor::resFileId Write(const std::string& name, const CDoc& tree)
    {
        CTestDoc doc;
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one.
        EXPECT_TRUE(Install(tree, doc));
        const std::string path = mFolder + name;
        EXPECT_TRUE(qor::res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), qor::resFileId(path.c_str()), doc,
                                      qor::res::eCompressionNone, true));
        return qor::resFileId(path.c_str());
    }

    // Ends with a slash, so Write can append the bare file name.
    std::string mFolder;
    qor::res::CResManager mResManager;
};

// The rest pose of the head file writes elements 0 and 1 of "Positions";
// the animation's own static block writes element 1 after it.
CDoc HeadWithRestPose()
{
    // The position and rotation values differ from zero and from the identity turn, so a pose that
    // replaces them can be told from an animation that keeps them.
    return D({{"AnmHeader", kHead},
              {"AnmStatic",
               D({{"Positions", RawBlock("RawFloatSample", std::vector<Vec3>{Vec3(1, 1, 1), Vec3(2, 2, 2)}, {0, 1})},
                  {"Rotations", RawBlock("RawFloatSample", std::vector<Quat>{Quat(1, 0, 0, 0)}, {0})},
                  {"Scales", RawBlock("RawFloatSample", std::vector<Vec3>{Vec3(3, 3, 3)}, {0})},
                  {"BonePos", D({{"Type", Id("WaveletSample")}, {"Data", Bin(4, std::vector<unsigned char>(8))}})}})}});
}

CDoc AnimOverHead(const qor::resFileId& head, bool pose)
{
    // Keys and values are parallel lists, so "Pose" and its 1 must be added together. Without the
    // pose the key is left out, not set to 0.
    anmtest::CTree props = Props(30, 2);
    if (pose) {
        props.keys.push_back("Pose");
        props.values.push_back(U(1));
    }
    // The header is a reference to the head file instead of a node tree, so the animation gets its
    // nodes and rest pose from there.
    return AnimDoc(std::move(props), File(head.GetFullText()), D({}),
                   D({{"Positions", RawBlock("RawFloatSample", std::vector<Vec3>{Vec3(5, 5, 5)}, {1})}}));
}

TEST_F(ProviderFileTest, HeadFileStaticsComeFirstAndPosesTakeIdentities)
{
    const qor::resFileId head = Write("hero.qdf", HeadWithRestPose());
    const struct {
        bool pose;
        Vec3 position0;
        Quat rotation;
    } cases[] = {
        {false, Vec3(1, 1, 1), Quat(1, 0, 0, 0)},
        {true, Vec3(0, 0, 0), Quat(0, 0, 0, 1)},
    };
    // Only the head file's positions and rotations turn into identities in a pose. Element 1 is
    // (5,5,5) in both cases, because the animation's own block is written after the head's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pose ? "pose" : "animation");
        const qor::res::CResRef ref =
            Module()->mManager->GetAnim(Write(c.pose ? "pose.qdf" : "walk.qdf", AnimOverHead(head, c.pose)));
        // Borrowed from `ref`, which has to stay in scope for as long as `anim` and its codec
        // manager are used.
        const auto* anim = static_cast<const anm::CAnimRes*>(ref.GetRes());
        ASSERT_TRUE(anim && anim->IsValid());
        CCodecMgr& mgr = *anim->GetCodecMgr();
        CAnimProvider& positions = *mgr.GetProvider(0);
        ASSERT_EQ(positions.GetStaticCodecs().size(), 2u);
        EXPECT_NE(positions.GetStaticCodecs()[0].mDocument, anim) << "the head file's block first";
        EXPECT_EQ(positions.GetStaticCodecs()[1].mDocument, anim);
        // Two channels from the head file and one from the animation; both blocks write element 1,
        // and it is counted twice.
        EXPECT_EQ(positions.GetChannelCount(), 3u);
        EXPECT_TRUE(mgr.GetProvider(3)->GetStaticCodecs().empty()) << "a wavelet block among statics";

        // Without an index the call starts play for the providers together, so the three built
        // below have buffers. It is paired with the release without an index at the end.
        mgr.OnPlayerAdd();
        positions.BuildFrame(0);
        mgr.GetProvider(1)->BuildFrame(0);
        mgr.GetProvider(2)->BuildFrame(0);
        const auto* p = static_cast<const Vec3*>(positions.GetFrame().mData);
        EXPECT_EQ(p[0], c.position0);
        EXPECT_EQ(p[1], Vec3(5, 5, 5)) << "the animation's block wins";
        EXPECT_EQ(static_cast<const Quat*>(mgr.GetProvider(1)->GetFrame().mData)[0], c.rotation);
        EXPECT_EQ(static_cast<const Vec3*>(mgr.GetProvider(2)->GetFrame().mData)[0], Vec3(3, 3, 3))
            << "scales keep their values in poses too";
        mgr.OnPlayerRelease();
    }
}

} // namespace provider_test
} // namespace
