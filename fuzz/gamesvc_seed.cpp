// libFuzzer target: the bytes as the seed document of a new stand-in game
// service file (both device kinds), written into a store in memory. A seed
// is taken whole or refused whole: after a refusal the store is empty, after
// success it names a local player and keeps every list within its bound.
// Coverage: engine/src/com/gcenter/sqlite/GameSvcSeed.cpp engine/src/com/gcenter/sqlite/GameSvcStore.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "com/gcenter/sqlite/GameSvcSeed.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor::com::gcsvc;

constexpr std::size_t kMaxInput = 1 << 16;

void Require(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    static const bool sStarted = qor::vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;
    for (bool pad : {false, true}) {
        CGameSvcStore store;
        Require(store.Open(":memory:"));
        // Any plain name reads as a picture, so the whole document is tried.
        const bool taken = LoadGameSvcSeed(
            data, size, pad,
            [](const std::string& name) {
                Require(IsPlainFileName(name));
                return std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
            },
            &store);
        TPlayer local;
        Require(store.LocalPlayer(&local) == taken);
        Require(store.IsEmpty() == !taken);
        std::vector<TCategory> boards;
        std::vector<TAchievement> list;
        Require(store.Categories(&boards) && store.Achievements(&list));
        Require(boards.size() <= kMaxSeedEntries && list.size() <= kMaxSeedEntries);
        if (!taken) Require(boards.empty() && list.empty());
    }
    return 0;
}
