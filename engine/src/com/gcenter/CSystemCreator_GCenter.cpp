// The creator of the game-service system, its parameters and its attribute
// table (com/gcenter/CSystem_GCenter.h).
#include "com/comGID.h"
#include "com/gcenter/CSystem_GCenter.h"
#include "com/gcenter/CUser_GCenter.h"
#include "sal/libc/stringOps.h"
#include "vyn/mem/memory.h"

namespace qor::com {

// The type texts are the community layer's spellings, misspellings included:
// "Diconnect" matches no request, so "Disconnect" has no attribute.
const TAtribute_GCenter sAtributes_GCenter[9] = {
    {"RequestLeaderboard", 1, 0, 1, 0},
    {"ReportScore", 1, 1, 0, 0},
    {"ReportAchivementProgress", 1, 1, 0, 0},
    {"RequestAchievementProgress", 1, 0, 1, 0},
    {"Login", 1, 0, 0, 0},
    {"Logout", 0, 0, 0, 0},
    {"CreateAccount", 0, 0, 0, 0},
    {"Diconnect", 0, 0, 0, 0},
    {"RequestFriends", 1, 0, 0, 0},
};

CSystemCreateParams_GCenter::CSystemCreateParams_GCenter() : mName(gid_GCenter) {}
CSystemCreateParams_GCenter::~CSystemCreateParams_GCenter() = default;

CSystemCreator_GCenter::~CSystemCreator_GCenter() = default;

HStr CSystemCreator_GCenter::Name() const { return gid_GCenter; }

bool CSystemCreator_GCenter::IsAvailable() const { return IsGameCenterAvailable(); }

bool CSystemCreator_GCenter::GetAtribute(comSystem::eAtributes attribute, const HStr& type) const
{
    if (attribute == comSystem::eOwnServer || attribute == comSystem::eNeedLoginName) return false;
    for (const TAtribute_GCenter& entry : sAtributes_GCenter) {
        if (sal::StrCaseCompare(entry.mType, type.c_str(), -1) != 0) continue;
        switch (attribute) {
        case comSystem::eNeedLogin: return entry.mNeedLogin != 0;
        case comSystem::eCanReportOffLine: return entry.mCanReportOffLine != 0;
        case comSystem::eCanQueryOffLine: return entry.mCanQueryOffLine != 0;
        default: return false;
        }
    }
    return false;
}

ISystem* CSystemCreator_GCenter::Create(const ISystemCreateParams* params, const comSystem::TResultDelegate& onResult)
{
    if (!params || params->SystemName() != HStr(gid_GCenter)) return nullptr;
    auto* system = dtl::NewRefCounted<CSystem_GCenter>();
    if (!system) return nullptr;
    // Other parameter classes may name "GCenter" too; the system reads
    // nothing else from them.
    auto* own = const_cast<CSystemCreateParams_GCenter*>(dynamic_cast<const CSystemCreateParams_GCenter*>(params));
    if (system->Init(own, onResult)) return system;
    vyn::mem::Delete(system);
    return nullptr;
}

CSystemCreator_GCenter sGCenterSystemCreator;

namespace {
const bool sGCenterCreatorAdded = ISystemCreator::AddCreator(&sGCenterSystemCreator);
} // namespace

// Called once from comSystem's constructor: linking it pulls this file,
// and with it the creator's registration, into every program with systems.
bool SystemGCenter_InitHack()
{
    (void)sGCenterCreatorAdded;
    return true;
}

} // namespace qor::com
