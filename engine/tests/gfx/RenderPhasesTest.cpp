// The render phases on hand-placed frames (no scene, no GL): light groups,
// ordering keys, the sorted phase's made-first order and the occlusion
// phase's lists and counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "dtl/heapsort.h"
#include "dtl/refcount.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnOccluder.h"
#include "gfx/renderservices/phases/RenderStats.h"
#include "gfx/api/TRenderData.h"
#include "gfx/renderservices/phases/CLightPhase.h"
#include "gfx/renderservices/phases/COcclusionPhase.h"
#include "gfx/renderservices/phases/CSimpleRenderPhase.h"
#include "gfx/renderservices/phases/SerialSort.h"
#include "gfx/spatial/CSpatialNode.h"
#include "phy/col/FixedDir.h"
#include "VynScope.h"
#include "vyn/mem/memory.h"

namespace {
namespace render_phases_test {

using namespace qor;
using namespace qor::gfx;

using V3 = GVec3<float>;

phy::col::FixedVol<float> BoxVol(V3 lo, V3 hi)
{
    auto v = phy::col::FixedVol<float>::Empty();
    // Each bit of c picks the high or low side of one axis: 4 for x, 2 for y, 1 for z. So c = 5
    // adds the corner (hi.x, lo.y, hi.z), and the eight passes add every corner once. The ranges
    // must start out empty, or the volume would cover more than the box.
    for (unsigned c = 0; c < 8; ++c)
        phy::col::FixedDir::AddToRanges(V3{(c & 4) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 1) ? hi.z : lo.z},
                                        v.mRanges);
    return v;
}

// Frames placed by hand: each gets a free-standing spatial node whose volume
// is a box around its place (half size h). Nodes are detached before the
// frames go, so nothing reaches a spatial manager.
class PhaseTest : public qortest::CVynTest {
protected:
    // Works inward to outward: detach the nodes, drop the frames while their nodes still exist,
    // then free the nodes. The base class takes down its part last, after the test's frames have
    // been let go.
    void TearDown() override
    {
        for (auto& f : mFrames) f->SetSpatialNode(nullptr);
        mFrames.clear();
        mNodes.clear();
        qortest::CVynTest::TearDown();
    }
    // Stores the frame in mFrames and ties it to a new node of its own. The returned pointer is
    // for use within the test only: it is good until mFrames is cleared.
    template <class T> T* Place(T* frame, V3 at, float h = 0.5f)
    {
        mFrames.emplace_back(frame);
        mNodes.push_back(std::make_unique<CSpatialNode>(frame));
        // The box is centred on the given place, so the centre of the node's sphere serves as the
        // frame's position in the tests below. The default h of 0.5 gives a cube with sides of 1
        // and a half diagonal of about 0.87.
        mNodes.back()->mVol = BoxVol(V3{at.x - h, at.y - h, at.z - h}, V3{at.x + h, at.y + h, at.z + h});
        frame->SetSpatialNode(mNodes.back().get());
        return frame;
    }
    CScnObj* Object(V3 at, float h = 0.5f) { return Place(vyn::mem::New<CScnObj>(), at, h); }
    CScnLight* Light(ELightType type, V3 at, float base, float max, bool enabled = true)
    {
        auto* l = vyn::mem::New<CScnLight>();
        l->SetLightType(type); // before the node: a free node cannot be queued
        l->SetRangeBase(base);
        l->SetRangeMax(max);
        l->SetEnabled(enabled);
        return Place(l, at);
    }

