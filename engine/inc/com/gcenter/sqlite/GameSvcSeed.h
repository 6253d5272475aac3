#pragma once
// The seed of a new stand-in service file: a text resource document that
// names the local player, the leaderboards (one id per device kind, a title
// and whether lower scores rank first) and the achievement descriptions.
//
//   {
//     .local { .id "G:1000001" .alias "Player" }
//     .leaderboards [ { .phone "hockey.goals" .pad "hockey.goals.pad" .title "Goals" .ascending false } ]
//     .achievements [ { .id "first_goal" .title "First goal" .achieved "Scored"
//                       .unachieved "Score a goal" .points 10 .hidden false } ]
//   }
//
// Every text is bounded (CGameSvcStore::kMaxText) and so are the counts
// (kMaxSeedEntries per list); a document that breaks a bound, misses an id or
// is not a text document is refused whole: nothing is written.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "com/gcenter/sqlite/GameSvcStore.h"

namespace qor::com::gcsvc {

constexpr unsigned kMaxSeedEntries = 256;
constexpr std::size_t kMaxSeedBytes = 1u << 20;

// Writes the seed into `store` in one transaction (the local player, the
// categories of the device kind, the achievements, each with `picture`).
// False, with nothing written, when the document is refused or a write fails.
bool LoadGameSvcSeed(const void* text, std::size_t size, bool pad, const std::vector<std::uint8_t>& picture,
                     CGameSvcStore* store);

} // namespace qor::com::gcsvc
