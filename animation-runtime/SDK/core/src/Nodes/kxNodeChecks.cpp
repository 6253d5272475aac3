// The one check a definition passes when it is located: every function it
// names is built (not a placeholder), and every definition attribute the
// named node functions read is there with the right type. The node functions
// can then read their definition data without a presence test.
#include "kxAttribDataArrays.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataPhysics.h"
#include "kxAttribDataValues.h"
#include "kxIKChains.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "../kxNodeFnSlots.h"
#include "kxNodeClosestAnim.h"
#include "kxNodeIK.h"
#include "kxNodeQueuing.h"
#include "kxNodePhysics.h"
#include "kxNodeRegistration.h"
#include "kxNodeTransit.h"
#include "kxNodes.h"
#include "kxRig.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace KX {

namespace {

using nodeq::kAnySet;
using nodeq::kNoNode;

// What the checks below ask of a node's named functions, one bit per list
// of functions a check looks for: a node's bits are the union of its
// functions' bits, so each question is one test instead of a walk over the
// list.
enum QueuingRole : uint32_t {
    // The enumerators are bit positions and not masks: kBlend2 is 6, so its bit in a node's roles
    // is 1 << 6 = 64. They have to stay below 63, since the top bit is taken by kUnheld.
    kClipTime,
    kClipTrack,
    kClipDuration,
    kClipEvents,
    kClipPose,
    kClipTrajectory,
    kBlend2,
    kFeather,
    kFeatherTrajectory,
    kBlendN,
    kTimeControl,
    kFilterBones,
    // Asks for a rig in every animation set. The function that filters the trajectory has this
    // role as well as kFilterBones, so it is asked for both bone ids and rig.
    kNeedsRigForTime,
    kMirror,
    kSyncTrack,
    kSyncTime,
    kSyncDuration,
    // An extra role of the ControlParam1 functions, on top of kSyncTrack or kSyncDuration; it
    // makes the second control input compulsory.
    kSyncSecond,
    // Kept apart from kSyncSecond because this function reads the second input or not depending on
    // how many inputs the node has.
    kSyncSampledEvents,
    kTwoBoneIK,
    kHeadLook,
    kGunAimIK,
    kLockFoot,
    kClosestAnim,
    kPhysics,
    kGrouper,
    // Not a check's list: the functions the placeholder and pass-through
    // checks look for.
    kPassThrough,
    // Keep this one last: the static_assert on the unheld bit tests it on behalf of all the
    // enumerators before it.
    kQueuingPlaceholder,
};
// Numbered from 0 again, so the same bit means different things in the two sets of roles; queuing
// and immediate roles must not be mixed in one word. The last enumerator is again the one the
// static_assert tests.
enum ImmediateRole : uint32_t {
    kOpFloat,
    kOp2Float,
    kOpConst,
    kOpNoiseGen,
    kOpSmoothFloat,
    kOpRayCastFloat,
    kOpRayCastVector,
    kOpVector3ToFloat,
    kImmediatePlaceholder,
};

// One row gives a function one role. A function with several roles has several rows, whose bits
// are merged when the index is built.
template <typename Fn> struct RoleOf {
    Fn fn;
    uint32_t role;
};

// This table decides which definition data a node is asked for. A queuing function without a row
// has no role and triggers none of the checks that go by role, so a new function that reads
// definition attributes without testing them needs its row here. Some functions appear twice on
// purpose, such as the ControlParam1 track function under kSyncTrack and kSyncSecond.
const RoleOf<TaskQueuingFn> kQueuingRoles[] = {
    {nodeAnimSyncEventsQueueTimePos, kClipTime},
    {nodeAnimSyncEventsQueueSyncEventTrack, kClipTrack},
    {nodeAnimSyncEventsQueueDurationEventsTrackSet, kClipDuration},
    {nodeAnimSyncEventsQueueSampledEventsBuffer, kClipEvents},
    {nodeAnimSyncEventsQueueSampleTransformsFromAnimSource, kClipPose},
    {nodeAnimSyncEventsQueueTrajectoryDeltaTransform, kClipTrajectory},

    {nodeBlend2QueueBlend2TransformBuffsAddAttAddPos, kBlend2},
    {nodeBlend2QueueBlend2TransformBuffsAddAttInterpPos, kBlend2},
    {nodeBlend2QueueBlend2TransformBuffsInterpAttAddPos, kBlend2},
    {nodeBlend2QueueBlend2TransformBuffsInterpAttInterpPos, kBlend2},
    {nodeBlend2QueueSampledEventsBuffers, kBlend2},
    {nodeBlend2QueueTrajectoryDeltaTransformAddAttAddPos, kBlend2},
    {nodeBlend2QueueTrajectoryDeltaTransformAddAttInterpPos, kBlend2},
    {nodeBlend2QueueTrajectoryDeltaTransformAddAttSlerpPos, kBlend2},
    {nodeBlend2QueueTrajectoryDeltaTransformInterpAttAddPos, kBlend2},
    {nodeBlend2QueueTrajectoryDeltaTransformInterpAttInterpPos, kBlend2},
    {nodeBlend2QueueTrajectoryDeltaTransformInterpAttSlerpPos, kBlend2},
    {nodeBlend2OptQueueBlend2TransformBuffsAddAttAddPos, kBlend2},
    {nodeBlend2OptQueueBlend2TransformBuffsAddAttInterpPos, kBlend2},
    {nodeBlend2OptQueueBlend2TransformBuffsInterpAttAddPos, kBlend2},
    {nodeBlend2OptQueueBlend2TransformBuffsInterpAttInterpPos, kBlend2},

    {nodeFeatherBlend2QueueFeatherBlend2TransformBuffsAddAttAddPos, kFeather},
    {nodeFeatherBlend2QueueFeatherBlend2TransformBuffsAddAttInterpPos, kFeather},
    {nodeFeatherBlend2QueueFeatherBlend2TransformBuffsInterpAttAddPos, kFeather},
    {nodeFeatherBlend2QueueFeatherBlend2TransformBuffsInterpAttInterpPos, kFeather},
    {nodeFeatherBlend2QueueTrajectoryDeltaTransformAddAttAddPos, kFeatherTrajectory},
    {nodeFeatherBlend2QueueTrajectoryDeltaTransformAddAttInterpPos, kFeatherTrajectory},
    {nodeFeatherBlend2QueueTrajectoryDeltaTransformAddAttSlerpPos, kFeatherTrajectory},
    {nodeFeatherBlend2QueueTrajectoryDeltaTransformInterpAttAddPos, kFeatherTrajectory},
    {nodeFeatherBlend2QueueTrajectoryDeltaTransformInterpAttInterpPos, kFeatherTrajectory},
    {nodeFeatherBlend2QueueTrajectoryDeltaTransformInterpAttSlerpPos, kFeatherTrajectory},

    {nodeBlendNSyncEventsQueueBlend2TransformBuffsInterpAttInterpPos, kBlendN},
    {nodeBlendNSyncEventsQueueSampledEventsBuffers, kBlendN},
    {nodeBlendNSyncEventsQueueTrajectoryDeltaTransformInterpAttInterpPos, kBlendN},
    {nodeBlendNSyncEventsQueueTrajectoryDeltaTransformInterpAttSlerpPos, kBlendN},
    {nodeBlendNQueueBlend2TransformBuffsInterpAttInterpPos, kBlendN},
    {nodeBlendNQueueSampledEventsBuffers, kBlendN},
    {nodeBlendNQueueTrajectoryDeltaTransformInterpAttInterpPos, kBlendN},
    {nodeBlendNQueueTrajectoryDeltaTransformInterpAttSlerpPos, kBlendN},

    {nodePlaySpeedModifierQueueUpdateTime, kTimeControl},
    {nodePlaySpeedModifierQueueEventTrack, kTimeControl},
    {nodeSingleFrameQueueUpdateTimePos, kTimeControl},
    {nodeFilterTransformsQueueFilterTransforms, kFilterBones},
    {nodeFilterTransformsQueueFilterTrajectoryDeltaTransform, kFilterBones},
    {nodeFilterTransformsQueueFilterTrajectoryDeltaTransform, kNeedsRigForTime},
    {nodeApplyBindPoseQueueApplyBindPoseTransforms, kNeedsRigForTime},

    {nodeMirrorQueueTransformBuff, kMirror},
    {nodeMirrorQueueTrajectoryDeltaTransform, kMirror},
    {nodeMirrorQueueSampledEventsBuffer, kMirror},
    {nodeMirrorQueueDurationEventsBuffer, kMirror},
    {nodeMirrorQueueSyncEventsBuffer, kMirror},
    {nodeMirrorQueueApplySyncOffset, kMirror},

    {nodeBlend2SyncEventsQueueSyncEventTrackControlParam0, kSyncTrack},
    {nodeBlend2SyncEventsQueueSyncEventTrackControlParam1, kSyncTrack},
    {nodeBlendNSyncEventsQueueSyncEventTrack, kSyncTrack},
    {nodeBlend2SyncEventsQueueTimePos, kSyncTime},
    {nodeBlend2SyncEventsQueueBlend2DurationEventTrackSetsControlParam0, kSyncDuration},
    {nodeBlend2SyncEventsQueueBlend2DurationEventTrackSetsControlParam1, kSyncDuration},
    {nodeBlendNSyncEventsQueueBlend2DurationEventTrackSets, kSyncDuration},
    {nodeBlend2SyncEventsQueueSyncEventTrackControlParam1, kSyncSecond},
    {nodeBlend2SyncEventsQueueBlend2DurationEventTrackSetsControlParam1, kSyncSecond},
    {nodeBlend2SyncEventsQueueSampledEventsBuffers, kSyncSampledEvents},

    {nodeTwoBoneIKQueueTwoBoneIKTransformBuffs, kTwoBoneIK},
    {nodeHeadLookQueueHeadLookTransformBuffs, kHeadLook},
    {nodeGunAimIKQueueGunAimIKTransformBuffs, kGunAimIK},
    {nodeLockFootQueueLockFootTransformBuffs, kLockFoot},

    {nodeClosestAnimQueueTransforms, kClosestAnim},
    {nodeClosestAnimQueueTrajectoryDeltaTransform, kClosestAnim},

    {nodePhysicsQueueUpdateTrajectory, kPhysics},
    {nodePhysicsQueueUpdateAnimatedTrajectory, kPhysics},
    {nodePhysicsQueueUpdatePhysicalTrajectoryPostPhysics, kPhysics},
    {nodePhysicsQueueUpdateTransformsPrePhysics, kPhysics},
    {nodePhysicsQueueUpdateTransformsPostPhysics, kPhysics},

    {nodePhysicsGrouperQueueUpdateTransforms, kGrouper},
    {nodePhysicsGrouperQueueUpdateTrajectory, kGrouper},
    {nodePhysicsGrouperQueueGetOutputMask, kGrouper},
    {nodePhysicsGrouperQueueUpdateTransformsPrePhysics, kGrouper},
};

// The same for the functions that compute control values at once; operators() goes by these roles.
const RoleOf<ImmediateTaskFn> kImmediateRoles[] = {
    {nodeOperatorFloatImmediateUpdateFloat, kOpFloat},
    {nodeOperator2FloatImmediateUpdateFloat, kOp2Float},
    {nodeOperatorConstImmediateUpdateFloat, kOpConst},
    {nodeOperatorNoiseGenImmediateUpdateFloat, kOpNoiseGen},
    {nodeOperatorSmoothFloatImmediateUpdateFloat, kOpSmoothFloat},
    {nodeOperatorRayCastImmediateUpdateFloat, kOpRayCastFloat},
    {nodeOperatorRayCastImmediateUpdateVector, kOpRayCastVector},
    {nodeOperatorVector3ToFloatImmediateUpdateFloat, kOpVector3ToFloat},
};

// The role bits of each function of a table, found by the function's
// address (open addressing, at most half full); a function of no list has
// none.
template <typename Fn> class RoleIndex {
public:
    // kExtra: room for the roles added after the table's.
    template <size_t N, size_t kExtra> RoleIndex(const RoleOf<Fn> (&table)[N], std::integral_constant<size_t, kExtra>)
    {
        // This counts rows, not distinct functions, so the real load can be lower. With 256 slots
        // there is room for 128 rows, extras included. The free slots matter for more than speed:
        // a free slot is what ends the search for a function that is not in the index.
        static_assert(2 * (N + kExtra) <= kSlots, "the index stays at most half full");
        for (const RoleOf<Fn>& r : table)
            add(r.fn, r.role);
    }
    // Adds a role to a function, merging it with those the function already has. The function must
    // not be null, because key 0 marks a free slot.
    void add(Fn fn, uint32_t role)
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(fn);
        uint32_t slot = slotOf(key);
        // Steps to the next slot until the key or a free one is found; the mask wraps slot 255
        // round to 0, which works because kSlots is a power of two.
        while (m_keys[slot] != 0 && m_keys[slot] != key)
            slot = (slot + 1) & (kSlots - 1);
        m_keys[slot] = key;
        // The one is widened before the shift, as roles can go beyond bit 31.
        m_roles[slot] |= uint64_t(1) << role;
    }
    // Follows the same path as add(). Nothing is ever removed, so reaching a free slot proves that
    // the function is not in the index.
    uint64_t rolesOf(Fn fn) const
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(fn);
        for (uint32_t slot = slotOf(key); m_keys[slot] != 0; slot = (slot + 1) & (kSlots - 1))
            if (m_keys[slot] == key)
                return m_roles[slot];
        // Zero means known to be without a role, which is different from kUnheld for an id that
        // names no function.
        return 0;
    }