    std::vector<dtl::CRefPtr<CScnFrame>> mFrames;
    // Nodes are held by pointer so that they stay where they are when the vector grows; frames
    // keep the raw address of their node.
    std::vector<std::unique_ptr<CSpatialNode>> mNodes;
};

// ---- Light groups ----

struct TLightSpec {
    ELightType type;
    V3 at;
    float base, max;
    bool enabled;
};

// One expected group. The order inside both lists counts, since the tests compare them element by
// element with what the phase gives.
struct TGroupSpec {
    std::vector<int> lights;  // indices into the case's lights
    std::vector<int> objects; // indices into the case's objects
};

using LightGroups = PhaseTest;

// Runs each row of the table twice, with the lights in the order made and then reversed, and
// expects the same groups in the same order both times.
TEST_F(LightGroups, CandidateAndCapRules)
{
    constexpr ELightType D = eLightType_Directional, S = eLightType_Spot, P = eLightType_Point;
    // Strength is 1 inside range base and 1 - distance / max from there on. In the range base row
    // the first light is at 5 with base 5 and max 10, so it gives 0.5 and loses to the one at 4,
    // which gives 0.6. With base 6, in the next row, the same distance counts as inside, so it
    // gives 1 and wins.
    const struct {
        const char* name;
        std::vector<TLightSpec> lights;
        std::vector<V3> objects;
        unsigned perObject;
        // The groups in the order expected. An empty list means that no group comes out at all,
        // which differs from one group with an empty light list: the first is for objects no light
        // reaches, the second for scenes without active lights or a limit of 0.
        std::vector<TGroupSpec> want;
    } cases[] = {
        {"no lights: one group of every object", {}, {{0, 0, 0}, {50, 0, 0}}, 1, {{{}, {0, 1}}}},
        {"a point light exactly at range max reaches nothing", {{P, {10, 0, 0}, 0, 10, true}}, {{0, 0, 0}}, 1, {}},
        {"a point light inside its range", {{P, {9, 0, 0}, 0, 10, true}}, {{0, 0, 0}}, 1, {{{0}, {0}}}},
        {"at range base the contribution is 1 - base / max: a weaker light at 4 wins",
         {{P, {5, 0, 0}, 5, 10, true}, {P, {0, 4, 0}, 0, 10, true}},
         {{0, 0, 0}},
         1,
         {{{1}, {0}}}},
        {"inside range base a point light is full strength",
         {{P, {0, 4, 0}, 0, 10, true}, {P, {5, 0, 0}, 6, 10, true}},
         {{0, 0, 0}},
         1,
         {{{1}, {0}}}},
        {"spot lights are candidates like point lights",
         {{S, {3, 0, 0}, 0, 10, true}, {S, {40, 0, 0}, 0, 10, true}},
         {{0, 0, 0}, {40, 1, 0}, {100, 0, 0}},
         1,
         {{{0}, {0}}, {{1}, {1}}}},
        {"a switched-off light is no candidate",
         {{P, {1, 0, 0}, 0, 10, false}, {P, {2, 0, 0}, 0, 10, true}},
         {{0, 0, 0}},
         1,
         {{{1}, {0}}}},
        {"only switched-off lights: as without lights", {{D, {0, 0, 0}, 0, 0, false}}, {{0, 0, 0}}, 1, {{{}, {0}}}},
        {"a directional light outranks every point light",
         {{P, {0, 0, 0}, 5, 10, true}, {D, {0, 0, 0}, 0, 0, true}},
         {{0, 0, 0}},
         1,
         {{{1}, {0}}}},
        {"equal contributions: the lights made first win",
         {{D, {0, 0, 0}, 0, 0, true}, {D, {0, 0, 0}, 0, 0, true}, {D, {0, 0, 0}, 0, 0, true}},
         {{0, 0, 0}},
         2,
         {{{0, 1}, {0}}}},
        {"LightsPerObject 0: lit objects share one group without lights",
         {{P, {0, 0, 0}, 0, 10, true}},
         {{1, 0, 0}, {50, 0, 0}, {2, 0, 0}},
         0,
         {{{}, {0, 2}}}},
        {"identical sets share a group whatever their ranking",
         {{P, {0, 0, 0}, 0, 10, true}, {P, {6, 0, 0}, 0, 10, true}},
         {{1, 0, 0}, {5, 0, 0}, {3, 0, 0}},
         2,
         {{{0, 1}, {0, 1, 2}}}},
        {"different strongest lights make different groups",
         {{P, {0, 0, 0}, 0, 10, true}, {P, {6, 0, 0}, 0, 10, true}},
         {{1, 0, 0}, {5, 0, 0}, {0, 1, 0}},
         1,
         {{{0}, {0, 2}}, {{1}, {1}}}},
    };
    for (const auto& c : cases) {
        std::vector<const CScnFrame*> lights, objects;
        for (const TLightSpec& l : c.lights) lights.push_back(Light(l.type, l.at, l.base, l.max, l.enabled));
        for (const V3& o : c.objects) objects.push_back(Object(o));
        for (int reversed = 0; reversed < 2; ++reversed) {
            // The lights' order in the frame must not change the result.
            std::vector<const CScnFrame*> given = lights;
            if (reversed) std::reverse(given.begin(), given.end());
            // The frame data only points into the vectors above through stride iterators, so
            // objects and given have to stay unchanged until Execute is done.
            TRenderData data;
            data.Objects = dtl::TStrideConstIterator<const CScnFrame*>(objects.data(), objects.size());
            data.Lights = dtl::TStrideConstIterator<const CScnFrame*>(given.data(), given.size());
            data.Params.Lighting.LightsPerObject = c.perObject;
            // A new phase and result for each run, so that no group left from the run before can
            // hide a difference.
            CLightPhase phase;
            CLightPhase::CResult result;
            phase.Execute(data, result);
            // Has to stop the test on a mismatch: the loop below indexes c.want by group and would
            // run past its end if the phase gave too many.
            ASSERT_EQ(result.GetCount(), c.want.size()) << c.name;
            std::uint32_t g = 0;
            for (const CLightPhase::CGroup* group = result.Begin(); group != result.End(); ++group, ++g) {
                std::vector<const CScnFrame*> wantLights, wantObjects;
                // Indices refer to the lights as they were made, not to the order given to the
                // phase. A group's lights are therefore expected in made order even in the
                // reversed run.
                for (int i : c.want[g].lights) wantLights.push_back(lights[i]);
                for (int i : c.want[g].objects) wantObjects.push_back(objects[i]);
                EXPECT_EQ(std::vector<const CScnFrame*>(group->mLights.begin(), group->mLights.end()), wantLights)
                    << c.name << " group " << g << (reversed ? " (lights reversed)" : "");
                EXPECT_EQ(std::vector<const CScnFrame*>(group->mObjects.begin(), group->mObjects.end()), wantObjects)
                    << c.name << " group " << g;
            }
        }
        // The same steps as in TearDown, done after each case so that frames and nodes do not pile
        // up over the table. The raw pointers in lights and objects are dead after this.
        for (auto& f : mFrames) f->SetSpatialNode(nullptr);
        mFrames.clear();
        mNodes.clear();
    }
}

TEST_F(LightGroups, TiesGoToTheLightMadeFirstWhereverItLiesInMemory)
{
    // Two directional lights of equal weight built in place so that the one
    // made first lies higher in memory: neither the address nor the list
    // order may decide between them. They are destroyed by hand, never
    // released to an allocator that did not give them out.
    alignas(CScnLight) unsigned char slots[2][sizeof(CScnLight)];
    CScnLight* older = ::new (slots[1]) CScnLight();
    CScnLight* newer = ::new (slots[0]) CScnLight();
    // Both conditions the test rests on are checked first: the serial tells which light was made
    // first, and the addresses must run the other way. Otherwise a tie broken by address could
    // pass unnoticed.
    ASSERT_LT(older->GetSerial(), newer->GetSerial());
    ASSERT_LT(static_cast<const void*>(newer), static_cast<const void*>(older));
    // Set up here and not through Light(), which would make its own light and keep it in mFrames.
    // They get no spatial node either; as directional lights they have no range to measure.
    for (CScnLight* l : {older, newer}) {
        l->SetLightType(eLightType_Directional);
        l->SetEnabled(true);
    }
    const CScnFrame* objects[] = {Object({0, 0, 0})};
    for (int reversed = 0; reversed < 2; ++reversed) {
        const CScnFrame* lights[] = {reversed ? older : newer, reversed ? newer : older};
        TRenderData data;
        data.Objects = dtl::TStrideConstIterator<const CScnFrame*>(objects, 1);
        data.Lights = dtl::TStrideConstIterator<const CScnFrame*>(lights, 2);
        // With room for one light only, the tie has to be decided: the group's single light shows
        // which of the two won.
        data.Params.Lighting.LightsPerObject = 1;
        CLightPhase phase;
        CLightPhase::CResult result;
        phase.Execute(data, result);
        ASSERT_EQ(result.GetCount(), 1u);
        ASSERT_EQ(result.Begin()->mLights.size(), 1u);
        EXPECT_EQ(result.Begin()->mLights[0], older) << (reversed ? "older listed first" : "newer listed first");
    }
    // Destroyed in the reverse order of their making, after the phase and result of each pass are
    // gone. The storage itself is on the stack and needs no release.
    newer->~CScnLight();
    older->~CScnLight();
}

// Random scenes against the rule applied object by object: directional
// lights enough to fill LightsPerObject give every object the same set in
// one group, without ranking each object's candidates; fewer take the
// ranking. Both must give what the rule gives.
TEST_F(LightGroups, RandomScenesGroupAsTheRulePerObject)
{
    // A fixed seed, so the same build walks through the same 400 scenes on each run and a failing
    // round number can be looked up again.
    unsigned seed = 2024u;
    // A linear congruential generator that relies on unsigned wraparound. Its lowest bits repeat
    // after very few steps (the last one simply alternates), so they are shifted out before the
    // modulo. The result is 0 to n - 1, and n must not be 0.
    const auto next = [&seed](unsigned n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    // Gives -20 to 20 in steps of 0.01: a draw of 0 becomes -20, 2000 becomes 0 and 4000 becomes
    // 20.
    const auto coord = [&next] { return static_cast<float>(next(4001)) / 100.0f - 20.0f; };
    const ELightType types[3] = {eLightType_Directional, eLightType_Point, eLightType_Spot};
    using TList = std::vector<const CScnFrame*>;
    for (int round = 0; round < 400; ++round) {
        TList lights, objects;
        const unsigned lightCount = next(6);
        for (unsigned i = 0; i < lightCount; ++i) {
            // Base runs from 0 to 8 and max from 0 to 24, drawn apart, so base may lie above max.
            // Such a light is at full strength wherever it reaches, and one with max 0 reaches
            // nothing.
            const float base = static_cast<float>(next(9)), max = static_cast<float>(next(25));
            lights.push_back(Light(types[next(3)], V3{coord(), coord(), coord()}, base, max, next(5) != 0));
            // The same light listed twice now and then.
            if (next(8) == 0) lights.push_back(lights.back());
        }
        // Owns the objects that get no spatial node. They are not in mFrames, so this vector is
        // what keeps them alive through the round.
        std::vector<dtl::CRefPtr<CScnObj>> loose;
        const unsigned objectCount = next(14);
        for (unsigned i = 0; i < objectCount; ++i) {
            if (next(6) == 0) {
                loose.emplace_back(vyn::mem::New<CScnObj>());
                objects.push_back(loose.back().get());
            } else {
                objects.push_back(Object(V3{coord(), coord(), coord()}));
            }
        }
        // From 0 to 4 against up to 5 different lights, so the limit is at times zero, at times
        // tight and at times never reached.
        const unsigned perObject = next(5);
        // Listed in any order: ties go by the order lights were made, never
        // by their place in the list.
        for (std::size_t i = lights.size(); i > 1; --i)
            std::swap(lights[i - 1], lights[next(static_cast<unsigned>(i))]);

        // The rule, object by object.
        std::vector<std::pair<TList, TList>> want;
        // From here on the expected groups are built the slow way. Each entry of want pairs a
        // light set with its objects, and entries stand in the order in which their first object
        // appears in the list.
        bool anyActive = false;
        for (const CScnFrame* l : lights) anyActive = anyActive || static_cast<const CScnLight*>(l)->IsEnabled();
        if (!anyActive) {
            // Without an active light the rule looks at no object: all go into one group, those
            // without a node included, and the group exists even when the object list is empty.
            want.push_back({{}, objects});
        } else {
            for (const CScnFrame* o : objects) {
                if (!o->GetSpatialNode()) continue;
                const V3 c = o->GetSpatialNode()->GetSphere().mCenter;
                // Pairs of strength and light. A light listed twice enters twice and can take up
                // two of the perObject places.
                std::vector<std::pair<float, const CScnFrame*>> candidates;
                for (const CScnFrame* f : lights) {
                    const auto* l = static_cast<const CScnLight*>(f);
                    if (!l->IsEnabled()) continue;
                    if (l->GetLightType() == eLightType_Directional) {
                        // Any value above 1 would do: point and spot lights reach 1 at most, so
                        // directional lights rank before them at every distance.
                        candidates.push_back({2.0f, f});
                        continue;
                    }
                    const V3 p = f->GetSpatialNode()->GetSphere().mCenter;
                    const float dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
                    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
                    // The limit itself is out of range: a light with max 10 does not reach an
                    // object exactly 10 away, and one with max 0 does not even reach its own
                    // place.
                    if (!(d < l->GetRangeMax())) continue;
                    // With base 4 and max 10, a distance of 3 gives 1, but a distance of 4 gives
                    // 0.6: strength drops at the base instead of fading from 1.
                    candidates.push_back({d < l->GetRangeBase() ? 1.0f : 1.0f - d / l->GetRangeMax(), f});
                }
                // An object out of reach of all lights joins no group. This is decided before the
                // limit is applied, so with perObject 0 a lit object still lands in the group with
                // the empty set.
                if (candidates.empty()) continue;
                const auto serial = [](const CScnFrame* f) { return static_cast<const CScnLight*>(f)->GetSerial(); };
                // Strongest first, and among equals the lower serial, which is the light made
                // first. Entries that still compare equal are the same light, so their order makes
                // no difference.
                std::stable_sort(candidates.begin(), candidates.end(), [&](const auto& a, const auto& b) {
                    return a.first != b.first ? a.first > b.first : serial(a.second) < serial(b.second);
                });
                TList set;
                for (std::size_t k = 0; k < candidates.size() && k < perObject; ++k)
                    set.push_back(candidates[k].second);
                // The ranking has done its work once the set is chosen. Sorting by serial gives
                // equal sets the same form, so an object ranking lights A, B and one ranking them
                // B, A meet in one group.
                std::stable_sort(set.begin(), set.end(),
                                 [&](const CScnFrame* a, const CScnFrame* b) { return serial(a) < serial(b); });
                // A linear search with new sets added at the end keeps the groups in the order of
                // their first object, which the comparison below depends on.
                auto g = std::find_if(want.begin(), want.end(), [&](const auto& e) { return e.first == set; });
                if (g == want.end())
                    want.push_back({set, {o}});
                else
                    g->second.push_back(o);
            }
        }

        TRenderData data;
        data.Objects = dtl::TStrideConstIterator<const CScnFrame*>(objects.data(), objects.size());
        data.Lights = dtl::TStrideConstIterator<const CScnFrame*>(lights.data(), lights.size());
        data.Params.Lighting.LightsPerObject = perObject;
        CLightPhase phase;
        CLightPhase::CResult result;
        phase.Execute(data, result);
        ASSERT_EQ(result.GetCount(), want.size()) << "round " << round;
        std::uint32_t g = 0;
        for (const CLightPhase::CGroup* group = result.Begin(); group != result.End(); ++group, ++g) {
            EXPECT_EQ(TList(group->mLights.begin(), group->mLights.end()), want[g].first) << "round " << round;
            EXPECT_EQ(TList(group->mObjects.begin(), group->mObjects.end()), want[g].second) << "round " << round;
        }
        for (auto& f : mFrames) f->SetSpatialNode(nullptr);
        mFrames.clear();
        mNodes.clear();
    }
}

TEST_F(LightGroups, StorageIsReusedAndAnObjectWithoutNodeJoinsNoGroup)
{
    CScnLight* light = Light(eLightType_Directional, {0, 0, 0}, 0, 0);
    CScnObj* placed = Object({0, 0, 0});
    dtl::CRefPtr<CScnObj> loose(vyn::mem::New<CScnObj>());
    // The object without a node is listed first, so the phase has to step over it and still find
    // the one behind it.
    const CScnFrame* objects[] = {loose.get(), placed};
    const CScnFrame* lights[] = {light};
    TRenderData data;
    data.Objects = dtl::TStrideConstIterator<const CScnFrame*>(objects, 2);
    data.Lights = dtl::TStrideConstIterator<const CScnFrame*>(lights, 1);
    CLightPhase phase;
    CLightPhase::CResult result;
    phase.Execute(data, result);
    ASSERT_EQ(result.GetCount(), 1u);
    EXPECT_EQ(result.Begin()->mObjects.size(), 1u);
    const CLightPhase::CGroup* first = result.Begin();
    // The second run fills the same result again. The count must stay at 1, which shows that
    // groups are replaced and not added to those of the run before.
    phase.Execute(data, result);
    EXPECT_EQ(result.Begin(), first) << "the same storage, frame after frame";
    EXPECT_EQ(result.GetCount(), 1u);
}

// ---- Ordering keys ----

TEST(SortKeys, DepthKeysOrderByLayerThenFarthestFirstAndNeverSpill)
{
    const unsigned layer0 = 0, layer3 = 3u << kFrameLayerShift, layer15 = 15u << kFrameLayerShift;
    // Farther objects get smaller keys within a layer.
    EXPECT_LT(TTranspBatcher::Key(layer0, 22.f), TTranspBatcher::Key(layer0, 12.f));
    // Distance counts in steps of 1/4096 unit, taken from the largest key of the layer: 12 units
    // are 49152 steps, or 0xC000, which leaves 0x0FFF3FFF.
    EXPECT_EQ(TTranspBatcher::Key(layer0, 12.f), 0x0FFFFFFFu - 12u * 4096u);
    // Every layer 3 key lies above every layer 0 key.
    EXPECT_GT(TTranspBatcher::Key(layer3, 60000.f), TTranspBatcher::Key(layer0, 0.f));
    // Distances that do not fit below the layer bits. 65536 units times 4096 is 0x10000000, one
    // more than the 0x0FFFFFFF there is to subtract from, so without a clamp the key would borrow
    // from the layer. The last two are not usable distances at all.
    const struct {
        const char* name;
        unsigned flags;
        float distance;
    } far[] = {
        {"65536 units", layer0, 65536.f},
        {"a million units", layer3, 1e6f},
        {"infinity", layer15, std::numeric_limits<float>::infinity()},
        {"not a number", layer3, std::numeric_limits<float>::quiet_NaN()},
        {"behind the eye", layer15, -5.f},
    };
    for (const auto& c : far) {
        // The extra flag bits lie outside the layer mask; they must not find their way into the
        // key's layer either.
        const unsigned key = TTranspBatcher::Key(c.flags | 0x109u, c.distance);
        EXPECT_EQ(key & kFrameLayerMask, c.flags & kFrameLayerMask) << c.name << ": the layer bits stay the layer's";
    }
    EXPECT_EQ(TTranspBatcher::Key(layer0, 1e9f), TTranspBatcher::Key(layer0, 65536.f)) << "clamped to the farthest";

    CScnObj obj;
    const TLayerSorter layers;
    obj.SetFlags(layer15 | 1u);
    // Taken before the flags change, since BuildID goes by the flags the object has at the time of
    // the call.
    const unsigned top = layers.BuildID(&obj);
    obj.SetFlags(layer0 | 1u);
    EXPECT_EQ(layers.BuildID(&obj), 0xFFFFFFFFu);
    // The layer is subtracted from the largest value: 0xFFFFFFFF - 15 is 0xFFFFFFF0. Layer 0 keeps
    // the full 0xFFFFFFFF and so comes last.
    EXPECT_EQ(top, 0xFFFFFFF0u);
    EXPECT_LT(top, layers.BuildID(&obj)) << "layer 15 draws before layer 0";
}

// The sorted phase orders each pass's objects as they were made: its
// counting sort over serials gives what a heap sort of the objects by
// serial gives, for lists short and long, in order or not, with repeats,
// and serials spread over more than one byte.
using MadeFirst = PhaseTest;

TEST_F(MadeFirst, TheCountingSortGivesTheHeapSortsOrder)
{
    std::vector<CScnObj*> made;
    // 700 objects have more serials between them than one byte can tell apart, so a sort that
    // looks at a single byte would fail here.
    for (unsigned i = 0; i < 700; ++i) made.push_back(Object(V3{0, 0, 0}));
    unsigned seed = 5;
    auto pick = [&seed](unsigned n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 16) % n;
    };
    // Both buffers are shared by all rounds on purpose: the sort has to cope with what a longer
    // list left behind, such as an empty list right after one of 1500.
    dtl::svector<std::uint64_t> keys;
    dtl::svector<const CScnObj*> scratch;
    // 0 and 1 are the lists with nothing to sort. 1500 is more than the 700 objects made, so that
    // list is bound to hold repeats.
    const unsigned sizes[] = {0, 1, 2, 3, 17, 200, 699, 1500};
    for (int round = 0; round < 48; ++round) {
        SCOPED_TRACE(round);
        std::vector<const CScnObj*> list;
        const unsigned n = sizes[round % 8];
        // Some lists take their objects from a narrow run of serials (one
        // byte varies), some from all of them.
        const unsigned span = pick(2) ? 200u : static_cast<unsigned>(made.size());
        for (unsigned i = 0; i < n; ++i) list.push_back(made[pick(span)]);
        if (pick(4) == 0 && n > 1) list[n - 1] = list[0]; // a repeat
        // Copied before either sort runs, so both start from the same order. Repeats are the same
        // pointer, which makes the sorted list the only right answer, whichever sort produced it.
        std::vector<const CScnObj*> want = list;
        dtl::__heapsort(want.data(), static_cast<std::uint32_t>(want.size()),
                        [](const CScnObj* a, const CScnObj* b) { return a->GetSerial() < b->GetSerial(); });
        CSimpleRenderPhase::SortMadeFirst(list.data(), static_cast<std::uint32_t>(list.size()), keys, scratch);
        EXPECT_EQ(want, list);
    }
}

// The same sort over items whose serials the test chooses: serials that
// differ in their high bytes, serials near the top of the range and near
// zero (where a counter would wrap), and serials shared by distinct items,
// which the engine never makes but which must still come out in the heap
// sort's order.
struct TSerialItem {
    std::uint32_t mSerial;
};

TEST(SerialSort, GivesTheHeapSortsOrderOverTheWholeSerialRange)
{
    unsigned seed = 9;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    auto pick = [&next](unsigned n) { return (next() >> 16) % n; };
    // All items are added before the rounds begin. The lists below point into this vector, so it
    // must not grow once they are in use.
    std::vector<TSerialItem> items;
    for (std::uint32_t s : {0u, 1u, 2u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFF00u, 0x00FFFFFFu, 0x01000000u, 0x0000FFFFu,
                            0x00010000u, 0x80000000u, 0x7FFFFFFFu})
        items.push_back({s});
    for (int i = 0; i < 60; ++i) items.push_back({next()}); // every byte varies
    // Runs where only byte 2, or only byte 3, varies.
    const std::size_t byte2 = items.size();
    // The mask leaves only bits 16 to 23 to chance. The other bytes are the same throughout the
    // run, so the order rests on byte 2 alone.
    for (int i = 0; i < 40; ++i) items.push_back({(next() & 0x00FF0000u) | 0xABCDu});
    const std::size_t byte3 = items.size();
    for (int i = 0; i < 40; ++i) items.push_back({(next() & 0xFF000000u) | 0x123456u});
    // Marks where the items with borrowed serials start: indices below it are the first part, and
    // the eight from it on are copies of serials found there.
    const std::size_t distinct = items.size();
    // Distinct items sharing a serial with another item.
    for (int i = 0; i < 8; ++i) items.push_back({items[pick(static_cast<unsigned>(distinct))].mSerial});
    auto serialOf = [](const TSerialItem* t) { return t->mSerial; };
    dtl::svector<std::uint64_t> keys;
    dtl::svector<const TSerialItem*> scratch;
    const unsigned sizes[] = {2, 3, 9, 40, 150, 400};
    // List sizes and kinds move in step, as 6 is a multiple of 3: lists with shared serials have 2
    // or 40 entries, single-byte runs 3 or 150, and the rest 9 or 400. Changing the number of
    // sizes changes this pairing.
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const unsigned n = sizes[round % 6];
        // Every third list holds items that share a serial; every third
        // holds one run where a single high byte varies; the rest draw from
        // all distinct items. Any list may name one item twice.
        const bool shared = round % 3 == 0;
        std::size_t lo = 0, count = shared ? items.size() : distinct;
        if (round % 3 == 1) {
            lo = round % 2 ? byte2 : byte3;
            count = 40;
        }
        std::vector<const TSerialItem*> list;
        for (unsigned i = 0; i < n; ++i) list.push_back(&items[lo + pick(static_cast<unsigned>(count))]);
        // Random picks might miss the eight sharing items, so one is put in at a random place.
        if (shared) list[pick(n)] = &items[distinct + pick(8)];
        std::vector<const TSerialItem*> want = list;
        // Distinct items with equal serials have no natural order, so here the heap sort's own
        // result is the measure. It depends on the starting order, which is why want has to be an
        // exact copy of the list.
        dtl::__heapsort(want.data(), static_cast<std::uint32_t>(want.size()),
                        [](const TSerialItem* a, const TSerialItem* b) { return a->mSerial < b->mSerial; });
        qor::gfx::SortBySerial(list.data(), static_cast<std::uint32_t>(list.size()), keys, scratch, serialOf);
        EXPECT_EQ(want, list);
    }
}

