#pragma once
// The seed of a new stand-in service file: a text resource document that
// names the local player, the leaderboards (one id per device kind, a title
// and whether lower scores rank first), the achievement descriptions and the
// picture they show (a PNG file beside the seed, named by a plain name).
//
//   {
//     .local { .id "G:1000001" .alias "Player" }
//     .picture "placeholder.png"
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
#include <functional>
#include <string>
#include <vector>

#include "com/gcenter/sqlite/GameSvcStore.h"

namespace qor::com::gcsvc {

constexpr unsigned kMaxSeedEntries = 256;
constexpr std::size_t kMaxSeedBytes = 1u << 20;

// The bytes of the picture file a seed names (a plain name, checked before
// it is asked for); empty when it cannot be read.
using TSeedPictureReader = std::function<std::vector<std::uint8_t>(const std::string& name)>;

// Writes the seed into `store` in one transaction (the local player, the
// categories of the device kind, the achievements, each with the seed's
// picture). False, with nothing written, when the document is refused, its
// achievements name no picture, the picture is not a PNG file, or a write
// fails.
bool LoadGameSvcSeed(const void* text, std::size_t size, bool pad, const TSeedPictureReader& readPicture,
                     CGameSvcStore* store);

// Whether `name` is a plain file name: not empty, no folder step, not "." or
// "..", no control byte.
bool IsPlainFileName(const std::string& name);

} // namespace qor::com::gcsvc