private:
    // Tied to the shift in slotOf(): the top 64 - 56 = 8 bits of the product give a slot from 0 to
    // 255. Changing the size means changing the shift too.
    static constexpr uint32_t kSlots = 256;
    static uint32_t slotOf(uintptr_t key) { return uint32_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 56); }
    // Must start as zero, since a zero key is how both searches recognise a free slot.
    uintptr_t m_keys[kSlots] = {};
    uint64_t m_roles[kSlots] = {};
};

// Holds both indexes together with the placeholder functions, so that a function can be recognised
// as a placeholder by the same lookup as any other role.
struct RoleIndexes {
    RoleIndexes()
    {
        // The constructor's body runs once all members are initialised, so placeholders is filled
        // in although it is declared last.
        queuing.add(queuePassThroughChild0, kPassThrough);
        queuing.add(queuePassThroughChild1, kPassThrough);
        queuing.add(placeholders.queuing, kQueuingPlaceholder);
        immediate.add(placeholders.immediate, kImmediatePlaceholder);
    }
    // The 3 stands for the three functions the constructor adds. Another add() there needs a
    // higher number here, or the half-full limit is tested against too small a count.
    RoleIndex<TaskQueuingFn> queuing{kQueuingRoles, std::integral_constant<size_t, 3>{}};
    RoleIndex<ImmediateTaskFn> immediate{kImmediateRoles, std::integral_constant<size_t, 1>{}};
    NodeLibraryPlaceholders placeholders = getNodeLibraryPlaceholders();
};