// ---- Occlusion ----

// The wall: outline x 0..4, y 10..12, height 3, seen from (2, 0, 1.5).
const V3 kWall[] = {{0, 10, 0}, {4, 10, 0}, {4, 12, 0}, {0, 12, 0}};
// Straight in front of the wall's middle, 10 units from its near face. Twice as far out, at y 20,
// the wall hides x from -2 to 6 and z from -1.5 to 4.5, which decides where the objects below are
// placed.
const V3 kEye{2, 0, 1.5f};

using Occlusion = PhaseTest;

TEST_F(Occlusion, ObjectsBehindAnOccluderAreDroppedWhileOcclusionIsOn)
{
    auto* wall = vyn::mem::New<CScnOccluder>();
    ASSERT_TRUE(wall->SetUp(kWall, 4, 3.f));
    // The wall is kept alive here but gets no spatial node: its shape comes from SetUp and not
    // from a box.
    mFrames.emplace_back(wall);
    CScnObj* behind = Object({2, 20, 1.5f});
    CScnObj* front = Object({2, 5, 1.5f});
    CScnObj* beside = Object({30, 20, 1.5f});
    CScnObj* notCullable = Object({2, 21, 1.5f});
    // Replaces the flags by these two alone. The object stands just behind the hidden one and
    // would be dropped too if it were tested.
    notCullable->SetFlags(kFrameVisible | kFrameEnabled);
    CScnLight* light = Light(eLightType_Point, {2, 20, 1.5f}, 0, 5);
    const dtl::vector<const CScnFrame*> frames = [&] {
        dtl::vector<const CScnFrame*> v;
        for (const CScnFrame* f : {static_cast<const CScnFrame*>(wall), static_cast<const CScnFrame*>(behind),
                                   static_cast<const CScnFrame*>(front), static_cast<const CScnFrame*>(beside),
                                   static_cast<const CScnFrame*>(notCullable), static_cast<const CScnFrame*>(light)})
            (void)v.push_back(f);
        return v;
    }();

    COcclusionPhase phase;
    // This counter is compared by its growth, since earlier runs may have left a value in it. The
    // counters read against fixed numbers below describe the last run.
    const int used = rstat::Get<int>(rstat::kCounters, "UsedOccluders", 0);
    phase.Execute(kEye, frames);
    auto list = [](const dtl::vector<const CScnFrame*>& v) {
        return std::vector<const CScnFrame*>(v.begin(), v.end());
    };
    EXPECT_EQ(list(phase.GetObjects()), (std::vector<const CScnFrame*>{front, beside, notCullable}));
    EXPECT_EQ(list(phase.GetLights()), std::vector<const CScnFrame*>{light}) << "lights are never tested";
    // The name is a lookup key and has to match the phase's spelling letter by letter. The default
    // of -1 makes a missing counter fail instead of passing for a real count.
    EXPECT_EQ(rstat::Get<int>(rstat::kCounters, "NumOcluddlers", -1), 1);
    EXPECT_EQ(rstat::Get<int>(rstat::kCounters, "UsedOccluders", 0), used + 1);
    // Of the four objects, three are tested and one of those is hidden; the one with culling off
    // counts in the total but not as a test. The wall and the light are in neither number.
    EXPECT_EQ(rstat::Get<int>(rstat::kCounters, "AABB_OccTest", -1), 3);
    EXPECT_EQ(rstat::Get<int>(rstat::kCounters, "Total_Objects", -1), 4);
    EXPECT_EQ(rstat::Get<int>(rstat::kCounters, "Total_Occluded", -1), 1);

    // The same phase object is used on purpose: the hint must take effect at the next Execute,
    // without a new phase.
    rstat::Set<bool>(rstat::kHints, "EnableOcclusion", false);
    phase.Execute(kEye, frames);
    EXPECT_EQ(list(phase.GetObjects()), (std::vector<const CScnFrame*>{behind, front, beside, notCullable}));
    EXPECT_EQ(rstat::Get<int>(rstat::kCounters, "UsedOccluders", 0), used + 1) << "no occluder used";

    rstat::Set<bool>(rstat::kHints, "EnableOcclusion", true);
    phase.Execute(kEye, frames);
    EXPECT_EQ(phase.GetObjects().size(), 3u) << "and on again";
}

