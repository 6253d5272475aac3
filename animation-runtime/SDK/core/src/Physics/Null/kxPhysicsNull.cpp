/*
 * Matches animation channels to physics parts by bone name. Each rig bone name is first cleaned
 * into a reduced character set, then compared with the physics part names. The map starts fully
 * unmapped, gains a pair for each match, and has its bones filter initialised last, once the pairs
 * are in place.
 */
#include "kxPhysicsNull.h"

#include "kxAttribDataPhysics.h"
#include "kxRig.h"

#include <cstring>

namespace KX {

// A null name gives an empty string. Characters outside the kept set are dropped unless they are a
// space or '.', so "L Arm-1" becomes "L_Arm1".
size_t cleanPhysicsBoneName(const char* name, char* out, size_t capacity)
{
    if (!out || capacity == 0)
        return 0;
    size_t n = 0;
    // The n + 1 test keeps one byte back for the terminator, so long names are cut short.
    for (const char* p = name; p && *p && n + 1 < capacity; ++p) {
        const char ch = *p;
        const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                          ch == ':' || ch == '_' || ch == '[' || ch == ']';
        if (keep)
            out[n++] = ch;
        else if (ch == ' ' || ch == '.')
            out[n++] = '_';
    }
    out[n] = '\0';
    return n;
}

void buildAnimToPhysicsMapToRig(AnimToPhysicsMap& map, const AnimRigDef* rig, const PhysicsRigDef* physicsRigDef)
{
    for (int32_t i = 0; i < map.m_numPhysicsParts; ++i)
        map.physicsToAnim()[i] = -1;
    for (int32_t j = 0; j < map.m_numAnimChannels; ++j)
        map.animToPhysics()[j] = -1;
    const int32_t numParts = physicsRigDef ? int32_t(physicsRigDef->getNumParts()) : 0;
    for (int32_t j = 0; rig && j < map.m_numAnimChannels && uint32_t(j) < rig->getNumBones(); ++j) {
        char cleaned[256];
        cleanPhysicsBoneName(rig->getBoneName(uint32_t(j)), cleaned, sizeof(cleaned));
        for (int32_t l = 0; l < numParts && l < map.m_numPhysicsParts; ++l) {
            const char* part = physicsRigDef->getPartName(l);
            if (part && std::strcmp(part, cleaned) == 0) {
                (void)map.makeMappingBetweenPhysicsAndAnim(l, j);
                // The first part with a matching name wins; later duplicates are not looked at.
                break;
            }
        }
    }
    map.initializeBonesFilter();
}

} // namespace KX
