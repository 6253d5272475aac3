// The common clip frame: dispatch through an installed function table, and
// the two attribute types that bind clips to a network definition.
#include "KxTestHost.h"
#include "kxAnimSource.h"
#include "kxAttribRegistration.h"

#include <gtest/gtest.h>

#include <cstring>

namespace anim_source_test {

namespace {

using namespace KX;

// The base comes first, so its address is also the address of the whole clip, and the fake
// functions cast back on that ground. With another member in front of it they would read the wrong
// bytes.
struct alignas(16) FakeClip {
    AnimSourceBase base;
    float duration;
    TrajectorySourceBase trajectory;
};

float fakeDuration(const AnimSourceBase* s) { return reinterpret_cast<const FakeClip*>(s)->duration; }
uint32_t fakeChannelSets(const AnimSourceBase*) { return 3; }
const TrajectorySourceBase* fakeTrajectory(const AnimSourceBase* s)
{
    return &reinterpret_cast<const FakeClip*>(s)->trajectory;
}
// The null entries matter as much as the filled ones: animComputeAtTime has no function here and
// must answer false even with a table installed.
const AnimSourceFunctionTable kFakeTable = {nullptr, nullptr, fakeDuration, fakeChannelSets, fakeTrajectory, nullptr};
// Puts the time into p.x, so the result shows both that the call arrived and which time it
// carried: time 2 gives p.x = 2.
void fakeCompute(const TrajectorySourceBase*, float time, QVP::Quat& q, QVP::Vector3& p)
{
    q = QVP::Quat{0, 0, 0, 1};
    p = QVP::Vector3{time, 0, 0, 0};
}

class AnimSourceTest : public kxtest::RuntimeTest {};

TEST_F(AnimSourceTest, DispatchGoesThroughTheInstalledTableAndNowhereWithout)
{
    FakeClip clip{};
    clip.duration = 1.25f;
    ASSERT_TRUE(clip.base.locate(sizeof(clip)));
    // The common header is 16 bytes, so a size of 15 is one byte too short to hold it.
    EXPECT_FALSE(clip.base.locate(15));
    // No table yet: answers are empty, nothing is called.
    EXPECT_EQ(clip.base.animGetDuration(), 0.0f);
    EXPECT_EQ(clip.base.animGetTrajectorySourceData(), nullptr);
    EXPECT_FALSE(clip.base.animComputeAtTime(0, nullptr, nullptr, 0, nullptr, nullptr, nullptr));

    ASSERT_TRUE(clip.base.setFunctionTable(&kFakeTable));
    EXPECT_EQ(clip.base.animGetDuration(), 1.25f);
    EXPECT_EQ(clip.base.animGetNumChannelSets(), 3u);
    EXPECT_EQ(clip.base.animGetTrajectorySourceData(), &clip.trajectory);
    EXPECT_EQ(clip.base.animGetChannelNameTable(), nullptr);
    // An entry the table lacks is not called.
    EXPECT_FALSE(clip.base.animComputeAtTime(0, nullptr, nullptr, 0, nullptr, nullptr, nullptr));
    // A second install of the same table keeps its id.
    const uint32_t id = clip.base.m_functionTableId;
    ASSERT_TRUE(clip.base.setFunctionTable(&kFakeTable));
    EXPECT_EQ(clip.base.m_functionTableId, id);
    // A zeroed clip holds id 0, so id 0 must name no table. An id past kMaxFunctionTables must
    // give null as well.
    EXPECT_EQ(AnimSourceBase::getFunctionTable(0), nullptr);
    EXPECT_EQ(AnimSourceBase::getFunctionTable(AnimSourceBase::kMaxFunctionTables + 1), nullptr);

    QVP::Quat q{};
    QVP::Vector3 p{};
    EXPECT_FALSE(clip.trajectory.computeTrajectoryTransformAtTime(2, q, p));
    ASSERT_TRUE(clip.trajectory.setComputeFn(fakeCompute));
    EXPECT_TRUE(clip.trajectory.computeTrajectoryTransformAtTime(2, q, p));
    EXPECT_EQ(p.x, 2.0f);
    clip.trajectory.clearComputeFn();
    EXPECT_FALSE(clip.trajectory.computeTrajectoryTransformAtTime(3, q, p));
    // Time 3 was asked for, but p still holds the 2 of the earlier call: with the function
    // cleared, the outputs are left alone.
    EXPECT_EQ(p.x, 2.0f);
}

TEST_F(AnimSourceTest, SourceAnimAttributeTurnsFormatIdIntoRegistryIndexAndBack)
{
    ASSERT_TRUE(registerAttribDatas());
    ASSERT_NE(Manager::registerAnimationFormat("zna", 2, nullptr, nullptr, nullptr, nullptr), Manager::kInvalidId);

    alignas(16) uint8_t block[64] = {};
    QVP::Memory::Resource r{block, {64, 16}};
    AttribDataSourceAnim* a = AttribDataSourceAnim::init(r, 2, 57);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_type, ATTRIB_TYPE_SOURCE_ANIM);
    // The words are read from the raw block to pin their stored offsets: the format id at byte 28
    // and the third argument of init at byte 32.
    uint32_t word = 0;
    std::memcpy(&word, block + 28, 4);
    EXPECT_EQ(word, 2u);
    std::memcpy(&word, block + 32, 4);
    EXPECT_EQ(word, 57u);