TEST_F(Occlusion, HiddenOccludersAreDroppedAndContributionCullsSmallFarObjects)
{
    // A second, smaller wall right behind the first is hidden by it.
    const V3 small[] = {{1, 14, 0}, {3, 14, 0}, {3, 15, 0}, {1, 15, 0}};
    // At y 14 the first wall already hides x from -0.8 to 4.8 and z up to 3.6. The second spans
    // only x 1 to 3 and is 1 high, so it lies fully inside that.
    auto* wall = vyn::mem::New<CScnOccluder>();
    auto* hidden = vyn::mem::New<CScnOccluder>();
    ASSERT_TRUE(wall->SetUp(kWall, 4, 3.f));
    ASSERT_TRUE(hidden->SetUp(small, 4, 1.f));
    // The hidden one is listed first, so keeping whichever occluder comes first would give the
    // wrong answer.
    mFrames.emplace_back(hidden);
    mFrames.emplace_back(wall);
    dtl::vector<const CScnFrame*> frames;
    (void)frames.push_back(hidden);
    (void)frames.push_back(wall);
    COcclusionPhase phase;
    const int nulls = rstat::Get<int>(rstat::kCounters, "NullOccluders", 0);
    phase.Execute(kEye, frames);
    ASSERT_EQ(phase.GetOccluders().size(), 1u);
    EXPECT_EQ(phase.GetOccluders()[0], wall);
    EXPECT_EQ(rstat::Get<int>(rstat::kCounters, "NullOccluders", 0), nulls + 1);

    // Contribution: half diagonal 1 (half size 1/sqrt(3)), F 0.035, D 25.
    rstat::Set<bool>(rstat::kHints, "EnableContribution", true);
    // A cube's half diagonal is its half size times the square root of 3, so this h makes it
    // exactly 1 and the size at a distance d is simply 1 / d: 0.0333 at 30, below 0.035, and 0.04
    // at 25.
    const float h = 1.f / std::sqrt(3.f);
    CScnObj* far = Object({-30, 0, 0}, h);
    CScnObj* near = Object({-25, 0, 0}, h);
    dtl::vector<const CScnFrame*> objects;
    (void)objects.push_back(far);
    (void)objects.push_back(near);
    // This list has no occluder in it, so whatever is missing afterwards was dropped for its
    // contribution alone.
    phase.Execute(V3{0, 0, 0}, objects);
    ASSERT_EQ(phase.GetObjects().size(), 1u);
    EXPECT_EQ(phase.GetObjects()[0], near) << "at 30 units the size 0.0333 is dropped; at 25 it always stays";
    far->SetContributionScale(2.f);
    phase.Execute(V3{0, 0, 0}, objects);
    EXPECT_EQ(phase.GetObjects().size(), 2u) << "a larger contribution scale keeps it";
}

} // namespace render_phases_test
} // namespace

