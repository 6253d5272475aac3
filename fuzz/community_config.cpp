// libFuzzer target: a document (text or binary) read as the application
// configuration's "Community" array. The reader gives one entry per element
// with a port that is -1 or a port number, and the community module keeps
// only the entries whose type a creator serves, each with offline stores
// whose files lie directly in the save folder whatever the type names.
// Coverage: engine/src/gut/social/CommunityConfig.cpp engine/src/gut/social/CCommunityModule.cpp
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzComFolder.h"
#include "FuzzDoc.h"
#include "com/CQueryOffLine.h"
#include "com/CReportOffLine.h"
#include "com/ComSystem.h"
#include "gut/social/CCommunityModule.h"
#include "gut/social/CommunityConfig.h"
#include "res/CUnmanagedRes.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

constexpr std::size_t kMaxInput = 1 << 14;

// Serves "wyndell" and makes no system: only the list is under test.
class CListCreator : public com::ISystemCreator {
public:
    CListCreator() { (void)AddCreator(this); }
    HStr Name() const override { return HStr("wyndell"); }
    bool IsAvailable() const override { return true; }
    bool GetAtribute(comSystem::eAtributes, const HStr&) const override { return false; }
    com::ISystem* Create(const com::ISystemCreateParams*, const comSystem::TResultDelegate&) override
    {
        return nullptr;
    }
};

// A store's file is the folder, one "/", and a name without a separator.
void CheckInFolder(const char* path, const char* folder)
{
    if (!path || !*path) return;
    const std::size_t length = std::strlen(folder);
    qorfuzz::Check(std::strncmp(path, folder, length) == 0 && path[length] == '/');
    qorfuzz::Check(std::strchr(path + length + 1, '/') == nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init();
    static CListCreator sCreator;
    (void)sStarted;
    res::CUnmanagedRes document;
    if (!qorfuzz::LoadTextOrBinary(data, size, document)) return 0;
    const res::CResLock root(&document);

    dtl::vector<gut::TCommunityConfigEntry> entries;
    gut::ReadCommunityConfig(root, &entries);
    qorfuzz::Check(entries.size() <= root(HStr("Community")).GetCount());
    for (unsigned i = 0; i < entries.size(); ++i) {
        qorfuzz::Check(entries[i].mConfigIndex == static_cast<int>(i));
        qorfuzz::Check(entries[i].mServerPort >= -1 && entries[i].mServerPort <= 65535);
    }

    const char* folder = fuzzcom::SaveFolder();
    gut::TCommunityModuleDeps deps;
    deps.mConfig = root;
    deps.mFolder = folder;
    gut::CCommunityModule module(deps);
    module.OnEnter();
    // Entering places the platform game service in the save folder, which
    // can make "GCenter" available beside the list's own creator: what is
    // served is asked only now.
    unsigned served = 0;
    for (const gut::TCommunityConfigEntry& entry : entries)
        if (!entry.mType.IsEmpty() && comSystem::IsAvailable(entry.mType)) ++served;
    qorfuzz::Check(module.GetCommunityCount() <= served);
    for (unsigned i = 0; i < module.GetCommunityCount(); ++i) {
        const gut::CCommunityModule::TCommunity* community = module.GetCommunity(static_cast<int>(i));
        qorfuzz::Check(comSystem::IsAvailable(community->mType));
        if (community->mReportOffLine) CheckInFolder(community->mReportOffLine->GetFilePath(), folder);
        if (community->mQueryOffLine) CheckInFolder(community->mQueryOffLine->GetFilePath(), folder);
    }
    module.OnLeave();
    qorfuzz::Check(module.GetCommunityCount() == 0);
    return 0;
}
