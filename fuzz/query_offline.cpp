// libFuzzer target: the bytes as a community's cached query file. The cache
// loads it and answers every entry of its current player; then a player
// logs in and a result is stored, and the file the cache writes (flushed)
// must load again into a cache that answers the same request.
// Coverage: engine/src/com/CQueryOffLine.cpp engine/src/com/OffLineFile.cpp
#include <cstddef>
#include <cstdint>

#include "FuzzComFolder.h"
#include "FuzzComSystem.h"
#include "com/CQueryOffLine.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;
using fuzzcom::HStr;
using fuzzcom::Require;

constexpr std::size_t kMaxInput = 1 << 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;
    const char* folder = fuzzcom::SaveFolder();
    fuzzcom::WriteFile(std::string(folder) + "/QueryOffLine_fuzz_0.cfg", data, size);

    com::CQueryOffLine cache;
    Require(cache.Init(HStr("fuzz"), 0, folder));
    if (com::CQueryOffLine::TDataOffLinePlayer* player = cache.FindDataOffLinePlayer(cache.GetCurrentPlayer())) {
        for (unsigned i = 0; i < player->mEntries.size(); ++i) {
            const com::CQueryOffLine::TDataOffLine& entry = *player->mEntries[i];
            vyn::TDateTime date;
            Require(cache.GetResultOffLine(entry.mType, &entry.mParams, &date) != nullptr);
        }
    }

    comUser user(vyn::mem::New<fuzzcom::CUser>(HStr("P1"), HStr("P1")));
    Require(cache.SetMyUser(user));
    res::CUnmanagedRes params;
    com::CreateRequestLeaderboardParams(&params, HStr(), HStr("points"), HStr("top"), HStr("all"), HStr("global"));
    comQuery query(dtl::NewRefCounted<com::CComQuery>());
    Require(query.Get()->Init(0, HStr("RequestLeaderboard"), &params, nullptr));
    res::CUnmanagedRes answer;
    com::CreateGenericResponse(&answer, true, HStr(), HStr());
    query.Get()->SetResult(answer);
    Require(cache.Save(query));
    // Answers close together are written together: this one, now.
    Require(cache.Flush());

    com::CQueryOffLine again;
    Require(again.Init(HStr("fuzz"), 0, folder));
    Require(again.GetCurrentPlayer() == HStr("P1"));
    vyn::TDateTime date;
    Require(again.GetResultOffLine(HStr("RequestLeaderboard"), &params, &date) != nullptr);
    Require(date == query.DateTime());
    return 0;
}