// Function addresses do not change while the process runs: built once.
const RoleIndexes& roleIndexes()
{
    // A local static is initialised once even when several threads get here together, and it is
    // const afterwards, so readers need no lock.
    static const RoleIndexes indexes;
    return indexes;
}

// Set in a function id's roles when the id names no function.
constexpr uint64_t kUnheld = uint64_t(1) << 63;
// Testing the last enumerator of each list covers the ones before it, as their values count up
// from 0.
static_assert(kQueuingPlaceholder < 63 && kImmediatePlaceholder < 63, "the unheld bit is no role");

// The roles of each id of the two registries as they stand, indexed by id
// - 1: a node's slots name ids, and each id is looked up in the role
// indexes once per registry state instead of once per slot naming it. Per
// thread, as definitions may be located on several at once.
struct RolesById {
    uint64_t generation = 0;
    std::vector<uint64_t> queuing;
    std::vector<uint64_t> immediate;
};

template <typename Fn>
void fillRoles(std::vector<uint64_t>& out, const Manager::FnTable<Fn>& table, const RoleIndex<Fn>& index)
{
    out.resize(table.count);
    // Entry i belongs to id i + 1. An empty place in the table becomes kUnheld, while a function
    // without a role becomes 0, so the two cases stay apart.
    for (uint32_t i = 0; i < table.count; ++i)
        out[i] = table.fns[i] ? index.rolesOf(table.fns[i]) : kUnheld;
}

// Returns this thread's list, refilled when the registries have changed. The reference leads to
// thread-local storage: it must not be handed to another thread, and a later call on the same
// thread may refill what it refers to.
const RolesById& rolesById(const Manager::FnTable<TaskQueuingFn>& queuing,
                           const Manager::FnTable<ImmediateTaskFn>& immediate)
{
    thread_local RolesById roles;
    const uint64_t generation = Manager::getFnRegistriesGeneration();
    // The sizes are compared as well as the generation because a thread's list starts empty with
    // generation 0; without them it could pass for current if the registries also stood at 0.
    if (roles.generation != generation || roles.queuing.size() != queuing.count ||
        roles.immediate.size() != immediate.count) {
        fillRoles(roles.queuing, queuing, roleIndexes().queuing);
        fillRoles(roles.immediate, immediate, roleIndexes().immediate);
        roles.generation = generation;
    }
    return roles;
}

// What one check of a definition resolves once for all its nodes.
struct Resolved {
    // References, not copies: roles leads to the process-wide indexes and byId to the calling
    // thread's list, so an instance is for use within one check on one thread.
    const RoleIndexes& roles;
    Manager::FnTable<TaskQueuingFn> queuing;
    Manager::FnTable<ImmediateTaskFn> immediate;
    const RolesById& byId;
    Manager::NodeFnTables nodeFns;

    // The roles of an id, kUnheld for one no registry holds.
    static uint64_t rolesOf(const std::vector<uint64_t>& byId, uint32_t id)
    {
        // Ids start at 1. For id 0 the unsigned subtraction wraps to 4294967295, which fails the
        // size test like any id past the end, so one comparison covers both.
        return id - 1u < byId.size() ? byId[id - 1u] : kUnheld;
    }
};

// Checks one node. The constructor collects the roles of the functions the node names, and each
// check then returns true at once if the node has none of the functions it is about. A check that
// fails writes the reason to the caller's buffer through refuse() and returns false, so the first
// failure should end the run or a later one would overwrite its reason.
class NodeCheck {
public:
    NodeCheck(const NetworkDef& def, const NodeDef& node, const Resolved& resolved, char* why, size_t capacity)
        : m_def(def), m_node(node), m_resolved(resolved), m_placeholders(resolved.roles.placeholders), m_why(why),
          m_capacity(capacity), m_connections(resolved.nodeFns.updateConnections.fn(node.m_updateConnectionsFnId))
    {
        // The checks below ask dozens of times which functions the node
        // names; a node names a handful, so the one walk over its semantics
        // is here: the roles of the functions its ids resolve to, among
        // them whether any is a placeholder or a pass-through (the checks
        // that look for those walk the slots again only then).
        // Locate left the ids to this walk: the first one no registry holds
        // is kept for the refusal (the network node's queuing ids are
        // replaced by its fixed functions).
        const bool networkNode = node.getNodeID() == 0;
        // One pass sees both ids of each slot, the queuing and the immediate one; an id of 0 names
        // nothing and is skipped.
        forEachNamedFnSlot(node, [&](uint32_t s, uint32_t queuingId, uint32_t immediateId) {
            if (queuingId) {
                const uint64_t roles = Resolved::rolesOf(resolved.byId.queuing, queuingId);
                // The roles are merged when the id is held and not otherwise, so the kUnheld bit
                // does not get into the node's own roles.
                if (!(roles & kUnheld))
                    m_queuingRoles |= roles;
                else if (!networkNode && !m_unheld) {
                    m_unheld = "names a queuing function id no registry holds for ";
                    m_unheldSemantic = uint16_t(s);
                }
            }
            if (immediateId) {
                const uint64_t roles = Resolved::rolesOf(resolved.byId.immediate, immediateId);
                if (!(roles & kUnheld))
                    m_immediateRoles |= roles;
                else if (!m_unheld) {
                    // Node 0 is not let off here as it is for queuing ids. The first bad id of
                    // either kind is the one kept.
                    m_unheld = "names an immediate function id no registry holds for ";
                    m_unheldSemantic = uint16_t(s);
                }
            }
            // The walk goes on even after a bad id, so that the roles are complete.
            return true;
        });
    }

