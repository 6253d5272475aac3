/*
 * Tells the Manager which functions serve each attribute type, keyed by the type's sm_type. Four
 * small templates cover the usual sets of functions and pass null for those a type does not
 * supply; registerAttribDatas then goes through the types one by one and finishes with those of
 * the state machine. The result is true only when every registration succeeded. A new attribute
 * type needs its line here, with the template that matches the functions it offers.
 */
#include "kxAttribRegistration.h"

#include "kxAnimSource.h"
#include "kxAttribDataArrays.h"
#include "kxAttribDataDefs.h"
#include "kxAttribDataEvents.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataMirroredAnimMapping.h"
#include "kxAttribDataPhysics.h"
#include "kxAttribDataSourceEventTracks.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxManager.h"
#include "kxRig.h"
#include "kxRigToAnimMap.h"
#include "kxStateMachine.h"

namespace KX {

namespace {
// For types that can be built from an allocator alone and copied. They register no relocate
// function.
template <typename T> bool withCreateAndCopy()
{
    // create is overloaded, so the cast picks the form that takes just an allocator and returns a
    // handle; a type without that form fails to compile here.
    return Manager::registerAttrDataType(T::sm_type, T::locate, T::dislocate, nullptr,
                                         static_cast<AttribDataHandle (*)(QVP::MemoryAllocator*)>(&T::create), T::copy);
}
// For types that are checked and released in place but offer no default creation, copy or
// relocation through the Manager.
template <typename T> bool locatable()
{
    return Manager::registerAttrDataType(T::sm_type, T::locate, T::dislocate, nullptr, nullptr, nullptr);
}
// For types that also supply a function to be called when their block has been moved.
template <typename T> bool relocatable()
{
    return Manager::registerAttrDataType(T::sm_type, T::locate, T::dislocate, T::relocate, nullptr, nullptr);
}
// For types with neither locate nor dislocate; the Manager gets only their relocate.
template <typename T> bool relocateOnly()
{
    return Manager::registerAttrDataType(T::sm_type, nullptr, nullptr, T::relocate, nullptr, nullptr);
}
} // namespace

bool registerAttribDatas()
{
    // The calls are joined with &= and not &&, so a failure does not stop the rest: if the second
    // type fails, the third is still registered and the final result is false.
    bool ok = true;
    ok &= withCreateAndCopy<AttribDataBool>();
    ok &= withCreateAndCopy<AttribDataUInt>();
    ok &= withCreateAndCopy<AttribDataInt>();
    ok &= withCreateAndCopy<AttribDataFloat>();
    ok &= withCreateAndCopy<AttribDataVector3>();
    ok &= withCreateAndCopy<AttribDataVector4>();
    ok &= relocatable<AttribDataBoolArray>();
    ok &= relocatable<AttribDataIntArray>();
    ok &= relocatable<AttribDataUIntArray>();
    ok &= relocatable<AttribDataFloatArray>();
    ok &= withCreateAndCopy<AttribDataUpdatePlaybackPos>();
    ok &= withCreateAndCopy<AttribDataPlaybackPos>();
    ok &= withCreateAndCopy<AttribDataUpdateSyncEventPlaybackPos>();
    ok &= relocatable<AttribDataTransformBuffer>();
    ok &= locatable<AttribDataTrajectoryDeltaTransform>();
    ok &= locatable<AttribDataTransform>();
    ok &= locatable<AttribDataVelocity>();
    // Makes the type known without any functions, although the class itself has a create; none of
    // the templates covers this case.
    ok &= Manager::registerAttrDataType(ATTRIB_TYPE_SYNC_EVENT_TRACK, nullptr, nullptr, nullptr, nullptr, nullptr);
    ok &= relocateOnly<AttribDataSampledEvents>();
    ok &= relocateOnly<AttribDataDurationEventTrackSet>();
    ok &= locatable<AttribDataSourceAnimClipInfo>();
    ok &= locatable<AttribDataRig>();
    ok &= locatable<AttribDataSourceAnim>();
    ok &= locatable<AttribDataRigToAnimMap>();
    ok &= locatable<AttribDataTrajectorySource>();
    ok &= locatable<AttribDataTrajectorySamplingInfo>();
    ok &= locatable<AttribDataHeadLookSetup>();
    ok &= locatable<AttribDataHeadLookChain>();
    ok &= locatable<AttribDataGunAimIKChain>();
    ok &= locatable<AttribDataTwoBoneIKSetup>();
    ok &= locatable<AttribDataTwoBoneIKChain>();
    ok &= locatable<AttribDataLockFootSetup>();
    ok &= locatable<AttribDataLockFootChain>();
    ok &= locatable<AttribDataLockFootState>();
    ok &= locatable<AttribDataClosestAnimSetup>();
    // Operations are registered with create and copy like plain values, unlike the setup and
    // definition types around them.
    ok &= withCreateAndCopy<AttribDataFloatOperation>();
    ok &= withCreateAndCopy<AttribData2FloatOperation>();
    ok &= withCreateAndCopy<AttribDataSmoothFloatOperation>();
    ok &= locatable<AttribDataSwitchDef>();
    ok &= locatable<AttribDataTransitSyncEvents>();
    ok &= locatable<AttribDataDeadBlendDefDefault>();
    ok &= locatable<AttribDataDeadBlendStateDefault>();
    ok &= relocatable<AttribDataMirroredAnimMapping>();
    ok &= locatable<AttribDataPlaybackPosInit>();
    ok &= relocatable<AttribDataSourceDiscreteEventTrackSet>();
    ok &= relocatable<AttribDataSourceCurveEventTrackSet>();
    ok &= relocatable<AttribDataSourceDurationEventTrackSet>();
    ok &= relocatable<AttribDataNoiseGenDef>();
    ok &= locatable<AttribDataRayCastDef>();
    ok &= locatable<AttribDataTransitDef>();
    ok &= locatable<AttribDataTransitSyncEventsDef>();
    ok &= locatable<AttribDataCharacterController>();
    ok &= locatable<AttribDataPhysicsRig>();
    ok &= locatable<AttribDataPhysicsRigDef>();
    ok &= locatable<AttribDataCharacterControllerDef>();
    ok &= locatable<AttribDataAnimToPhysicsMap>();
    ok &= relocatable<AttribDataPhysicsSetup>();
    ok &= relocatable<AttribDataPhysicsState>();
    ok &= relocatable<AttribDataPhysicsInitialisation>();
    ok &= locatable<AttribDataPhysicsGrouperConfig>();
    // State machine types are registered by their own function, whose result counts towards the
    // total like any other.
    ok &= registerStateMachineTypes();
    return ok;
}

} // namespace KX
