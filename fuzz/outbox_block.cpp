// libFuzzer target: the bytes as the community outbox's block of
// "settings.dat" (text when the input opens with '{' past any comments,
// else binary with its digest appended), read into an outbox; players from
// the input's first bytes log in and are restored; the block written then,
// read and written again, gives the same block.
#include <cstdint>
#include <cstring>

#include "FuzzDoc.h"
#include "game/StuffToBeSentManager.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "vyn/Notify.h"
#include "vyn/vyn.h"

using namespace qor;
using HStrNS = CStuffToBeSentManager::HStrNS;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

class CPlayers final : public IOutboxCommunities {
public:
    std::uint32_t GetCommunityCount() const override { return 2; }
    HStrNS GetCommunityType(std::uint32_t index) const override { return HStrNS(index ? "GCenter" : "wyndell"); }
    bool IsPlayerBound(std::uint32_t index) const override { return !(index ? mGCenter : mWyndell).empty(); }
    HStrNS GetPlayerID(std::uint32_t index) const override { return HStrNS((index ? mGCenter : mWyndell).c_str()); }
    std::string mWyndell;
    std::string mGCenter;
};

bool Written(CStuffToBeSentManager& outbox, res::CUnmanagedRes& out)
{
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    outbox.Serialize(root);
    return doc.Binarize(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr);
    }();
    if (!sReady || size > (1u << 16)) return 0;
    qorfuzz::CRawDoc block;
    if (!qorfuzz::LoadTextOrBinary(data, size, block)) return 0;

    CPlayers players;
    CStuffToBeSentManager outbox(size > 0 && (data[0] & 1) != 0);
    outbox.SetCommunities(&players);
    qorfuzz::Check(outbox.UnSerialize(res::CResLock(&block), 1.0f));
    // Players named by stored entries log in, so restores find records.
    if (size > 1 && outbox.GetStoredUserCount() > 0) {
        const auto* record = outbox.GetStoredUser(data[1] % outbox.GetStoredUserCount());
        (record->mCommunity ? players.mWyndell : players.mGCenter) = record->mUserId.c_str();
        if (players.mWyndell.empty() && players.mGCenter.empty()) players.mWyndell = "fuzz";
    }
    (void)outbox.__RestoreData();
    outbox.QueueLeaderboardReport(HStrNS("ZF_Time_1_PRO"), HStrNS("12"), true);
    outbox.QueueAchievementReport(3, 10.0f, false);
    res::CUnmanagedRes first;
    qorfuzz::Check(Written(outbox, first));

    // Read and written again by an outbox nobody is logged in on.
    CPlayers nobody;
    CStuffToBeSentManager again;
    again.SetCommunities(&nobody);
    qorfuzz::Check(again.UnSerialize(res::CResLock(&first), 1.0f));
    res::CUnmanagedRes second;
    qorfuzz::Check(Written(again, second));
    CStuffToBeSentManager third;
    third.SetCommunities(&nobody);
    qorfuzz::Check(third.UnSerialize(res::CResLock(&second), 1.0f));
    res::CUnmanagedRes last;
    qorfuzz::Check(Written(third, last));
    qorfuzz::Check(res::CResLock(&second) == res::CResLock(&last));
    return 0;
}
