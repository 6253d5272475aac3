// The conditions that read a value at once: control parameters (606, 608,
// 609), the physics attachments (612, 613), the character controller (614,
// 615), a node's activity (617) and the one that never fires (607).
#include "kxTransitConditions.h"

#include "kxAttribDataValues.h"
#include "kxNetwork.h"
#include "kxPhysicsNull.h"
#include "kxTransitConditionInstance.h"

namespace KX {

namespace {
using D = TransitConditionDef;

// For conditions that need no attribute kept for them: unlike cpInit, it places the instance and
// asks nothing of the network.
template <uint32_t kTypeID> TransitCondition* plainInit(const TransitConditionDef*, QVP::Memory::Resource& r, Network*)
{
    return placeConditionInstance<TransitCondition>(r, kTypeID);
}

// These conditions fetch what they need during their update, so there is no other node's output to
// queue beforehand.
uint32_t noDeps(TransitCondition*, const TransitConditionDef*, Network*, uint32_t, AttribAddress*) { return 0; }

// For types whose instance is a bare TransitCondition: the default memory format and the default
// reset are enough because nothing is remembered between updates.
template <typename Def> bool registerPlain(TransitCondInitFn init, TransitCondUpdateFn update)
{
    return Manager::registerTransitCondType(Def::kTypeID, defFits<Def>, D::defaultDefDislocate, nullptr,
                                            D::defaultInstanceGetMemoryRequirements, init, update, noDeps,
                                            D::defaultInstanceReset);
}

// 606, 608, 609: the control parameter's value of this frame, computed now
// by its node when nobody has yet.
const float* controlParamValue(const AttribAddress& cp, Network* net)
{
    // Only the node id is taken from the stored address. Semantic, animation set and frame are set
    // here, so whatever the record holds for them has no effect.
    const AttribAddress a{cp.m_owningNodeID, AttribAddress::kNotTargeted, ATTRIB_SEMANTIC_CP_FLOAT,
                          AttribAddress::kAnyAnimSet, net->getCurrentFrameNo()};
    const AttribData* v = net->updateAttributeImmediate(a);
    // Null stands for both no value and a value of another type; the three updates below treat
    // either as not satisfied. The pointer leads into the attribute itself, so it is read at once
    // and not kept.
    return v && v->m_type == ATTRIB_TYPE_FLOAT ? &static_cast<const AttribDataFloat*>(v)->m_value : nullptr;
}

// Fails when either the instance cannot be placed or the network refuses the access. The cast to
// Def is unchecked, so the record must be of the type this function was registered for.
template <typename Def> TransitCondition* cpInit(const TransitConditionDef* def, QVP::Memory::Resource& r, Network* net)
{
    TransitCondition* c = placeConditionInstance<TransitCondition>(r, Def::kTypeID);
    const AttribAddress& a = static_cast<const Def*>(def)->m_cpAttribAddress;
    return c && net->addPostUpdateAccessAttrib(a, 2, true) ? c : nullptr;
}

// NaN compares false either way, so it satisfies neither.
uint32_t greaterUpdate(TransitCondition* cond, const TransitConditionDef* def, Network* net)
{
    const auto* d = static_cast<const TransitConditionDefControlParamFloatCompare*>(def);
    const float* v = controlParamValue(d->m_cpAttribAddress, net);
    // With a test value of 0.5, a parameter of 0.6 satisfies it, while exactly 0.5 does so only
    // with m_orEqual set.
    cond->m_satisfied = v && (*v > d->m_testValue || (d->m_orEqual && *v == d->m_testValue));
    return 0;
}

// Reads the same record type as greaterUpdate; only the direction of the comparison differs.
uint32_t lessUpdate(TransitCondition* cond, const TransitConditionDef* def, Network* net)
{
    const auto* d = static_cast<const TransitConditionDefControlParamFloatCompare*>(def);
    const float* v = controlParamValue(d->m_cpAttribAddress, net);
    cond->m_satisfied = v && (*v < d->m_testValue || (d->m_orEqual && *v == d->m_testValue));
    return 0;
}

uint32_t inRangeUpdate(TransitCondition* cond, const TransitConditionDef* def, Network* net)
{
    const auto* d = static_cast<const TransitConditionDefControlParamFloatInRange*>(def);
    const float* v = controlParamValue(d->m_cpAttribAddress, net);
    // NaN has to be caught here: it would fail both comparisons below, count as outside the range,
    // and so satisfy the condition whenever m_notInRange is set.
    if (!v || *v != *v) {
        cond->m_satisfied = 0;
        return 0;
    }
    // Both ends belong to the range. For 0.2 to 0.8, a value of 0.8 is inside and 0.9 is not; with
    // m_notInRange set, 0.9 satisfies the condition and 0.8 does not.
    const bool inRange = d->m_lowerTestValue <= *v && *v <= d->m_upperTestValue;
    cond->m_satisfied = inRange != (d->m_notInRange != 0);
    return 0;
}

uint32_t groundContactUpdate(TransitCondition* cond, const TransitConditionDef* def, Network* net)
{
    const auto* d = static_cast<const TransitConditionDefGroundContact*>(def);
    const CharacterController* c = net->getCharacterController();
    const float g = c ? c->m_groundContactTime : 0.0f;
    // The contact time is signed: positive values count towards being on the ground, negative ones
    // towards being off it. With a trigger time of 0.2, a contact time of 0.3 satisfies the
    // on-ground form and -0.3 the other, while exactly 0.2 or -0.2 satisfies neither. Without a
    // character controller both forms stay unsatisfied.
    cond->m_satisfied = c && (d->m_onGround ? g > d->m_triggerTime : -g > d->m_triggerTime);
    return 0;
}

uint32_t physicsAvailableUpdate(TransitCondition* cond, const TransitConditionDef* def, Network* net)
{
    const bool has = net->getPhysicsRig() != nullptr;
    // Comparing with the expected value lets one type test for presence and for absence: with 0
    // expected, a network without a physics rig satisfies it.
    cond->m_satisfied = has == (static_cast<const TransitConditionDefPhysicsExpected*>(def)->m_expectedValue != 0);
    return 0;
}

uint32_t physicsInUseUpdate(TransitCondition* cond, const TransitConditionDef* def, Network* net)
{
    const PhysicsRig* rig = net->getPhysicsRig();
    // A missing rig counts as not in use, so it satisfies the condition when the expected value is
    // 0.
    const bool inUse = rig && rig->isReferenced();
    cond->m_satisfied = inUse == (static_cast<const TransitConditionDefPhysicsExpected*>(def)->m_expectedValue != 0);
    return 0;
}

// Turns v from the character's axes into world space as v[0] * x + v[1] * y + v[2] * z, adding the
// fourth axis entry as the position when asked. If the character's x axis lay along world z, (2,
// 0, 0) would become (0, 0, 2) before the translation. Points need the translation; directions
// must go without it.
QVP::Vector3 inCharacterFrame(const CharacterController& c, const float v[3], bool withTranslation)
{
    const QVP::Vector3 x = c.getWorldAxis(0), y = c.getWorldAxis(1), z = c.getWorldAxis(2);
    const QVP::Vector3 t = withTranslation ? c.getWorldAxis(3) : QVP::Vector3(0, 0, 0);
    return QVP::Vector3(v[0] * x.x + v[1] * y.x + v[2] * z.x + t.x, v[0] * x.y + v[1] * y.y + v[2] * z.y + t.y,
                        v[0] * x.z + v[1] * y.z + v[2] * z.z + t.z);
}

// The ray's start is always given in the character's frame. Its delta is turned with the character
// only when m_useCharacterOrientation is set, and is otherwise taken as a world direction.
uint32_t rayHitUpdate(TransitCondition* cond, const TransitConditionDef* def, Network* net)
{
    const auto* d = static_cast<const TransitConditionDefRayHit*>(def);
    const CharacterController* c = net->getCharacterController();
    // Cleared first so that a missing controller leaves the condition unsatisfied even when no hit
    // is expected. A missing scene differs: it counts as no hit and can satisfy it.
    cond->m_satisfied = 0;
    if (!c)
        return 0;
    const QVP::Vector3 start = inCharacterFrame(*c, d->m_rayStart, true);
    const QVP::Vector3 delta = d->m_useCharacterOrientation
                                   ? inCharacterFrame(*c, d->m_rayDelta, false)
                                   : QVP::Vector3(d->m_rayDelta[0], d->m_rayDelta[1], d->m_rayDelta[2]);
    // castRay needs somewhere to put these; the condition uses only whether something was hit.
    float distance = 0.0f;
    QVP::Vector3 position(0, 0, 0), normal(0, 0, 0);
    // Without a scene there is nothing to hit.
    const PhysicsScene* scene = net->getPhysicsScene();
    const bool hit = scene && scene->castRay(start, delta, net->getPhysicsRig(), c, distance, position, normal);
    cond->m_satisfied = hit == (d->m_hitExpected != 0);
    return 0;
}

// Asks whether the node was updated in the frame before this one: in frame 10 its bin has to carry
// 9, and 8 is too old. A node without a bin is never active.
uint32_t nodeActiveUpdate(TransitCondition* cond, const TransitConditionDef* def, Network* net)
{
    const NodeBin* bin = net->getNodeBin(static_cast<const TransitConditionDefNodeActive*>(def)->m_nodeID);
    const uint32_t frame = net->getCurrentFrameNo();
    // In the first frame there is no previous update: a node never updated
    // carries the frame number that frame - 1 would wrap to.
    cond->m_satisfied = bin && frame != 0 && bin->m_lastUpdateFrame == frame - 1;
    return 0;
}

} // namespace

// False means either that the id is not one of these types or that the manager refused it;
// registerTransitConditionTypes treats both as a failure.
bool registerValueTransitConditionType(uint32_t typeID)
{
    using Greater = TransitConditionDefControlParamFloatGreater;
    using Less = TransitConditionDefControlParamFloatLess;
    using InRange = TransitConditionDefControlParamFloatInRange;
    switch (typeID) {
    case Greater::kTypeID: return registerPlain<Greater>(cpInit<Greater>, greaterUpdate);
    // 607 has no value to read, so it takes the default update and dependency functions instead of
    // going through registerPlain.
    case TransitConditionDefFalse::kTypeID:
        return Manager::registerTransitCondType(typeID, defFits<TransitConditionDefFalse>, D::defaultDefDislocate,
                                                nullptr, D::defaultInstanceGetMemoryRequirements,
                                                plainInit<TransitConditionDefFalse::kTypeID>, D::defaultInstanceUpdate,
                                                D::defaultInstanceQueueDeps, D::defaultInstanceReset);
    case Less::kTypeID: return registerPlain<Less>(cpInit<Less>, lessUpdate);
    case InRange::kTypeID: return registerPlain<InRange>(cpInit<InRange>, inRangeUpdate);
    case TransitConditionDefGroundContact::kTypeID:
        return registerPlain<TransitConditionDefGroundContact>(plainInit<TransitConditionDefGroundContact::kTypeID>,
                                                               groundContactUpdate);
    case TransitConditionDefPhysicsAvailable::kTypeID:
        return registerPlain<TransitConditionDefPhysicsAvailable>(
            plainInit<TransitConditionDefPhysicsAvailable::kTypeID>, physicsAvailableUpdate);
    case TransitConditionDefPhysicsInUse::kTypeID:
        return registerPlain<TransitConditionDefPhysicsInUse>(plainInit<TransitConditionDefPhysicsInUse::kTypeID>,
                                                              physicsInUseUpdate);
    case TransitConditionDefRayHit::kTypeID:
        return registerPlain<TransitConditionDefRayHit>(plainInit<TransitConditionDefRayHit::kTypeID>, rayHitUpdate);
    case TransitConditionDefNodeActive::kTypeID:
        return registerPlain<TransitConditionDefNodeActive>(plainInit<TransitConditionDefNodeActive::kTypeID>,
                                                            nodeActiveUpdate);
    default: return false;
    }
}

bool registerTransitConditionTypes()
{
    // The stored order; each type registers exactly once.
    static constexpr uint32_t kOrder[] = {602, 603, 606, 607, 608, 609, 610, 611, 614, 612, 613, 615, 617};
    if (!TransitConditionDefOnRequest::registerType())
        return false;
    // The watching types are tried first, and their false for a foreign id passes it on to the
    // value types. An id that neither registers stops the loop, with the types before it left
    // registered.
    for (uint32_t id : kOrder)
        if (!registerWatchingTransitConditionType(id) && !registerValueTransitConditionType(id))
            return false;
    return true;
}

} // namespace KX
