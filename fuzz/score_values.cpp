// libFuzzer target: the bytes (up to the first zero) as the score-values
// setting of a score report. Every piece between ";" gives one value, a
// piece longer than the limit refuses the whole text with the values left
// as they were, and the values travel through the report's parameters
// unchanged.
// Coverage: engine/src/gut/social/CommunityConfig.cpp
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzDoc.h"
#include "com/ComParams.h"
#include "res/CUnmanagedRes.h"
#include "gut/social/CommunityConfig.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

constexpr std::size_t kMaxInput = 1 << 12;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* terminated = text.c_str(); // the setting ends at its first zero

    // The pieces, counted apart from the reader.
    const std::string setting(terminated);
    std::size_t pieces = 0;
    std::size_t longest = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = setting.find(';', start);
        const std::size_t length = (end == std::string::npos ? setting.size() : end) - start;
        if (end == std::string::npos && length == 0) break;
        ++pieces;
        longest = length > longest ? length : longest;
        if (end == std::string::npos) break;
        start = end + 1;
    }

    dtl::vector<long long> values;
    (void)values.push_back(7);
    const bool ok = gut::ParseScoreValues(terminated, &values);
    qorfuzz::Check(ok == (longest <= gut::kScoreValuePieceMax));
    qorfuzz::Check(values.size() == (ok ? pieces + 1 : 1u) && values[0] == 7);
    if (!ok) return 0;

    res::CUnmanagedRes params;
    com::CreateReportScoreParams(&params, HStr(), HStr("Points"), &values);
    dtl::vector<long long> back;
    com::LoadReportScoreParams(res::CResLock(&params), nullptr, nullptr, &back);
    qorfuzz::Check(back.size() == values.size());
    for (unsigned i = 0; i < back.size(); ++i) qorfuzz::Check(back[i] == values[i]);
    return 0;
}
