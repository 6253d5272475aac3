// The transition condition types besides the on-request one: their stored
// records (the common 36 bytes, then each type's data) and the functions
// each registers. Conditions that watch another node's output read what the
// network produced in the previous update: they ask for it to be kept one
// update longer when they are made, and name it as a dependency each frame.
// Conditions on control parameters read the value at once.
//
// Every watched node id comes from the stored record and is checked against
// the network when used: a node the network does not have never satisfies.
#pragma once

#include "kxAttribData.h"
#include "kxStateMachine.h"

#include <cstdint>

namespace KX {

class Network;
struct NodeBinEntry;

// The instance of the types that remember the value they saw last (603,
// 610, 611): 12 bytes at alignment 4.
struct TransitConditionWithLastValue : TransitCondition {
    static constexpr float kNoValue = -1.0f;
    float m_lastValue;
};
static_assert(sizeof(TransitConditionWithLastValue) == 12);

// The entry the network filed for address in the previous update, looking
// through a filter node with a single active child; null when none.
NodeBinEntry* findPreviousUpdateEntry(const AttribAddress& address, Network* net);

// Satisfied when a discrete event of the user data fired in the watched
// node's last sampled events.
struct TransitConditionDefDiscreteEventTriggered : TransitConditionDef {
    static constexpr uint32_t kTypeID = 602;
    AttribAddress m_sourceAttribAddress;
    uint32_t m_eventUserData;
};
static_assert(sizeof(TransitConditionDefDiscreteEventTriggered) == 52);

// Satisfied when the watched playback position crossed the fraction between
// two updates (a loop counts as crossing the end).
struct TransitConditionDefCrossedDurationFraction : TransitConditionDef {
    static constexpr uint32_t kTypeID = 603;
    AttribAddress m_sourceAttribAddress;
    float m_triggerFraction;
};
static_assert(sizeof(TransitConditionDefCrossedDurationFraction) == 52);

// 606 greater and 608 less share one record.
struct TransitConditionDefControlParamFloatCompare : TransitConditionDef {
    AttribAddress m_cpAttribAddress;
    float m_testValue;
    uint8_t m_orEqual;
};
static_assert(sizeof(TransitConditionDefControlParamFloatCompare) == 56);

struct TransitConditionDefControlParamFloatGreater : TransitConditionDefControlParamFloatCompare {
    static constexpr uint32_t kTypeID = 606;
};
struct TransitConditionDefControlParamFloatLess : TransitConditionDefControlParamFloatCompare {
    static constexpr uint32_t kTypeID = 608;
};

struct TransitConditionDefFalse : TransitConditionDef {
    static constexpr uint32_t kTypeID = 607;
};

struct TransitConditionDefControlParamFloatInRange : TransitConditionDef {
    static constexpr uint32_t kTypeID = 609;
    AttribAddress m_cpAttribAddress;
    float m_lowerTestValue;
    float m_upperTestValue;
    uint8_t m_notInRange;
};
static_assert(sizeof(TransitConditionDefControlParamFloatInRange) == 60);

// Satisfied when a sampled curve event's value fell to or below the
// monitoring value between two updates that both saw it.
struct TransitConditionDefCrossedCurveEventValueDecreasing : TransitConditionDef {
    static constexpr uint32_t kTypeID = 610;
    static constexpr uint32_t kAnyUserData = 0xFFFFFFFF;
    AttribAddress m_sourceAttribAddress;
    uint32_t m_eventTrackUserData;
    uint32_t m_eventUserData;
    float m_monitoringValue;
};
static_assert(sizeof(TransitConditionDefCrossedCurveEventValueDecreasing) == 60);

// Satisfied when the watched sync-event position is in the range or passed
// through it since the last update; a start above the end wraps.
struct TransitConditionDefInSyncEventRange : TransitConditionDef {
    static constexpr uint32_t kTypeID = 611;
    AttribAddress m_syncEventPosAttribAddress;
    AttribAddress m_syncEventTrackAttribAddress;
    float m_eventRangeStart;
    float m_eventRangeEnd;
};
static_assert(sizeof(TransitConditionDefInSyncEventRange) == 68);

struct TransitConditionDefGroundContact : TransitConditionDef {
    static constexpr uint32_t kTypeID = 614;
    float m_triggerTime;
    uint8_t m_onGround;
};
static_assert(sizeof(TransitConditionDefGroundContact) == 44);

// 612 available and 613 in use share one record.
struct TransitConditionDefPhysicsExpected : TransitConditionDef {
    uint8_t m_expectedValue;
};
static_assert(sizeof(TransitConditionDefPhysicsExpected) == 40);

struct TransitConditionDefPhysicsAvailable : TransitConditionDefPhysicsExpected {
    static constexpr uint32_t kTypeID = 612;
};
struct TransitConditionDefPhysicsInUse : TransitConditionDefPhysicsExpected {
    static constexpr uint32_t kTypeID = 613;
};

struct TransitConditionDefRayHit : TransitConditionDef {
    static constexpr uint32_t kTypeID = 615;
    uint8_t m_hitExpected;
    uint8_t m_useCharacterOrientation;
    uint8_t m_pad[2];
    float m_rayStart[3];
    float m_rayDelta[3];
};
static_assert(sizeof(TransitConditionDefRayHit) == 64);

// Satisfied when the node took part in the previous update.
struct TransitConditionDefNodeActive : TransitConditionDef {
    static constexpr uint32_t kTypeID = 617;
    uint16_t m_nodeID;
};
static_assert(sizeof(TransitConditionDefNodeActive) == 40);

// The fourteen condition types in their stored order (601, 602, 603, 606,
// 607, 608, 609, 610, 611, 614, 612, 613, 615, 617). False when the manager
// refused one.
[[nodiscard]] bool registerTransitConditionTypes();

} // namespace KX