    // Locating replaces the stored format id by the index of that format in the registry, in the
    // same field: id 2 becomes index 0 here. The field's meaning therefore depends on whether the
    // attribute is located.
    ASSERT_TRUE(Manager::getAttribLocateFn(ATTRIB_TYPE_SOURCE_ANIM)(a, 48));
    EXPECT_EQ(a->m_formatIndex, 0u);
    EXPECT_EQ(a->getAnimation(), nullptr);

    FakeClip clip{};
    clip.base.m_word0 = 7;
    clip.base.m_word1 = 8;
    a->setAnimation(&clip.base);
    EXPECT_EQ(a->m_clipWord0, 7u);
    EXPECT_EQ(a->m_clipWord1, 8u);
    a->setAnimation(nullptr); // the copied words stay
    EXPECT_EQ(a->m_clipWord0, 7u);

    // Dislocating turns index 0 back into id 2, so the stored block does not depend on the order
    // in which formats were registered.
    ASSERT_TRUE(Manager::getAttribDislocateFn(ATTRIB_TYPE_SOURCE_ANIM)(a));
    std::memcpy(&word, block + 28, 4);
    EXPECT_EQ(word, 2u);
}

TEST_F(AnimSourceTest, SourceAnimOfAnUnregisteredFormatIsRefused)
{
    ASSERT_TRUE(registerAttribDatas());
    alignas(16) uint8_t block[48] = {};
    QVP::Memory::Resource r{block, {48, 16}};
    AttribDataSourceAnim* a = AttribDataSourceAnim::init(r, 9, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(AttribDataSourceAnim::locate(a, 48));
    EXPECT_EQ(a->m_formatIndex, 9u) << "a refused attribute keeps its stored id";
    ASSERT_NE(Manager::registerAnimationFormat("znb", 9, nullptr, nullptr, nullptr, nullptr), Manager::kInvalidId);
    EXPECT_FALSE(AttribDataSourceAnim::locate(a, 47)) << "too small";
    // The same block now passes, because the two refusals before it left the stored id 9 in place
    // to be looked up again.
    EXPECT_TRUE(AttribDataSourceAnim::locate(a, 48));
}

TEST_F(AnimSourceTest, TrajectoryAttributeCopiesWordsAndClearsThemForNull)
{
    alignas(16) uint8_t block[32] = {};
    QVP::Memory::Resource r{block, {32, 16}};
    TrajectorySourceBase src{0, 0, 11, 12};
    AttribDataTrajectorySource* a = AttribDataTrajectorySource::init(r, &src);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_type, ATTRIB_TYPE_TRAJECTORY_SOURCE);
    EXPECT_EQ(a->getTrajectorySource(), &src);
    a->setTrajectorySource(&src);
    EXPECT_EQ(a->m_word0, 11u);
    EXPECT_EQ(a->m_word1, 12u);
    // Null clears both words here, unlike the animation attribute above, which keeps the words it
    // copied.
    a->setTrajectorySource(nullptr);
    EXPECT_EQ(a->m_word0, 0u);
    EXPECT_EQ(a->m_word1, 0u);
    a->setTrajectorySource(&src);
    // Locating drops the source pointer set just before, so a user has to set the source again
    // after it.
    ASSERT_TRUE(AttribDataTrajectorySource::locate(a, 32));
    EXPECT_EQ(a->getTrajectorySource(), nullptr);
}

} // namespace

} // namespace anim_source_test
