/*
 * Looks up the teams' files in the configuration and composes the player's jersey texture from a
 * palette, a diffuse picture, a mask and lettering. GeneratePlayerTexture loads picture and mask
 * on each call, while RealTimeGeneratePlayerTexture draws on what PrepareRealTimeJersey put into
 * mRealTime, so that preparation comes first. Failing steps leave their reason in `why`, and the
 * outermost method reports it. No texture is made until SetGraphics has supplied a renderer and a
 * usable manager.
 */
#include "game/ZFCustomizer.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/GameDocs.h"
#include "game/JerseyLettering.h"
#include "game/PlayContext.h"
#include "game/Report.h"
#include "gui/game/Settings.h"
#include "res/CQDFFactory.h"
#include "vyn/io/FileSystem.h"

namespace qor {

namespace {

using HStrNS = CZFCustomizer::HStrNS;

// Without a manager or a file name nothing is loaded and the lock is empty. Nothing is reported
// here; the callers pass the lock on to code that gives the reason.
res::CResLock LoadTexture(res::CResManager* manager, const resFileId& file)
{
    if (!manager || file.IsEmpty()) return res::CResLock();
    res::CResIdQDF<res::CBinRes> loader(manager, file);
    const res::CResRef ref(loader.Load());
    return res::CResLock(ref);
}

// A whole-number setting stored as a real: the fraction dropped, negative
// values and NaN 0, values beyond 32 bits the largest (refused later as an
// index beyond its list).
std::uint32_t WholeSetting(float value)
{
    if (!(value > 0.0f)) return 0;
    // The largest float below 2^32, where neighbours lie 256 apart; converting 2^32 or more to 32
    // bits would be undefined.
    if (value >= 4294967040.0f) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

} // namespace

CZFCustomizer::CZFCustomizer(res::CResManager* resources)
    : CZFCustomizer(LoadGameDocument(resources, kConfigFile), resources)
{}

CZFCustomizer::CZFCustomizer(const res::CResLock& config, res::CResManager* resources)
    : mConfig(config), mResources(resources)
{
    const res::CResLock viewer = mConfig(HStrNS("viewer_goalkeeper"));
    // Only an identifier node holding "true" counts; a missing entry or a node of another type
    // selects the player's character.
    mShowsGoalkeeper = viewer.GetType() == res::eId && viewer.AsStrId(HStrNS()) == HStrNS("true");
    mCharacter = LoadGameDocument(resources, mShowsGoalkeeper ? kGoalkeeperCharacter : kPlayerCharacter);
    // The result is ignored on purpose: a customizer is still built when the screen positions
    // cannot be taken over.
    if (resources) (void)SetScreenPositions(LoadGameDocument(resources, kScreenPositionsFile));
}

CZFCustomizer::HStrNS CZFCustomizer::GetName() const { return HStrNS("Customizer"); }

// Anything but an array counts as no teams, which makes TeamFile refuse every index.
std::uint32_t CZFCustomizer::GetNumTeams() const
{
    const res::CResLock teams = mConfig(HStrNS("teams"));
    return teams.GetType() == res::eArray ? teams.GetCount() : 0u;
}

// Checks the shape at each level before going deeper. A team beyond the list, an entry that is no
// dictionary and a value that is no file all give the same empty id, so callers cannot tell them
// apart.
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

// The names are fixed here and do not come from the configuration; a team past the table gets a
// single space, not an empty name.
CZFCustomizer::HStrNS CZFCustomizer::GetTeamName(std::uint32_t team)
{
    static constexpr const char* kNames[kTeamNameCount] = {"IRONS",    "KODIAKS",   "PHOENIX",  "LONGBEARDS",
                                                           "REDTAILS", "TOMAHAWKS", "WATCHMEN", "WENDIGOS"};
    return HStrNS(team < kTeamNameCount ? kNames[team] : " ");
}

bool CZFCustomizer::IsGCAvailable(HStrNS& nick, unsigned, int) const
{
    // Emptied first, so that a false result never leaves an earlier name behind.
    nick = HStrNS();
    if (!mCommunity) return false;
    const HStrNS gameCenter("GCenter");
    std::uint32_t found = 0;
    bool listed = false;
    // The loop runs on after a match, so among several entries of this type the last one is used.
    for (std::uint32_t i = 0; i < mCommunity->GetCommunityCount(); ++i)
        if (mCommunity->GetCommunityType(i) == gameCenter) {
            found = i;
            listed = true;
        }
    // A separate variable, so that `nick` stays empty even if the failing call wrote something.
    HStrNS user;
    if (!listed || !mCommunity->GetMyUserNick(found, user)) return false;
    nick = user;
    return true;
}

void CZFCustomizer::SetGraphics(gfxManager manager, gal::CRenderAPI* render)
{
    mManager = manager;
    mRender = render;
}

// A missing context or missing settings read as an empty text, so callers need no test for either.
const char* CZFCustomizer::Setting(const char* key) const
{
    return mContext && mContext->mSettings ? mContext->mSettings->GetString(HStrNS(key)) : "";
}

// Reads at most `limit` bytes. A shorter file still succeeds with a smaller `out`, and a longer
// one is cut; false means that the file could not be named or opened.
bool CZFCustomizer::ReadMask(const resFileId& file, std::size_t limit, std::vector<std::uint8_t>& out) const
{
    out.clear();
    char path[resFileId::kFullNameSize];
    if (!mFiles || !file.GetFullName(path, sizeof path)) return false;
    const vyn::io::CFileId id(path);
    vyn::IInputStream* in = mFiles->OpenInputStream(id);
    if (!in) return false;
    out.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        // Asks for at most 65536 bytes at a time. Read may deliver fewer than asked, so the loop
        // continues until the limit or a read of 0.
        const unsigned int want = static_cast<unsigned int>(std::min<std::size_t>(limit - got, 1u << 16));
        const unsigned int read = in->Read(out.data() + got, want);
        if (read == 0) break;
        got += read;
    }
    (void)mFiles->Close(in); // read already; nothing to lose
    // Drops the unfilled tail, so that the size handed to the composer is the number of bytes
    // really read.
    out.resize(got);
    return true;
}

bool CZFCustomizer::ComposePlayerJersey(const res::CResLock& entry, unsigned team, unsigned skin,
                                        std::vector<std::uint8_t>& rgb, TJerseyEntry& read, const char*& why)
{
    TJerseyPalette palette;
    // The entry must be read before the steps below, which take the file names and the pixel count
    // from `read`. The || stops at the first failure, so `why` belongs to that step.
    if (!AssembleJerseyPalette(mConfig, team, skin, palette, why) || !ReadJerseyEntry(entry, read, why)) return false;
    // Stays in scope until ComposeJersey has used the bytes obtained from it.
    const res::CResLock diffuse = LoadTexture(mResources, read.mDiffuse);
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    if (!JerseyDiffuseBytes(diffuse, bytes, size, why)) return false;
    std::vector<std::uint8_t> mask;
    if (!ReadMask(read.mMask, read.Pixels(), mask)) {
        // ReadMask gives no reason of its own, so it is set here.
        why = "the mask cannot be read";
        return false;
    }
    CJerseyLettering lettering(mContext ? mContext->mTextProvider : nullptr);
    return ComposeJersey(read, bytes, size, mask.data(), mask.size(), palette, &lettering, Setting("player_name"),
                         Setting("player_number"), rgb, why);
}

// No length is passed along, so `rgb` must cover the entry's full width and height. A null `name`
// becomes an empty one, and the texture name is cut to 99 characters.
galTexture CZFCustomizer::MakeTexture(const std::uint8_t* rgb, const TJerseyEntry& entry, const char* name)
{
    if (!mRender || !mManager.IsOk()) return galTexture();
    char textureName[100];
    std::snprintf(textureName, sizeof textureName, "CZFCustomizer::GeneratePlayerTexture(%s)", name ? name : "");
    return mManager.CreateTextureFromBytes(mRender, HStrNS(textureName), entry.mWidth, entry.mHeight, rgb);
}

galTexture CZFCustomizer::GeneratePlayerTexture(const res::CResLock& entry, unsigned team, unsigned skin,
                                                const char* name)
{
    std::vector<std::uint8_t> rgb;
    TJerseyEntry read;
    const char* why = "";
    if (!ComposePlayerJersey(entry, team, skin, rgb, read, why)) {
        ReportPlayProblem("jersey %s of team %u, skin %u is not made: %s", name ? name : "", team, skin, why);
        return galTexture();
    }
    const galTexture made = MakeTexture(rgb.data(), read, name);
    if (mManager.IsOk()) mManager.Garbage();
    return made;
}

// Loads once what the set-up screen's later compositions reuse: picture and mask of the
// character's first texture entry. It has to succeed before RealTimeGeneratePlayerTexture is of
// use.
bool CZFCustomizer::PrepareRealTimeJersey()
{
    TJerseyEntry read;
    const char* why = "";
    const res::CResLock entry = mCharacter(HStrNS("textures")).ArrayVal(0);
    std::vector<std::uint8_t> mask;
    // This branch is empty because `why` is already filled; control drops to the report below. The
    // mask is then read up to kJerseyMaxPixels, not up to the entry's own pixel count as in
    // ComposePlayerJersey.
    if (!ReadJerseyEntry(entry, read, why)) {
    } else if (!ReadMask(read.mMask, kJerseyMaxPixels, mask)) {
        why = "the mask cannot be read";
    } else if (mRealTime.Prepare(LoadTexture(mResources, read.mDiffuse), mask.data(), mask.size(), why)) {
        return true;
    }
    ReportPlayProblem("the set-up screen's jersey is not prepared: %s", why);
    return false;
}

galTexture CZFCustomizer::RealTimeGeneratePlayerTexture(const res::CResLock& entry, unsigned team, unsigned skin,
                                                        const char* name)
{
    TJerseyPalette palette;
    TJerseyEntry read;
    const char* why = "";
    const std::uint8_t* rgb = nullptr;
    CJerseyLettering lettering(mContext ? mContext->mTextProvider : nullptr);
    // `rgb` is set by the last of the three steps, so it is used only after all have succeeded.
    if (!AssembleJerseyPalette(mConfig, team, skin, palette, why) || !ReadJerseyEntry(entry, read, why) ||
        !mRealTime.Compose(read, palette, &lettering, Setting("player_name"), Setting("player_number"), rgb, why)) {
        ReportPlayProblem("jersey %s of team %u, skin %u is not made: %s", name ? name : "", team, skin, why);
        return galTexture();
    }
    return MakeTexture(rgb, read, name);
}

} // namespace qor

