// libFuzzer target: the community server's catalogue document, read as text.
// Whatever the bytes, a catalogue is either refused with a message and left
// as it was, or accepted within its bounds with ids that are unique.
// Coverage: tools/qcommunityd/Catalogue.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Catalogue.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1 << 16)) return 0;
    static const bool sStarted = qor::vyn::CHStrMgr::mHolder.Init();
    Require(sStarted);
    using qor::communityd::CCatalogue;
    CCatalogue catalogue;
    std::string error;
    Require(catalogue.Parse("{ .Leaderboards [ { .Id \"A\" } ] }", error));
    const bool ok = catalogue.Parse(std::string(reinterpret_cast<const char*>(data), size), error);
    if (!ok) {
        Require(!error.empty() && catalogue.Categories().size() == 1);
        return 0;
    }
    Require(catalogue.Categories().size() <= CCatalogue::kMaxEntries);
    Require(catalogue.Achievements().size() <= CCatalogue::kMaxEntries);
    for (std::size_t i = 0; i < catalogue.Categories().size(); ++i) {
        const auto& c = catalogue.Categories()[i];
        Require(!c.mId.empty() && c.mId.size() <= CCatalogue::kMaxText);
        Require(catalogue.FindCategory(c.mId) == &c);
    }
    for (const auto& a : catalogue.Achievements()) {
        Require(!a.mId.empty() && a.mPoints >= 0);
        Require(catalogue.FindAchievement(a.mId) == &a);
    }
    return 0;
}
