// The game-data manager: the provider list, query binding, and the
// game-data document.
#include "gui/game/GameDataManager.h"

#include <algorithm>
#include <cstring>

#include "gui/game/GameDataQuery.h"
#include "gui/game/IGameDataProvider.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/util_io.h"
#include "sal/DebugLog.h"
#include "sal/libc/stringOps.h"
#include "vyn/io/FileId.h"
#include "vyn/io/FileSystem.h"

namespace qor::gui {

namespace {

const CGameDataManager::HStrNS& VersionKey()
{
    // A static name: resolved again whenever the name manager starts.
    static const vyn::StaticHashString<vyn::CHStrMgrNS> key("version");
    return key;
}

void LogFile(const vyn::io::CFileId& file, const char* what)
{
    char line[1200];
    sal::SPrintf(line, sizeof line, "game data %s: %s", file.GetFullNameNoCopy(), what);
    QOR_LOG(eLibGui, eLogError, "%s", line);
}

} // namespace

std::uint32_t CGameDataManager::LowerBound(const HStrNS& id) const
{
    std::uint32_t lo = 0;
    std::uint32_t hi = mProviders.size();
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (mProviders[mid].mId < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool CGameDataManager::AddProvider(IGameDataProvider* provider)
{
    if (!provider) return false;
    const HStrNS id = provider->GetId();
    const std::uint32_t at = LowerBound(id);
    bool added = true;
    if (at < mProviders.size() && mProviders[at].mId == id) {
        mProviders[at].mProvider = provider;
    } else {
        TEntry entry;
        entry.mId = id;
        entry.mProvider = provider;
        added = mProviders.insert(mProviders.begin() + at, entry) != nullptr;
    }
    provider->SetGameDataManager(this);
    return added;
}

void CGameDataManager::RemoveProvider(IGameDataProvider* provider)
{
    if (!provider) return;
    const HStrNS id = provider->GetId();
    const std::uint32_t at = LowerBound(id);
    if (at < mProviders.size() && mProviders[at].mId == id) mProviders.erase(mProviders.begin() + at);
}

IGameDataProvider* CGameDataManager::FindProvider(const HStrNS& id) const
{
    const std::uint32_t at = LowerBound(id);
    return at < mProviders.size() && mProviders[at].mId == id ? mProviders[at].mProvider : nullptr;
}

void CGameDataManager::End() { mProviders.clear(); }

void CGameDataManager::CreateQuery(CGameDataQuery* query, const res::CResLock& description)
{
    if (!query) return;
    query->mProvider = nullptr;
    const res::CResLock head = description.ArrayVal(0);
    if (head.GetType() != res::eId) return;
    IGameDataProvider* provider = FindProvider(head.AsStrId(HStrNS()));
    if (!provider || mQueryDepth >= kMaxQueryDepth) return;
    query->mProvider = provider;
    ++mQueryDepth;
    provider->CreateQuery(query, description);
    --mQueryDepth;
}

bool CGameDataManager::Save(res::EditResRef root)
{
    res::EditRes* doc = root.GetBase();
    if (!doc) return false;
    // The list is ordered by where its names live in memory, which differs
    // between runs: the blocks go out in the order of their names, so the
    // same game data always makes the same file.
    dtl::vector<std::uint32_t> order;
    if (!order.reserve(mProviders.size())) return false;
    for (std::uint32_t i = 0; i < mProviders.size(); ++i) (void)order.push_back(i);
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
        return std::strcmp(mProviders[a].mId.c_str(), mProviders[b].mId.c_str()) < 0;
    });
    for (const std::uint32_t i : order) {
        res::EditResRef block = doc->Create(res::eDict);
        if (block.IsEmpty()) return false;
        mProviders[i].mProvider->Serialize(block);
        if (!root.AddPair(mProviders[i].mId, block)) return false;
    }
    return static_cast<bool>(root.AddPair(VersionKey(), mVersion));
}

bool CGameDataManager::Save(const vyn::io::CFileId& file)
{
    res::EditRes doc;
    res::CUnmanagedRes binary;
    if (!Save(doc.GetRoot()) || !doc.Binarize(binary)) {
        LogFile(file, "the document could not be made");
        return false;
    }
    resFileId target;
    target.SetFileId(file);
    // Written to memory first and stored with one write that replaces the
    // old file only when complete: a failed save never leaves half a file.
    if (!mFiles || !res::SaveRes(*mFiles, target, binary, res::eCompressionNone, false)) {
        LogFile(file, "could not be written");
        return false;
    }
    return true;
}

bool CGameDataManager::Load(const res::CResLock& document)
{
    if (document.GetType() != res::eDict) return false;
    const res::CResLock version = document(VersionKey());
    const float v = version.IsEmpty() ? 0.0f : version.AsFloat(0.0f);
    // What the providers hold now, in this manager's own format: a refusal
    // partway puts back those already handed a block, so a load is all or
    // nothing (half a save beside the defaults is a state no game wrote).
    res::EditRes held;
    res::CUnmanagedRes heldBinary;
    const bool kept = Save(held.GetRoot()) && held.Binarize(heldBinary);
    const res::CResLock before(&heldBinary);
    for (std::uint32_t i = 0; i < mProviders.size(); ++i) {
        const res::CResLock block = document(mProviders[i].mId);
        if (block.IsEmpty()) continue;
        if (mProviders[i].mProvider->UnSerialize(block, v)) continue;
        for (std::uint32_t j = 0; kept && j <= i; ++j) {
            const res::CResLock own = before(mProviders[j].mId);
            if (!document(mProviders[j].mId).IsEmpty() && !own.IsEmpty())
                (void)mProviders[j].mProvider->UnSerialize(own, mVersion);
        }
        return false;
    }
    return true;
}

bool CGameDataManager::Load(const vyn::io::CFileId& file)
{
    vyn::io::CFileSystem* fs = mFiles;
    if (!fs || !fs->FileExists(file)) return false;
    vyn::IInputStream* in = fs->OpenInputStream(file);
    if (!in) {
        LogFile(file, "could not be opened");
        return false;
    }
    res::CUnmanagedRes doc;
    const bool read = res::LoadRes(in, doc);
    static_cast<void>(fs->Close(in)); // the document is read; nothing is lost if closing fails
    if (!read) {
        LogFile(file, "is damaged or not a game-data document; nothing was loaded");
        return false;
    }
    const res::CResLock root(&doc);
    if (root.GetType() != res::eDict) {
        LogFile(file, "its root is not a dictionary; nothing was loaded");
        return false;
    }
    return Load(root);
}

} // namespace qor::gui
