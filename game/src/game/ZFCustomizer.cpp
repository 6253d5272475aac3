#include "game/ZFCustomizer.h"

#include <algorithm>
#include <vector>

#include "game/GameDocs.h"
#include "game/JerseyPattern.h"

namespace qor {

namespace {

using HStrNS = CZFCustomizer::HStrNS;

} // namespace

CZFCustomizer::CZFCustomizer(res::CResManager* resources)
    : CZFCustomizer(LoadGameDocument(resources, kConfigFile), resources)
{}

CZFCustomizer::CZFCustomizer(const res::CResLock& config, res::CResManager* resources) : mConfig(config)
{
    const res::CResLock viewer = mConfig(HStrNS("viewer_goalkeeper"));
    mShowsGoalkeeper = viewer.GetType() == res::eId && viewer.AsStrId(HStrNS()) == HStrNS("true");
    mCharacter = LoadGameDocument(resources, mShowsGoalkeeper ? kGoalkeeperCharacter : kPlayerCharacter);
}

CZFCustomizer::HStrNS CZFCustomizer::GetName() const { return HStrNS("Customizer"); }

std::uint32_t CZFCustomizer::GetNumTeams() const
{
    const res::CResLock teams = mConfig(HStrNS("teams"));
    return teams.GetType() == res::eArray ? teams.GetCount() : 0u;
}

resFileId CZFCustomizer::TeamFile(std::uint32_t team, const char* key) const
{
    if (team >= GetNumTeams()) return resFileId();
    // ArrayVal follows an element that is a reference to its target.
    const res::CResLock entry = mConfig(HStrNS("teams")).ArrayVal(team);
    if (entry.GetType() != res::eDict) return resFileId();
    const res::CResLock file = entry(HStrNS(key));
    return file.GetType() == res::eFileId ? file.AsFile(resFileId()) : resFileId();
}

resFileId CZFCustomizer::GetTeamRinkFlag(std::uint32_t team) const { return TeamFile(team, "rink_flag"); }

resFileId CZFCustomizer::GetTeamRinkLogo(std::uint32_t team) const { return TeamFile(team, "rink_logo"); }

CZFCustomizer::HStrNS CZFCustomizer::GetTeamName(std::uint32_t team)
{
    static constexpr const char* kNames[kTeamNameCount] = {"IRONS",    "KODIAKS",   "PHOENIX",  "LONGBEARDS",
                                                           "REDTAILS", "TOMAHAWKS", "WATCHMEN", "WENDIGOS"};
    return HStrNS(team < kTeamNameCount ? kNames[team] : " ");
}

void CZFCustomizer::SetGraphics(gfxManager manager, gal::CRenderAPI* render)
{
    mManager = manager;
    mRender = render;
}

galTexture CZFCustomizer::GeneratePlayerTexture(const res::CResLock& entry, unsigned team, unsigned, const char* name)
{
    TJerseyColors colors;
    if (!mRender || !mManager.IsOk() || !TeamJerseyColors(mConfig, team, colors)) return galTexture();
    const res::CResLock size = entry(HStrNS("size"));
    const unsigned side = size.GetType() == res::eInt || size.GetType() == res::eUnsigned
                              ? static_cast<unsigned>(std::max(size.AsInt(0), 0))
                              : 128u;
    const std::vector<unsigned char> rgb = PaintJersey(colors, side);
    const unsigned painted = std::clamp(side, kMinJerseySize, kMaxJerseySize);
    return mManager.CreateTextureFromBytes(mRender, HStrNS(name ? name : "jersey"), painted, painted, rgb.data());
}

} // namespace qor