namespace {
namespace render_phases_test {

using RenderStats = qortest::CVynTest;

TEST_F(RenderStats, AKeptStatisticFollowsARestartedRuntime)
{
    // Lives through the restart below, while the table of statistics it refers to does not.
    const rstat::TStat<int> probe(rstat::kCounters, "Probe");
    probe.Set(5);
    EXPECT_EQ(probe.Get(-1), 5);
    vyn::End();
    ASSERT_TRUE(vyn::Init(nullptr));
    // Other statistics first: the id kept from before would now name one of them.
    rstat::Set<float>("Other", "First", 2.5f);
    rstat::Set<int>(rstat::kCounters, "Filler", 7);
    // The answer is 0 and not the default of -1: the probe has found or made its statistic in the
    // new runtime, where it starts from zero. The 5 from before is gone.
    EXPECT_EQ(probe.Get(-1), 0) << "a fresh statistic";
    probe.Set(3);
    // Read by name, so the value must have reached the statistic the name stands for. The check on
    // Filler then shows that the write did not land on a neighbour.
    EXPECT_EQ(rstat::Get<int>(rstat::kCounters, "Probe", -1), 3);
    EXPECT_EQ(rstat::Get<int>(rstat::kCounters, "Filler", -1), 7);
}

} // namespace render_phases_test
} // namespace