namespace qor {

// Recomposes the jersey for the selected team and skin and puts it on the shown skater. Without
// settings both indices are 0.
galTexture CZFCustomizer::UpdatePlayerModel()
{
    const gui::CSettings* settings = mContext ? mContext->mSettings : nullptr;
    const std::uint32_t team = settings ? WholeSetting(settings->GetTReal(HStrNS("selected_team"))) : 0;
    const std::uint32_t skin = settings ? WholeSetting(settings->GetTReal(HStrNS("selected_skin"))) : 0;
    // The same entry PrepareRealTimeJersey read; another one might not match the picture and mask
    // held in mRealTime.
    const res::CResLock entry = mCharacter(HStrNS("textures")).ArrayVal(0);
    const galTexture texture = RealTimeGeneratePlayerTexture(entry, team, skin, "PlayerSetupScreen");
    // Without a skater the finished texture still goes back to the caller.
    if (texture.IsEmpty() || !mShownSkater) return texture;
    const res::CResLock wearers = mCharacter(HStrNS("lods")).ArrayVal(0)(HStrNS("customizer"));
    for (std::uint32_t i = 0; i < wearers.GetCount(); ++i) {
        const res::CResLock wearer = wearers.ArrayVal(i);
        const res::CResLock visual = wearer(HStrNS("visual"));
        const res::CResLock material = wearer(HStrNS("material"));
        // A wearer lacking either identifier is passed over; the others still receive the texture.
        if (visual.GetType() != res::eId || material.GetType() != res::eId) continue;
        mShownSkater->AssignTextureToVisual(0, visual.AsStrId(HStrNS()), material.AsStrId(HStrNS()), texture);
    }
    return texture;
}

} // namespace qor