    // Lets the state machine check in checkNodeDefinitions() use the function found here instead
    // of looking it up again.
    UpdateNodeConnectionsFn connections() const { return m_connections; }

    // Every id the node names is held by its registry: its slots' ids, seen
    // in the walk above, and its five node functions' ids, which locate
    // leaves to this check as well.
    bool fnsHeld()
    {
        // The constructor cannot return a refusal, so what it found is reported here.
        if (m_unheld)
            return refuse(m_unheld, getAttribSemanticName(m_unheldSemantic));
        const NodeDef& n = m_node;
        const Manager::NodeFnTables& t = m_resolved.nodeFns;
        const char* unheld = nullptr;
        // An id of 0 means that the node names no such function, which is allowed; an id other
        // than 0 has to resolve. The chain stops at the first that does not, and that one is
        // reported.
        if (n.m_initNodeInstanceFnId != 0 && !t.initInstance.fn(n.m_initNodeInstanceFnId))
            unheld = "init instance";
        else if (n.m_staticMemReqsFnId != 0 && !t.staticMemReqs.fn(n.m_staticMemReqsFnId))
            unheld = "static memory requirements";
        else if (n.m_deleteNodeInstanceFnId != 0 && !t.deleteInstance.fn(n.m_deleteNodeInstanceFnId))
            unheld = "delete instance";
        else if (n.m_updateConnectionsFnId != 0 && !m_connections)
            unheld = "update connections";
        else if (n.m_hasQueuingFnId != 0 && !t.hasQueuing.fn(n.m_hasQueuingFnId))
            unheld = "has queuing function";
        // With nothing found the result is true; otherwise it is the false that refuse() returns.
        return !unheld || refuse("names a node function id no registry holds: ", unheld);
    }

    // Writes the reason and returns false, so that a check can end with it in one statement. The
    // detail follows directly on the text, so texts that take one end in a space, and a check
    // without a detail passes an empty string, as null is not allowed for %s.
    bool refuse(const char* what, const char* detail)
    {
        const uint16_t id = m_node.getNodeID();
        // A reason longer than the buffer is cut off at its capacity and still terminated.
        std::snprintf(m_why, m_capacity, "node %u (%s): %s%s", unsigned(id), m_def.getNodeNameFromNodeID(id), what,
                      detail);
        return false;
    }

    // The attribute of the semantic (for the set, or any set) with one of
    // the types, else the refusal.
    const AttribData* require(uint16_t semantic, uint16_t set, std::initializer_list<uint16_t> types,
                              uint16_t owner = kNoNode)
    {
        // The attribute is looked up on the node itself unless an owner is given; the rig is asked
        // for with owner 0.
        const AttribData* a = m_def.getAttribData(semantic, owner == kNoNode ? m_node.getNodeID() : owner, set);
        // A missing attribute matches none of the types and drops through to the refusal, which
        // then tells missing from wrong type by the same pointer.
        for (uint16_t t : types)
            if (a && a->m_type == t)
                return a;
        (void)refuse(a ? "definition attribute of the wrong type: " : "definition attribute missing: ",
                     getAttribSemanticName(semantic));
        // The reason is already written, so the caller just has to return false. A pointer that is
        // not null has one of the types asked for, and that is what makes the callers' downcasts
        // valid.
        return nullptr;
    }
    // The same for every animation set of the definition.
    bool requirePerSet(uint16_t semantic, std::initializer_list<uint16_t> types, uint16_t owner = kNoNode)
    {
        // The second condition gives one pass even without animation sets, and that pass asks with
        // kAnySet. With three sets the passes are 0, 1 and 2; with none there is a single one.
        for (uint32_t s = 0; s < m_def.getNumAnimSets() || s == 0; ++s)
            if (!require(semantic, m_def.getNumAnimSets() ? uint16_t(s) : kAnySet, types, owner))
                return false;
        return true;
    }

    // Shifts the role's bit down to bit 0 and tests it, so it costs the same however many
    // functions share the role.
    bool names(QueuingRole role) const { return (m_queuingRoles >> role) & 1; }
    bool namesImmediate(ImmediateRole role) const { return (m_immediateRoles >> role) & 1; }

    // Refuses a node that names a function not built yet. The role bits tell quickly whether a
    // slot holds a placeholder at all, and the slots are walked again just to find which one to
    // report.
    bool placeholders()
    {
        // Takes the final decision by id: an id of 0 and an id that is not listed as a placeholder
        // both pass, so sharing the placeholder's address is not enough to be refused.
        auto named = [&](NodeFnRegistry r, uint32_t id) {
            return !id || !isNodeLibraryFnPlaceholder(r, id) ||
                   refuse("names a function this runtime does not build yet: ", getNodeLibraryFnName(r, id));
        };
        // The network node answers its fixed functions, whatever it names.
        if (names(kQueuingPlaceholder) && m_node.getNodeID() != 0 &&
            !forEachNamedFnSlot(m_node, [&](uint32_t, uint32_t id, uint32_t) {
                // A slot without an id or with a different function passes, and named() is asked
                // about the rest.
                return !id || m_resolved.queuing.fn(id) != m_placeholders.queuing ||
                       named(NodeFnRegistry::TaskQueuing, id);
            }))
            return false;
        if (namesImmediate(kImmediatePlaceholder) && !forEachNamedFnSlot(m_node, [&](uint32_t, uint32_t, uint32_t id) {
                return !id || m_resolved.immediate.fn(id) != m_placeholders.immediate ||
                       named(NodeFnRegistry::Immediate, id);
            }))
            return false;
        // Only an id that resolves to its registry's placeholder can be one.
        const NodeLibraryPlaceholders& p = m_placeholders;
        const NodeDef& n = m_node;
        // The five node functions are not part of the slot walk, so each is compared with its
        // registry's placeholder here. The chain stops at the first refusal, which keeps that
        // reason in the buffer.
        return (n.m_deleteNodeInstanceFnId == 0 ||
                m_resolved.nodeFns.deleteInstance.fn(n.m_deleteNodeInstanceFnId) != p.deleteInstance ||
                named(NodeFnRegistry::DeleteInstance, n.m_deleteNodeInstanceFnId)) &&
               (n.m_updateConnectionsFnId == 0 || m_connections != p.updateConnections ||
                named(NodeFnRegistry::UpdateConnections, n.m_updateConnectionsFnId)) &&
               (n.m_hasQueuingFnId == 0 || m_resolved.nodeFns.hasQueuing.fn(n.m_hasQueuingFnId) != p.hasQueuing ||
                named(NodeFnRegistry::HasQueuing, n.m_hasQueuingFnId)) &&
               (n.m_staticMemReqsFnId == 0 ||
                m_resolved.nodeFns.staticMemReqs.fn(n.m_staticMemReqsFnId) != p.staticMemReqs ||
                named(NodeFnRegistry::StaticMemReqs, n.m_staticMemReqsFnId)) &&
               (n.m_initNodeInstanceFnId == 0 ||
                m_resolved.nodeFns.initInstance.fn(n.m_initNodeInstanceFnId) != p.initInstance ||
                named(NodeFnRegistry::InitInstance, n.m_initNodeInstanceFnId));
    }

