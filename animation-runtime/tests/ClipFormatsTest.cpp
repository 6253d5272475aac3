// The clip formats a host registers: order, ids and the format's own
// locate and dislocate reached through the registry.
#include "KxClipFixtures.h"
#include "KxTestHost.h"
#include "KxZnbWriter.h"
#include "KxZncWriter.h"

#include "kxAnimSourceZNA.h"
#include "kxAnimSourceZNB.h"
#include "kxAnimSourceZNC.h"
#include "kxClipFormats.h"

#include <gtest/gtest.h>

#include <cstring>

namespace clip_formats_test {

namespace {

using namespace KX;

class ClipFormatsTest : public kxtest::RuntimeTest {};

// Does nothing because it is never run here: only its address matters, to tell which registry
// entry received it.
KX::Task* queueSample(NodeDef*, TaskQueue*, Network*, Dependencies*, Task*, TaskParameter*) { return nullptr; }

TEST_F(ClipFormatsTest, ZncZnbAndZnaInTheOrderStoredDataRelyOn)
{
    ClipFormatQueuingFns znc;
    znc.sampleTransforms = queueSample;
    ASSERT_TRUE(registerClipFormats(znc));
    // Indexed by registry position, not by format id: position 0 holds id 4 and position 2 holds
    // id 2.
    const struct {
        const char* name;
        uint32_t id;
        AnimLocateFn locate;
    } want[] = {
        {"znc", 4, AnimSourceZNC::locateFn}, {"znb", 3, AnimSourceZNB::locateFn}, {"zna", 2, AnimSourceZNA::locateFn}};
    ASSERT_EQ(Manager::getNumAnimationFormatRegistryEntries(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const Manager::AnimationFormatRegistryEntry* e = Manager::getAnimationFormatRegistryEntry(i);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->m_name, want[i].name);
        EXPECT_EQ(e->m_formatType, want[i].id);
        EXPECT_EQ(e->m_locateFn, want[i].locate);
    }
    // The function handed in for znc must reach that entry alone; the znb entry next to it keeps a
    // null one.
    EXPECT_EQ(Manager::getAnimationFormatRegistryEntry(0)->m_sampleTransformsQueuingFn, queueSample);
    EXPECT_EQ(Manager::getAnimationFormatRegistryEntry(1)->m_sampleTransformsQueuingFn, nullptr);

    // A clip located and dislocated through its entry.
    kxtest::ZncSpec spec;
    spec.sections = {{0, 2}};
    // A section of 2 spans nine frame intervals, so the last key, frame 9, lies at 9 / fps and the
    // duration ends exactly on it.
    spec.duration = 9.0f / spec.fps;
    spec.channels = {{true, true}};
    spec.pos = kxtest::curvePos;
    spec.quat = kxtest::curveQuat;
    const std::vector<uint8_t> zncBytes = kxtest::writeZNC(spec), znbBytes = kxtest::znb::writeZNB();
    // The first member is the registry position from the table above, so 0 picks znc and 1 picks
    // znb.
    for (const auto& [index, bytes] :
         {std::pair<uint32_t, const std::vector<uint8_t>*>{0, &zncBytes}, {1, &znbBytes}}) {
        kxtest::AlignedBlock clip(bytes->data(), bytes->size());
        auto* source = reinterpret_cast<AnimSourceBase*>(clip.data());
        const Manager::AnimationFormatRegistryEntry* e = Manager::getAnimationFormatRegistryEntry(index);
        // The short length is tried first and on the same block that is located next, so a refused
        // locate must leave the clip's bytes fit for a second attempt.
        EXPECT_FALSE(e->m_locateFn(source, 40)) << e->m_name << ": too short";
        ASSERT_TRUE(e->m_locateFn(source, uint32_t(bytes->size()))) << e->m_name;
        EXPECT_GT(source->animGetDuration(), 0.0f) << e->m_name;
        e->m_dislocateFn(source);
    }
}

} // namespace

} // namespace clip_formats_test
