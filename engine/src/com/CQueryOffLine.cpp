// Cached query results (com/CQueryOffLine.h).
#include "com/CQueryOffLine.h"

#include <utility>

#include "com/ComParams.h"
#include "com/comGID.h"
#include "dtl/type_id.h"
#include "res/CUnmanagedRes.h"
#include "sal/libc/libc.h"
#include "sal/libc/stringOps.h"
#include "vyn/net/msg/vynNetTimeOut.h"
#include "vyn/mem/memory.h"

namespace qor::com {

namespace {

vyn::StaticHashString<vyn::CHStrMgrNS> sDefaultPlayerId("DefaultPlayerId");
vyn::StaticHashString<vyn::CHStrMgrNS> sPlayers("Players");
vyn::StaticHashString<vyn::CHStrMgrNS> sDataOffLine("DataOffLine");
vyn::StaticHashString<vyn::CHStrMgrNS> sParam("Param");
vyn::StaticHashString<vyn::CHStrMgrNS> sResult("Result");
vyn::StaticHashString<vyn::CHStrMgrNS> sDateTime("DateTime");

// Whether `kept` already is a copy of `answer`: the same names and bytes,
// the text and array tables too (the document comparison leaves those out,
// and a table laid out otherwise reads other texts from the same bytes).
// Only an unmanaged answer qualifies: any other may have released the
// tables its counts describe.
bool SameDocument(const res::CUnmanagedRes& kept, const res::CRes& answer)
{
    if (answer.GetTypeId() != dtl::TypeId<res::CUnmanagedRes>() || !answer.HasData() || !(kept == answer)) return false;
    const res::TResCounts counts = answer.GetCounts();
    const auto same = [](const std::uint32_t* a, const std::uint32_t* b, std::uint32_t words) {
        return words == 0 || (a && b && sal::MemoryCmp(a, b, 4u * words) == 0);
    };
    return same(kept.GetDataTable(), answer.GetDataTable(), counts.mDataPtrCount) &&
           same(kept.GetStrTable(), answer.GetStrTable(), counts.mStrPtrCount);
}

// A document in the one form both the cache and its file keep: copied node
// by node into an editable tree and binarized again, so that parameters read
// back from the file and parameters a writer made compare by their bytes.
res::CUnmanagedRes Normalized(const res::CRes* document)
{
    res::CUnmanagedRes out;
    if (!document || !document->HasData()) return out;
    const res::EditRes tree{res::CResLock(document)};
    if (!tree.Binarize(out)) return res::CUnmanagedRes();
    return out;
}

res::CUnmanagedRes Normalized(const res::CResLock& node)
{
    res::CUnmanagedRes out;
    if (node.IsEmpty()) return out;
    const res::EditRes tree{node};
    if (!tree.Binarize(out)) return res::CUnmanagedRes();
    return out;
}

} // namespace

bool CQueryOffLine::TDataOffLine::ParamsAreEquals(const res::CRes* params) const
{
    if (!params || !params->HasData()) return !mParams.HasData();
    return mParams == *params;
}

CQueryOffLine::TDataOffLinePlayer::~TDataOffLinePlayer()
{
    for (unsigned i = 0; i < mEntries.size(); ++i) vyn::mem::Delete(mEntries[i]);
}

CQueryOffLine::~CQueryOffLine() { CQueryOffLine::End(); }

bool CQueryOffLine::Init(const HStr& name, int index, const char* folder)
{
    End();
    if (!mFile.SetPath(folder, "QueryOffLine_%s_%d.cfg", name, index)) return false;
    mInit = true;
    mName = name;
    mIndex = index;
    (void)LoadReportsFromDisk();
    return true;
}

void CQueryOffLine::End()
{
    if (!mInit) return;
    if (mUnwritten) (void)WriteReportToDisk();
    mUnwritten = false;
    mWriteTried = false;
    for (unsigned i = 0; i < mPlayers.size(); ++i) vyn::mem::Delete(mPlayers[i]);
    mPlayers.clear();
    mInit = false;
}

bool CQueryOffLine::SetMyUser(const comUser& user)
{
    if (!user.IsOk()) return false;
    mCurrentPlayer = user.PlayerID();
    return WriteReportToDisk();
}

CQueryOffLine::TDataOffLinePlayer* CQueryOffLine::FindDataOffLinePlayer(const HStr& playerId)
{
    for (unsigned i = 0; i < mPlayers.size(); ++i)
        if (mPlayers[i]->mPlayerId == playerId) return mPlayers[i];
    return nullptr;
}

CQueryOffLine::TDataOffLine* CQueryOffLine::FindEntry(TDataOffLinePlayer& player, const HStr& type,
                                                      const res::CRes* params)
{
    for (unsigned i = 0; i < player.mEntries.size(); ++i) {
        TDataOffLine* entry = player.mEntries[i];
        if (entry->mType == type && entry->ParamsAreEquals(params)) return entry;
    }
    return nullptr;
}

bool CQueryOffLine::Save(const comQuery& query)
{
    if (!query.IsOk()) return false;
    return Save(query.Type(), query.Param(), query.Result(), query.DateTime());
}

bool CQueryOffLine::Save(const HStr& type, const res::CRes* raw, const res::CRes* result, vyn::TDateTime date)
{
    if (!mInit || mCurrentPlayer.IsEmpty()) return false;
    TDataOffLinePlayer* player = FindDataOffLinePlayer(mCurrentPlayer);
    if (!player) {
        player = vyn::mem::New<TDataOffLinePlayer>();
        if (!player) return false;
        player->mPlayerId = mCurrentPlayer;
        if (!mPlayers.push_back(player)) {
            vyn::mem::Delete(player);
            return false;
        }
    }
    // Stored parameters are in the one form: parameters with the same bytes
    // are the same without being made over (a writer's usually are).
    TDataOffLine* entry = raw && raw->HasData() ? FindEntry(*player, type, raw) : nullptr;
    res::CUnmanagedRes params;
    if (!entry) {
        params = Normalized(raw);
        entry = FindEntry(*player, type, &params);
    }
    if (!entry) {
        entry = vyn::mem::New<TDataOffLine>();
        if (!entry) return false;
        entry->mType = type;
        entry->mParams = std::move(params);
        if (!player->mEntries.push_back(entry)) {
            vyn::mem::Delete(entry);
            return false;
        }
    }
    // Only parameters are compared: the answer is kept as it came. A board
    // asked for again mostly comes back the same, bytes and names: the
    // copy kept then already is that answer.
    const bool same = result && SameDocument(entry->mResult, *result);
    if (!same && (!result || !result->HasData() || !entry->mResult.CopyFrom(*result)))
        entry->mResult = res::CUnmanagedRes();
    entry->mDate = date;
    mUnwritten = true;
    // Answers in quick succession (a menu reading its boards) make one write.
    return !WriteDue() || WriteReportToDisk();
}

bool CQueryOffLine::WriteDue() const
{
    if (!mWriteTried) return true;
    // One reading for both tests: asked every frame while a write waits.
    const auto elapsed = vynNetElapsedMili(mWriteMs);
    return elapsed >= kWriteDelayMs || elapsed < 0;
}

void CQueryOffLine::WriteIfDue()
{
    if (mInit && mUnwritten && WriteDue()) (void)WriteReportToDisk();
}

bool CQueryOffLine::Flush() { return !mInit || !mUnwritten || WriteReportToDisk(); }

const res::CRes* CQueryOffLine::GetResultOffLine(const HStr& type, const res::CRes* params, vyn::TDateTime* date)
{
    if (mCurrentPlayer.IsEmpty()) return nullptr;
    TDataOffLinePlayer* player = FindDataOffLinePlayer(mCurrentPlayer);
    if (!player) return nullptr;
    const res::CUnmanagedRes normal = Normalized(params);
    TDataOffLine* entry = FindEntry(*player, type, &normal);
    if (!entry) return nullptr;
    if (date) *date = entry->mDate;
    return &entry->mResult;
}

bool CQueryOffLine::LoadReportsFromDisk()
{
    res::CUnmanagedRes document;
    if (!mFile.Load(document)) return false;
    const res::CResLock root(&document);
    const res::CResLock current = root.DictFind(sDefaultPlayerId);
    mCurrentPlayer = ReadId(current);
    const res::CResLock players = root.DictFind(sPlayers);
    const unsigned playerCount = ListCount(players);
    for (unsigned i = 0; i < playerCount; ++i) {
        const res::CResLock record = players.ArrayVal(i);
        auto* player = vyn::mem::New<TDataOffLinePlayer>();
        if (!player) break;
        player->mPlayerId = ReadText(record.DictFind(gid_PlayerId));
        const res::CResLock entries = record.DictFind(sDataOffLine);
        const unsigned entryCount = ListCount(entries);
        for (unsigned j = 0; j < entryCount; ++j) {
            const res::CResLock stored = entries.ArrayVal(j);
            auto* entry = vyn::mem::New<TDataOffLine>();
            if (!entry) break;
            entry->mType = ReadText(stored.DictFind(gid_Type));
            entry->mParams = Normalized(stored.DictFind(sParam));
            entry->mResult = Normalized(stored.DictFind(sResult));
            vyn::TDateTime date;
            date.SetFromSeconds1900(ReadInt64(stored.DictFind(sDateTime)));
            entry->mDate = date;
            if (!player->mEntries.push_back(entry)) {
                vyn::mem::Delete(entry);
                break;
            }
        }
        if (!mPlayers.push_back(player)) {
            vyn::mem::Delete(player);
            break;
        }
    }
    return true;
}

bool CQueryOffLine::WriteReportToDisk()
{
    // Tried: a file that cannot be written is not tried again every frame.
    mWriteTried = true;
    mWriteMs = vynNetClockMili();
    res::EditRes document;
    res::EditResRef root = document.GetRoot();
    res::EditResRef players = document.Create(res::eArray);
    if (root.IsEmpty() || players.IsEmpty()) return false;
    for (unsigned i = 0; i < mPlayers.size(); ++i) {
        const TDataOffLinePlayer& player = *mPlayers[i];
        res::EditResRef record = document.Create(res::eDict);
        res::EditResRef entries = document.Create(res::eArray);
        if (record.IsEmpty() || entries.IsEmpty()) return false;
        bool ok = bool(record.AddPair(static_cast<const HStr&>(gid_PlayerId),
                                      res::StrData(player.mPlayerId.c_str(), player.mPlayerId.GetLength())));
        for (unsigned j = 0; ok && j < player.mEntries.size(); ++j) {
            const TDataOffLine& entry = *player.mEntries[j];
            res::EditResRef stored = document.Create(res::eDict);
            char date[64];
            sal::Int64ToStr(date, sizeof(date), entry.mDate.GetSecondsFrom1900());
            ok = !stored.IsEmpty() &&
                 stored.AddPair(static_cast<const HStr&>(gid_Type),
                                res::StrData(entry.mType.c_str(), entry.mType.GetLength())) &&
                 (!entry.mParams.HasData() ||
                  stored.AddPair(static_cast<const HStr&>(sParam), res::CResLock(&entry.mParams))) &&
                 (!entry.mResult.HasData() ||
                  stored.AddPair(static_cast<const HStr&>(sResult), res::CResLock(&entry.mResult))) &&
                 stored.AddPair(static_cast<const HStr&>(sDateTime), res::StrData(date)) && entries.Add(stored);
        }
        if (!ok || !record.AddPair(static_cast<const HStr&>(sDataOffLine), entries) || !players.Add(record))
            return false;
    }
    if (!root.AddPair(static_cast<const HStr&>(sDefaultPlayerId), mCurrentPlayer) ||
        !root.AddPair(static_cast<const HStr&>(sPlayers), players))
        return false;
    if (!mFile.Save(document, TOffLineFile::EWrite::eCache)) return false;
    mUnwritten = false;
    return true;
}

} // namespace qor::com