    bool passThrough()
    {
        // Most of the work is saved here: the slots are walked again for nodes that do have a
        // pass-through.
        if (!names(kPassThrough))
            return true;
        return forEachNamedFnSlot(m_node, [&](uint32_t s, uint32_t id, uint32_t) {
            const TaskQueuingFn f = id ? m_resolved.queuing.fn(id) : nullptr;
            if (f != queuePassThroughChild0 && f != queuePassThroughChild1)
                return true;
            // Passing through means queuing a reference to the child's data, so the semantic must
            // have a task for that.
            if (!semanticHasReferenceTask(uint16_t(s)))
                return refuse("passes through a semantic without a reference task: ",
                              getAttribSemanticName(uint16_t(s)));
            // Passing through child 1 takes two children and child 0 takes one: a node with a
            // single child may use the first form and is refused the second.
            if (m_node.getNumChildNodes() < (f == queuePassThroughChild1 ? 2u : 1u))
                return refuse("passes through a child it does not have", "");
            return true;
        });
    }

    // Asks for each attribute if any function that needs it is named, so a clip is not held to
    // data it has no use for. A node that names just the pose function is asked for the source
    // animation, the rig map and the rig, but not for a loop flag or event tracks.
    bool clip()
    {
        const bool time = names(kClipTime);
        const bool track = names(kClipTrack);
        const bool duration = names(kClipDuration);
        const bool events = names(kClipEvents);
        const bool pose = names(kClipPose);
        const bool trajectory = names(kClipTrajectory);
        if (!(time || track || duration || events || pose || trajectory))
            return true;
        if ((time || track || duration || events) && !require(ATTRIB_SEMANTIC_LOOP, kAnySet, {ATTRIB_TYPE_BOOL}))
            return false;
        if ((time || duration || events || trajectory) &&
            !require(ATTRIB_SEMANTIC_PLAY_BACKWARDS, kAnySet, {ATTRIB_TYPE_BOOL}))
            return false;
        if ((time || track || duration || events) &&
            !requirePerSet(ATTRIB_SEMANTIC_CLIP_FRACTION, {ATTRIB_TYPE_SOURCE_ANIM_CLIP_INFO}))
            return false;
        if ((track || events) &&
            !requirePerSet(ATTRIB_SEMANTIC_SOURCE_DISCRETE_EVENT_TRACKS, {ATTRIB_TYPE_SOURCE_DISCRETE_EVENT_TRACKS}))
            return false;
        // Either integer type is accepted for the two indexes, and both are asked for in each
        // animation set.
        if (track && (!requirePerSet(ATTRIB_SEMANTIC_SYNC_EVENT_TRACK_INDEX, {ATTRIB_TYPE_UINT, ATTRIB_TYPE_INT}) ||
                      !requirePerSet(ATTRIB_SEMANTIC_START_SYNC_EVENT_INDEX, {ATTRIB_TYPE_UINT, ATTRIB_TYPE_INT})))
            return false;
        if (events &&
            !requirePerSet(ATTRIB_SEMANTIC_SOURCE_CURVE_EVENT_TRACKS, {ATTRIB_TYPE_SOURCE_CURVE_EVENT_TRACKS}))
            return false;
        if (duration &&
            !requirePerSet(ATTRIB_SEMANTIC_SOURCE_DURATION_EVENT_TRACKS, {ATTRIB_TYPE_SOURCE_DURATION_EVENT_TRACKS}))
            return false;
        if ((pose || trajectory) && !requirePerSet(ATTRIB_SEMANTIC_SOURCE_ANIM, {ATTRIB_TYPE_SOURCE_ANIM}))
            return false;
        // The map belongs to the clip node itself, while the rig is looked up on node 0, which the
        // last argument says.
        if (pose && (!requirePerSet(ATTRIB_SEMANTIC_RIG_TO_ANIM_MAP, {ATTRIB_TYPE_RIG_TO_ANIM_MAP}) ||
                     !requirePerSet(ATTRIB_SEMANTIC_RIG, {ATTRIB_TYPE_RIG}, 0)))
            return false;
        if (trajectory && !requirePerSet(ATTRIB_SEMANTIC_TRAJECTORY_CHANNEL_SAMPLING_INFO,
                                         {ATTRIB_TYPE_TRAJECTORY_CHANNEL_SAMPLING_INFO}))
            return false;
        return true;
    }

    bool controlInputConnected(uint32_t k)
    {
        // The index is tested before the connection is read, so a node with fewer inputs is
        // refused without reading past its list.
        if (k < m_node.getNumInputCPConnections() && m_node.getInputCPConnectionNodeID(k) != kNoNode)
            return true;
        return refuse("a control input it reads is not connected", "");
    }

    bool blend2()
    {
        // Any one sign is enough: the update function, a queuing function of the two-way blend, or
        // one of the feather blend, which has to meet these demands besides its own in feather().
        const bool named = m_connections == nodeBlend2UpdateConnections || names(kBlend2) || namesFeather();
        if (!named)
            return true;
        if (m_node.getNumChildNodes() < 2)
            return refuse("a two-way blend needs two children", "");
        const AttribData* w = require(ATTRIB_SEMANTIC_CHILD_NODE_WEIGHTS, kAnySet, {ATTRIB_TYPE_FLOAT_ARRAY});
        if (!w)
            return false;
        // The downcast relies on require() having accepted no type but the float array.
        if (static_cast<const AttribDataFloatArray*>(w)->m_numValues < 2)
            return refuse("a two-way blend needs two child weights", "");
        return controlInputConnected(0);
    }

    // The two roles are separate because the trajectory functions bring one demand more, but
    // either makes the node a feather blend.
    bool namesFeather() const { return names(kFeather) || names(kFeatherTrajectory); }

    // Bone weights and the rig for every animation set; a trajectory blend
    // reads the weight of the rig's trajectory bone.
    bool feather()
    {
        if (!namesFeather())
            return true;
        const bool trajectory = names(kFeatherTrajectory);
        for (uint32_t s = 0; s < m_def.getNumAnimSets() || s == 0; ++s) {
            const uint16_t set = m_def.getNumAnimSets() ? uint16_t(s) : kAnySet;
            const AttribData* w = require(ATTRIB_SEMANTIC_BONE_WEIGHTS, set, {ATTRIB_TYPE_FLOAT_ARRAY});
            // Both attributes are asked for before either is tested, so when both are missing the
            // reason names the rig.
            const AttribData* r = require(ATTRIB_SEMANTIC_RIG, set, {ATTRIB_TYPE_RIG}, 0);
            if (!w || !r)
                return false;
            const AnimRigDef* rig = static_cast<const AttribDataRig*>(r)->getRig();
            // The weights are indexed by bone, so there must be more of them than the trajectory
            // bone's index: index 5 needs at least six weights. A missing rig is refused here for
            // trajectory blends.
            if (trajectory &&
                (!rig || static_cast<const AttribDataFloatArray*>(w)->m_numValues <= rig->getTrajectoryBoneIndex()))
                return refuse("bone weights do not reach the rig's trajectory bone", "");
        }
        return true;
    }

