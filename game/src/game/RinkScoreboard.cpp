/*
 * Builds the results picture for the rink scoreboard and swaps it with the logo.
 * CreateRinkScoreDisplayTexture copies the stored background into a heap bitmap, has ShowScores
 * blend the page's text over it, makes a texture of the bytes and hands that to
 * SetRinkScoreDisplayTexture, which finds the board in the scene by name. LoadLogo has to run
 * before a reset can bring the logo back, since the reset just puts up mRinkLogoTexture.
 */
#include "game/RinkScoreboard.h"

#include <cstring>
#include <memory>
#include <new>

#include "game/GameDocs.h"
#include "game/Report.h"
#include "game/ScoreboardBlend.h"
#include "gfx/api/gfxMaterial.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxScnObj.h"
#include "gfx/api/gfxVisual.h"
#include "gui/base/CTextProvider.h"
#include "gui/game/Settings.h"
#include "gut/scene/CSceneManager.h"
#include "res/BinArray.h"
#include "res/CResLock.h"

namespace qor {

namespace {

using HStr = CRinkScoreboard::HStr;

} // namespace

bool CopyScoreboardBackground(const res::CResLock& root, unsigned char* bitmap)
{
    const res::CResLock mips = root.DictFind(HStr("Mips"));
    res::BinArray level = mips.ArrayVal(0).AsBinArray(res::BinArray());
    // When element 0 yields no data, "Mips" itself is tried as the array; if that fails too, mData
    // stays null and the size counts as 0.
    if (!level.mData) level = mips.AsBinArray(res::BinArray());
    // Multiplied in 64 bits, so a product past 32 bits is not cut before it is compared with 256 *
    // 256 * 3 = 196608.
    const std::uint64_t bytes = level.mData ? std::uint64_t{level.mElemSize} * level.mCount : 0;
    if (bytes < kScoreboardBytes) {
        ReportPlayProblem("%s: the top level of \"Mips\" holds %llu bytes, the scoreboard needs %u; the logo stays",
                          kScoreboardBackground, static_cast<unsigned long long>(bytes), kScoreboardBytes);
        return false;
    }
    std::memcpy(bitmap, level.mData, kScoreboardBytes);
    return true;
}

void PutScoreboardTexture(const gfxScnObj& board, const galTexture& texture)
{
    // Registered on first use, like any named parameter; looked up on each
    // call (a picture change is rare), never kept past the runtime that
    // registered it.
    const CPropDef uOffset(HStr("uoffset0"), PropTypeOf<float>());
    const CPropDef vOffset(HStr("voffset0"), PropTypeOf<float>());
    for (int v = 0; v < board.GetNumVisuals(); ++v) {
        const gfxVisual visual = board.GetVisual(v);
        const int found = visual.FindMaterial(HStr("default"));
        if (found < 0) continue;
        gfxMaterial material = visual.GetMaterial(static_cast<unsigned>(found));
        const unsigned map = material.FindTexture(HStr("texture0"));
        const unsigned u = material.Find(uOffset), w = material.Find(vOffset);
        // Offsets left over from earlier use would show the picture shifted. Each parameter is
        // checked on its own, so a material that lacks one still gets the others.
        if (u != gfxMaterial::kInvalid) (void)material.SetReal(u, 0.0f);
        if (w != gfxMaterial::kInvalid) (void)material.SetReal(w, 0.0f);
        if (map != gfxMaterial::kInvalid) (void)material.SetTexture(map, texture);
    }
}

void CRinkScoreboard::LoadLogo() { mRinkLogoTexture = mServices.mManager.GetTexture(resFileId(kScoreboardLogo)); }

TScoreboardValues CRinkScoreboard::Values() const
{
    TScoreboardValues values = mSource ? mSource->GetScoreboardValues() : TScoreboardValues();
    values.mShowboatBonus = mServices.mSettings ? mServices.mSettings->GetInt(HStr("showboat_bonus")) : 0;
    return values;
}

bool CRinkScoreboard::CreateRinkScoreDisplayTexture()
{
    std::unique_ptr<unsigned char[]> bitmap(new (std::nothrow) unsigned char[kScoreboardBytes]);
    if (!bitmap) return false;
    {
        // The background's lock ends here, before any text is drawn.
        const res::CResLock root = LoadGameDocument(mServices.mResManager, kScoreboardBackground);
        if (!CopyScoreboardBackground(root, bitmap.get())) return false;
    }
    // Without a text provider the bare background still becomes the texture; without a source the
    // page is the wave-test one with zero scores.
    if (mServices.mTextProvider)
        ShowScores(*mServices.mTextProvider, bitmap.get(), GVec2<unsigned int>(kScoreboardSide, kScoreboardSide),
                   mSource ? mSource->GetCurrentMode() : eScoreboardWaveTest);
    galTexture texture = mServices.mManager.CreateTextureFromBytes(mServices.mRender,
                                                                   HStr("CBrevinarGame::CreateRinkScoreDisplayTexture"),
                                                                   kScoreboardSide, kScoreboardSide, bitmap.get());
    // The pixels go as soon as the texture call returns, so the texture must not depend on this
    // buffer.
    bitmap.reset();
    // An empty texture goes up all the same: the scoreboard shows nothing
    // rather than a stale page.
    SetRinkScoreDisplayTexture(texture);
    mServices.mManager.Garbage();
    return true;
}

void CRinkScoreboard::ShowScores(gui::CTextProvider& provider, unsigned char* pixels, GVec2<unsigned int> size,
                                 std::uint32_t mode) const
{
    // Colour and font are state of the shared provider, so both are set before the first text is
    // created.
    provider.mColor = gal::TColor{1.0f, 1.0f, 1.0f, 1.0f};
    const TScoreboardPage page = BuildScoreboardPage(mode, Values());
    provider.SetFont(page.mFont);
    for (unsigned i = 0; i < page.mCount; ++i) {
        const TScoreboardLine& line = page.mLines[i];
        // Boxes are 64 high but rows sit as little as 25 apart, so a later block blends over the
        // lower part of an earlier one. A box at y 220 would end at 284; the blend clips it at
        // 256.
        DrawTextGenToBinArray(provider.CreateTextGen(reinterpret_cast<const unsigned char*>(line.mText),
                                                     GVec2<int>(line.mBoxWidth, kScoreboardLineHeight), line.mAlignment,
                                                     gui::eTextEffectNone, nullptr, false),
                              pixels, line.mX, line.mY, size.x, size.y);
    }
}

void CRinkScoreboard::SetRinkScoreDisplayTexture(galTexture texture) const
{
    if (!mServices.mScenes) return;
    const gfxScnGrp group = mServices.mScenes->GetGroupByName(HStr("rink"));
    if (!group.IsOk()) return;
    PutScoreboardTexture(group.FindObject(HStr("Scoreboard"), false), texture);
}

CRinkScoreboard::HStr CRinkScoreboard::ConvertTimeToStrId(float seconds)
{
    char text[9];
    FormatScoreboardTime(seconds, text);
    return HStr(text);
}

void CRinkScoreboard::ShowScoreFeedback(const char* text)
{
    if (mServices.mSettings) mServices.mSettings->SetString(HStr("score_feedback"), text);
    // Without a source the stamp is 0, which reads as no feedback. A stamp of 5000 keeps the text
    // up through wave clock 7000.
    mScoreFeedbackTime = mSource ? mSource->GetScoreboardValues().mWaveClock : 0;
}

} // namespace qor
