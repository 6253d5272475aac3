/*
 * Sends a raw asset record to the class that understands its layout, chosen by the asset type
 * number. One function prepares a loaded record for use and the other reverses that, and both
 * answer false for a type they don't list. The two switches cover the same types, so a new asset
 * type needs a case in each.
 */
#include "kxAssetRecords.h"

#include "kxAnimFileLookup.h"

#include "QVRelocatable.h"

#include "kxEventTrack.h"
#include "kxEventTrackCurve.h"
#include "kxEventTrackDuration.h"
#include "kxManager.h"
#include "kxNetworkDef.h"
#include "kxRig.h"
#include "kxRigToAnimMap.h"

namespace KX {

// The size is the number of bytes available at the record. The casts are unchecked, so the caller
// must pair the record with its true type; a wrong type would read the memory under another
// layout.
bool locateAssetRecord(uint32_t assetType, void* record, uint32_t size)
{
    // Every record is made of 32-bit words.
    if (!record || !QVP::isAligned(record, 4))
        return false;
    switch (assetType) {
    case Manager::kAsset_NetworkDef: return static_cast<NetworkDef*>(record)->locate(size);
    case Manager::kAsset_Rig: return static_cast<AnimRigDef*>(record)->locate(size);
    case Manager::kAsset_RigToAnimMap: return static_cast<RigToAnimMap*>(record)->locate(size);
    case Manager::kAsset_EventTrackDiscrete: return static_cast<EventTrackDefDiscrete*>(record)->locate(size);
    case Manager::kAsset_EventTrackDuration: return static_cast<EventTrackDefDuration*>(record)->locate(size);
    case Manager::kAsset_EventTrackCurve: return static_cast<EventTrackDefCurve*>(record)->locate(size);
    case Manager::kAsset_CharacterControllerDef: return static_cast<SampleCharacterController*>(record)->locate(size);
    case Manager::kAsset_AnimIdToFileNameLookup:
        return static_cast<UTILS::SimpleAnimRuntimeIDtoFilenameLookup*>(record)->locate(size);
    default: return false;
    }
}

// No size is passed, so nothing here can bound the record. Call it on a record that has already
// been located, with the same type.
bool dislocateAssetRecord(uint32_t assetType, void* record)
{
    if (!record)
        return false;
    switch (assetType) {
    case Manager::kAsset_NetworkDef: return static_cast<NetworkDef*>(record)->dislocate();
    case Manager::kAsset_Rig: return static_cast<AnimRigDef*>(record)->dislocate();
    case Manager::kAsset_RigToAnimMap: return static_cast<RigToAnimMap*>(record)->dislocate();
    case Manager::kAsset_EventTrackDiscrete: return static_cast<EventTrackDefDiscrete*>(record)->dislocate();
    case Manager::kAsset_EventTrackDuration: return static_cast<EventTrackDefDuration*>(record)->dislocate();
    case Manager::kAsset_EventTrackCurve: return static_cast<EventTrackDefCurve*>(record)->dislocate();
    case Manager::kAsset_CharacterControllerDef: return static_cast<SampleCharacterController*>(record)->dislocate();
    case Manager::kAsset_AnimIdToFileNameLookup:
        return static_cast<UTILS::SimpleAnimRuntimeIDtoFilenameLookup*>(record)->dislocate();
    default: return false;
    }
}

} // namespace KX