    bool blendN()
    {
        const bool named = m_connections == nodeBlendNUpdateConnections || names(kBlendN);
        if (!named)
            return true;
        const AttribData* w = require(ATTRIB_SEMANTIC_CHILD_NODE_WEIGHTS, kAnySet, {ATTRIB_TYPE_FLOAT_ARRAY});
        if (!w)
            return false;
        // Cut to 16 bits exactly as in findActiveSourceIndexesAndBlendWeight(), so the count
        // tested here is the count the blend works with.
        const uint32_t n = uint16_t(static_cast<const AttribDataFloatArray*>(w)->m_numValues);
        // The upper index of the pair is at most n - 1, so n may not exceed the number of
        // children. Fewer weights than children is allowed: with three weights and five children,
        // the last two are not picked.
        if (n < 2 || n > m_node.getNumChildNodes())
            return refuse("a many-way blend needs two to as many child weights as children", "");
        return controlInputConnected(0);
    }

    bool sequenceSwitch()
    {
        const UpdateNodeConnectionsFn f = m_connections;
        if (!m_node.m_updateConnectionsFnId || (f != nodeSequenceUpdateConnections && f != nodeSwitchUpdateConnections))
            return true;
        if (m_node.getNumChildNodes() == 0)
            return refuse("a sequence or switch needs children", "");
        // A sequence has no more demands; the set-up and the control value below concern the
        // switch.
        if (f == nodeSequenceUpdateConnections)
            return true;
        if (!require(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet, {ATTRIB_TYPE_SWITCH_DEF}))
            return false;
        // A switch without any control input takes its value from a float in its own definition;
        // with inputs, the first one must be connected.
        if (m_node.getNumInputCPConnections() == 0)
            return require(ATTRIB_SEMANTIC_CP_FLOAT, kAnySet, {ATTRIB_TYPE_FLOAT}) != nullptr;
        return controlInputConnected(0);
    }

    // Time nodes read their control input's value entry of the frame.
    bool timeNodes()
    {
        const UpdateNodeConnectionsFn f = m_connections;
        const bool control = names(kTimeControl);
        // The queuing functions alone are not enough: they rely on the control value that one of
        // these two update functions reads, so the pair is demanded before the input itself is
        // looked at.
        if (control && (!m_node.m_updateConnectionsFnId ||
                        (f != nodePlaySpeedModifierUpdateConnections && f != nodeSingleFrameUpdateConnections)))
            return refuse("a time node's control value is read by its own update connections, which it does not name",
                          "");
        if (control && !controlInputConnected(0))
            return false;
        if (names(kFilterBones) && !requirePerSet(ATTRIB_SEMANTIC_BONE_IDS, {ATTRIB_TYPE_UINT_ARRAY}))
            return false;
        if (names(kNeedsRigForTime) && !requirePerSet(ATTRIB_SEMANTIC_RIG, {ATTRIB_TYPE_RIG}, 0))
            return false;
        return true;
    }

    // The mirror reads the mapping on node 0 and its bone list for every set.
    bool mirror()
    {
        if (!names(kMirror))
            return true;
        if (m_node.getNumChildNodes() == 0)
            return refuse("a mirror needs a child", "");
        // The mapping is looked up on node 0, while the bone ids belong to the mirror node; both
        // are demanded for each set.
        return requirePerSet(ATTRIB_SEMANTIC_MIRRORED_ANIM_MAPPING, {ATTRIB_TYPE_ANIM_MIRRORED_MAPPING}, 0) &&
               requirePerSet(ATTRIB_SEMANTIC_BONE_IDS, {ATTRIB_TYPE_UINT_ARRAY});
    }

    // The sync-event blends read their start index, loop flag and matching
    // operation, and the event forms their second control input.
    bool syncBlend()
    {
        const UpdateNodeConnectionsFn f = m_connections;
        // Remembers which of the two update functions is named, since the form for both parameters
        // makes the second control input compulsory by itself.
        const bool two = m_node.m_updateConnectionsFnId && f == nodeBlend2SyncEventsUpdateConnectionsControlParam0and1;
        const bool connections =
            m_node.m_updateConnectionsFnId && (two || f == nodeBlend2SyncEventsUpdateConnectionsControlParam0);
        const bool track = names(kSyncTrack);
        const bool time = names(kSyncTime);
        const bool duration = names(kSyncDuration);
        // Repeats the test in nodeBlend2SyncEventsQueueSampledEventsBuffers(): any input count
        // other than 1 makes it read the second input. A node without inputs therefore counts as
        // well and is refused below.
        const bool second = names(kSyncSecond) || (names(kSyncSampledEvents) && m_node.getNumInputCPConnections() != 1);
        if (!(connections || track || time || duration || second))
            return true;
        // Children and weights are asked for on account of the update function. A many-way blend
        // that shares the sync queuing functions gets its own test of these in blendN().
        if (connections) {
            if (m_node.getNumChildNodes() < 2)
                return refuse("a two-way blend needs two children", "");
            const AttribData* w = require(ATTRIB_SEMANTIC_CHILD_NODE_WEIGHTS, kAnySet, {ATTRIB_TYPE_FLOAT_ARRAY});
            if (!w)
                return false;
            if (static_cast<const AttribDataFloatArray*>(w)->m_numValues < 2)
                return refuse("a two-way blend needs two child weights", "");
            if (!controlInputConnected(0))
                return false;
        }
        // Input 1 is demanded if either the update function or a queuing function reads it.
        if ((two || second) && !controlInputConnected(1))
            return false;
        if (track && !require(ATTRIB_SEMANTIC_START_SYNC_EVENT_INDEX, kAnySet, {ATTRIB_TYPE_UINT, ATTRIB_TYPE_INT}))
            return false;
        if (time && !require(ATTRIB_SEMANTIC_LOOP, kAnySet, {ATTRIB_TYPE_BOOL}))
            return false;
        if (duration && !require(ATTRIB_SEMANTIC_DURATION_EVENT_MATCHING_OP, kAnySet, {ATTRIB_TYPE_UINT}))
            return false;
        return true;
    }

