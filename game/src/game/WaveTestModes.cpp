/*
 * Answers the loader's questions about the run from two settings and one wave name. Both indices
 * go through SettingIndex, which caps them, and the wave's document is fetched through the engine
 * by the path WavePath builds. A missing engine or document is reported and gives a lock on an
 * empty reference.
 */
#include "game/WaveTestModes.h"

#include <cstdio>

#include "game/BrevinarGame.h"
#include "game/Report.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/ProviderServices.h"
#include "res/CResRef.h"
#include "res/resFileId.h"

namespace qor {

namespace {

std::uint32_t SettingIndex(CGameApp& app, const char* key, std::uint32_t last)
{
    const CSettings* settings = app.GetService<CSettings>();
    const std::uint32_t v = settings ? SettingAsIndex(settings->GetTReal(CGameApp::HStrNS(key))) : 0;
    // Too large a value is capped, not refused: a difficulty of 7 reads as 2.
    return v > last ? last : v;
}

} // namespace

std::uint32_t CWaveTestModes::GetCurrentModeOpponentTeam() const { return SettingIndex(mApp, "opponent_team", 255); }

std::uint32_t CWaveTestModes::GetCurrentModeDifficulty() const { return SettingIndex(mApp, "selected_difficulty", 2); }

void CWaveTestModes::WavePath(const char* name, char* out, unsigned size)
{
    std::snprintf(out, size, "waves/%s", name && name[0] ? name : "sample.wave");
}

res::CResLock CWaveTestModes::GetSelectedWaveResource() const
{
    // Room for 73 characters of name after "waves/"; snprintf cuts a longer one.
    char path[80];
    WavePath(mWave, path, sizeof path);
    CEngine* engine = mApp.GetEngine();
    res::CResRef doc;
    if (engine) doc = engine->GetRes(resFileId(path));
    if (doc.IsEmpty()) ReportPlayProblem("game: the wave %s could not be read; an empty wave is played", path);
    return res::CResLock(doc);
}

} // namespace qor