    bool operators()
    {
        if (namesImmediate(kOpFloat) &&
            !require(ATTRIB_SEMANTIC_FLOAT_OPERATION, kAnySet, {ATTRIB_TYPE_FLOAT_OPERATION}))
            return false;
        // The constant form needs the operation as well as its constant, so it is tested here and
        // again below.
        if ((namesImmediate(kOp2Float) || namesImmediate(kOpConst)) &&
            !require(ATTRIB_SEMANTIC_2_FLOAT_OPERATION, kAnySet, {ATTRIB_TYPE_2_FLOAT_OPERATION}))
            return false;
        if (namesImmediate(kOpConst) && !require(ATTRIB_SEMANTIC_FLOAT_CONST, kAnySet, {ATTRIB_TYPE_FLOAT}))
            return false;
        // These operators keep their set-up under one shared semantic, so the type is the one
        // thing that tells whether the right kind is there.
        const struct {
            ImmediateRole role;
            uint16_t type;
        } defs[] = {{kOpNoiseGen, ATTRIB_TYPE_NOISE_GEN_DEF},
                    {kOpSmoothFloat, ATTRIB_TYPE_SMOOTH_FLOAT_OPERATION},
                    {kOpRayCastFloat, ATTRIB_TYPE_RAY_CAST_DEF},
                    {kOpRayCastVector, ATTRIB_TYPE_RAY_CAST_DEF},
                    {kOpVector3ToFloat, ATTRIB_TYPE_UINT}};
        for (const auto& d : defs)
            if (namesImmediate(d.role) && !require(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet, {d.type}))
                return false;
        if (namesImmediate(kOpVector3ToFloat)) {
            // Not tested for null, because the loop above has just required this attribute for the
            // same role. This block must stay after it.
            const auto* index = static_cast<const AttribDataUInt*>(
                m_def.getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, m_node.getNodeID()));
            // The value picks one of three components, so 0, 1 and 2 are the valid ones.
            if (index->m_value > 2)
                return refuse("a vector component above 2 is asked for", "");
        }
        return true;
    }

    // The IK solves walk parent links from their chain's joints, so each
    // chain must fit the rig of every animation set it can play in.
    bool ik()
    {
        // Marks a kind that has no set-up of its own; the gun aim row uses it.
        constexpr uint16_t kNoSetup = 0;
        const struct {
            QueuingRole role;
            uint16_t setupType;
            uint16_t chainType;
        } kinds[] = {
            {kTwoBoneIK, ATTRIB_TYPE_TWO_BONE_IK_SETUP, ATTRIB_TYPE_TWO_BONE_IK_CHAIN},
            {kHeadLook, ATTRIB_TYPE_HEAD_LOOK_SETUP, ATTRIB_TYPE_HEAD_LOOK_CHAIN},
            {kGunAimIK, kNoSetup, ATTRIB_TYPE_GUN_AIM_IK_CHAIN},
            {kLockFoot, ATTRIB_TYPE_LOCK_FOOT_SETUP, ATTRIB_TYPE_LOCK_FOOT_CHAIN},
        };
        // A node is checked for each kind it names, not just for the first.
        for (const auto& k : kinds) {
            if (!names(k.role))
                continue;
            if (m_node.getNumChildNodes() == 0)
                return refuse("an IK node needs a child", "");
            // Stays null for a kind without a set-up and is passed on like that to the fit test.
            const AttribData* setup = nullptr;
            if (k.setupType != kNoSetup &&
                !(setup = require(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet, {k.setupType})))
                return false;
            for (uint32_t s = 0; s < m_def.getNumAnimSets() || s == 0; ++s) {
                const uint16_t set = m_def.getNumAnimSets() ? uint16_t(s) : kAnySet;
                const AttribData* chain = require(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, set, {k.chainType});
                // The rig is asked for when the chain was found and not otherwise, so that the
                // reason for a missing chain is not overwritten. A null rig then stands for either
                // failure.
                const AttribData* rig = chain ? require(ATTRIB_SEMANTIC_RIG, set, {ATTRIB_TYPE_RIG}, 0) : nullptr;
                if (!rig)
                    return false;
                if (!ikChainFitsRig(setup, chain, static_cast<const AttribDataRig*>(rig)->getRig())) {
                    // Ten digits and the terminator fit easily, and refuse() copies the text into
                    // the caller's buffer before this one goes out of scope.
                    char detail[32];
                    std::snprintf(detail, sizeof(detail), "%u", s);
                    return refuse("its IK chain does not fit the rig of animation set ", detail);
                }
            }
        }
        return true;
    }

    // The closest-animation node decides among its children by their poses
    // against per-bone weights of each set's rig.
    bool closestAnim()
    {
        const UpdateNodeConnectionsFn f = m_connections;
        // Both update functions count, with and without velocity, and so does naming one of the
        // queuing functions alone.
        const bool named = (m_node.m_updateConnectionsFnId && (f == nodeClosestAnimUpdateConnections ||
                                                               f == nodeClosestAnimUpdateConnectionsUseVelocity)) ||
                           names(kClosestAnim);
        if (!named)
            return true;
        if (m_node.getNumChildNodes() == 0)
            return refuse("a closest-animation node needs a child", "");
        // The chain stops at the first demand that fails, so the reason written is that one's.
        return require(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet, {ATTRIB_TYPE_CLOSEST_ANIM_SETUP}) &&
               requirePerSet(ATTRIB_SEMANTIC_BONE_WEIGHTS, {ATTRIB_TYPE_FLOAT_ARRAY}) &&
               requirePerSet(ATTRIB_SEMANTIC_RIG, {ATTRIB_TYPE_RIG}, 0);
    }

    // The physics node reads its set-up; one that works from its input
    // animation passes its child through, so it must have one.
    bool physics()
    {
        const UpdateNodeConnectionsFn f = m_connections;
        const bool named = (m_node.m_updateConnectionsFnId && f == nodePhysicsUpdateConnections) || names(kPhysics);
        if (!named)
            return true;
        const AttribData* a = require(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet, {ATTRIB_TYPE_PHYSICS_SETUP});
        if (!a)
            return false;
        // The flags are read after require() has confirmed the set-up's type; a node without this
        // flag may stand without children.
        if (static_cast<const AttribDataPhysicsSetup*>(a)->m_flags[3] && m_node.getNumChildNodes() == 0)
            return refuse("a physics node working from its input animation needs a child", "");
        return requirePerSet(ATTRIB_SEMANTIC_RIG, {ATTRIB_TYPE_RIG}, 0);
    }

    // The grouper merges two children by a table of 0 (base) and 1
    // (override) per channel; any other entry would name a third child.
    bool grouper()
    {
        const UpdateNodeConnectionsFn f = m_connections;
        const bool named =
            (m_node.m_updateConnectionsFnId && f == nodePhysicsGrouperUpdateConnections) || names(kGrouper);
        if (!named)
            return true;
        if (m_node.getNumChildNodes() < 2)
            return refuse("a physics grouper needs two children", "");
        if (!require(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet, {ATTRIB_TYPE_BOOL}))
            return false;
        for (uint32_t s = 0; s < m_def.getNumAnimSets() || s == 0; ++s) {
            const uint16_t set = m_def.getNumAnimSets() ? uint16_t(s) : kAnySet;
            // Casting a null pointer gives null again, so the result can be tested after the cast.
            const auto* table = static_cast<const AttribDataIntArray*>(
                require(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, set, {ATTRIB_TYPE_INT_ARRAY}));
            if (!table || !require(ATTRIB_SEMANTIC_RIG, set, {ATTRIB_TYPE_RIG}, 0))
                return false;
            // The entries are tested by value one by one; a table without entries passes.
            for (uint32_t i = 0; i < table->m_numValues; ++i)
                if (table->getValues()[i] != 0 && table->getValues()[i] != 1)
                    return refuse("a grouper's channel table holds an entry other than 0 and 1", "");
        }
        return true;
    }

private:
    // The references and the buffer belong to the caller, so a check must not outlive the call
    // that made it.
    const NetworkDef& m_def;
    const NodeDef& m_node;
    const Resolved& m_resolved;
    const NodeLibraryPlaceholders& m_placeholders;
    char* m_why;
    size_t m_capacity;
    // The role bits of the registered functions the node names.
    uint64_t m_queuingRoles = 0;
    // Separate from the queuing roles because both enumerations count from 0 and their bits would
    // collide.
    uint64_t m_immediateRoles = 0;
    // The first slot naming an id no registry holds.
    const char* m_unheld = nullptr;
    // Has a meaning while m_unheld is set and not otherwise.
    uint16_t m_unheldSemantic = 0;
    // The update-connections function the node names (null for none).
    UpdateNodeConnectionsFn m_connections = nullptr;
};

// Control values are computed on demand, each input before its reader, by
// recursion: the input links must form no cycle and no chain deeper than
// the evaluation may nest.
constexpr uint32_t kMaxControlDepth = 64;

// Walks the input links depth first with its own stack, so that a long chain cannot exhaust the
// call stack. The depth list serves as mark and result in one: if A reads B and B reads C, then C
// gets 1, B gets 2 and A gets 3. It returns false with a reason at the first cycle or the first
// chain that is too deep.
bool controlInputsAcyclic(const NetworkDef& def, char* why, size_t capacity)
{
    const uint32_t n = def.getNumNodeDefs();
    // One node on the current path, with the number of the input to follow next, so the walk can
    // go on where it left off when it comes back.
    struct Frame {
        uint16_t node;
        uint32_t next;
    };
    // A node enters the walk's stack once (when first reached), so both
    // lists hold at most n entries: in place for a small network, from the
    // heap past that (a chain of operators too deep to evaluate is one).
    constexpr uint32_t kInline = 64;
    uint8_t depthInline[kInline];
    Frame stackInline[kInline];
    std::vector<uint8_t> depthHeap;
    std::vector<Frame> stackHeap;
    if (n > kInline) {
        depthHeap.resize(n);
        stackHeap.resize(n);
    }
    uint8_t* depth =
        n > kInline ? depthHeap.data() : depthInline; // 0 unvisited, else 1 + longest chain below; 0xFF on the path
    Frame* stack = n > kInline ? stackHeap.data() : stackInline;
    // The arrays on the stack start with arbitrary contents, and 0 has to mean unvisited.
    std::fill(depth, depth + n, uint8_t(0));
    uint32_t top = 0;
    // Every node is tried as a start, because no single node need reach all the others; those
    // already measured are skipped.
    for (uint32_t start = 0; start < n; ++start) {
        if (depth[start])
            continue;
        stack[top++] = {uint16_t(start), 0};
        depth[start] = 0xFF;
        while (top > 0) {
            // The reference stays valid across the push below, since the storage was sized for all
            // nodes beforehand and does not move.
            Frame& f = stack[top - 1];
            const NodeDef* node = def.getNodeDef(f.node);
            if (f.next < node->getNumInputCPConnections()) {
                const uint16_t in = node->getInputCPConnectionNodeID(f.next++);
                // An id outside the definition adds no link, so an input without a valid node does
                // not count towards the depth.
                if (in >= n)
                    continue;
                // A node marked 0xFF is still on the path, so reaching it again closes a loop. A
                // node that reads itself is caught the same way, as it is marked when it is
                // pushed.
                if (depth[in] == 0xFF) {
                    std::snprintf(why, capacity, "node %u (%s): its control inputs form a cycle", unsigned(in),
                                  def.getNodeNameFromNodeID(in));
                    return false;
                }
                // A node already measured is not walked again, so an input shared by many readers
                // costs one visit.
                if (!depth[in]) {
                    depth[in] = 0xFF;
                    stack[top++] = {in, 0};
                }
                continue;
            }
            // All inputs are done at this point, so the depth is one more than the deepest of
            // them, or 1 for a node without inputs.
            uint32_t d = 1;
            for (uint32_t k = 0; k < node->getNumInputCPConnections(); ++k) {
                const uint16_t in = node->getInputCPConnectionNodeID(k);
                if (in < n && depth[in] != 0xFF && uint32_t(depth[in]) + 1 > d)
                    d = depth[in] + 1u;
            }
            // A chain of 64 nodes passes and one of 65 is refused. The node named is the one at
            // which the limit is crossed.
            if (d > kMaxControlDepth) {
                std::snprintf(why, capacity, "node %u (%s): its control inputs chain deeper than %u nodes",
                              unsigned(f.node), def.getNodeNameFromNodeID(f.node), unsigned(kMaxControlDepth));
                return false;
            }
            // At most 64 here, so it fits the byte and cannot be mistaken for the 0xFF mark.
            depth[f.node] = uint8_t(d);
            --top;
        }
    }
    return true;
}

} // namespace

// Checks the whole definition and stops at the first refusal, whose reason is left in the caller's
// buffer; on success the buffer is not written by the checks shown here. The control links come
// first, then the nodes in order of their ids.
bool checkNodeDefinitions(const NetworkDef& def, char* why, size_t capacity)
{
    if (!controlInputsAcyclic(def, why, capacity))
        return false;
    const Manager::FnTable<TaskQueuingFn> queuing = Manager::getTaskQueuingFnTable();
    const Manager::FnTable<ImmediateTaskFn> immediate = Manager::getImmediateTaskTable();
    // Resolved once for all nodes, so the registries are not asked again for each of them.
    const Resolved resolved{roleIndexes(), queuing, immediate, rolesById(queuing, immediate),
                            Manager::getNodeFnTables()};
    for (uint32_t i = 0; i < def.getNumNodeDefs(); ++i) {
        NodeCheck c(def, *def.getNodeDef(i), resolved, why, capacity);
        // The order matters at the start: fnsHeld() goes first so that the checks after it deal
        // with ids that resolve. The chain ends at the first false, which keeps the reason from
        // being overwritten.
        if (!c.fnsHeld() || !c.placeholders() || !c.passThrough() || !c.clip() || !c.blend2() || !c.feather() ||
            !c.blendN() || !c.sequenceSwitch() || !c.timeNodes() || !c.mirror() || !c.syncBlend() || !c.operators() ||
            !c.ik() || !c.physics() || !c.grouper() || !c.closestAnim())
            return false;
        // Run after the node's own checks, with the update function already found, and it reports
        // into the same buffer.
        if (!checkStateMachineAndTransitNode(def, *def.getNodeDef(i), c.connections(), why, capacity))
            return false;
    }
    return true;
}

} // namespace KX
