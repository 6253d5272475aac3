#include "game/BrevinarHUD.h"

#include <cstring>

#include "game/GameDocs.h"
#include "game/Report.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

constexpr float kReferenceWidth = 960.0f;

} // namespace

CBrevinarHUD::CBrevinarHUD(CInputManager* input, const THUDServices& services, res::CResManager* manager)
    : mServices(services), mInputManager(input)
{
    Build();
    mConfig = LoadGameDocument(manager, "hud.config");
    if (mConfig.IsEmpty()) ReportPlayProblem("hud.config could not be read; every HUD position is 0");
    if (!ReadHUDConfig(mConfig, *this)) {
        // Each fault was reported where it was found; the values stay 0.
    }
    AnchorToLayout();
}

void CBrevinarHUD::AnchorToLayout()
{
    // The layout is the reference's from the left edge: on a wider screen
    // its middle places move by half the extra width, keeping to the middle.
    const float extra = mServices.mLayoutWidth - kReferenceWidth;
    mMiddleShift = extra > 0.0f ? extra * 0.5f : 0.0f;
    MoveHUDPlacesToMiddle(*this, mMiddleShift);
}

CBrevinarHUD::CBrevinarHUD(CInputManager* input, const THUDServices& services, const res::CResLock& config)
    : mConfig(config), mServices(services), mInputManager(input)
{
    Build();
    if (!ReadHUDConfig(mConfig, *this)) {
        // Reported key by key; the faulty values are 0.
    }
    AnchorToLayout();
}

void CBrevinarHUD::Build()
{
    mTimerText = HStrNS("00:00");
    mGui = mServices.mGui;
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sLayer("HUD");
    mLayer = mGui.FindLayer(sLayer);
    // A GUI without the layer gets it, on top, so the HUD still shows.
    if (!mLayer.IsOk()) mLayer = mGui.CreateLayer(sLayer, true);
    mMarkBatch = mGui.CreateSpriteBatchObj(HStrNS("HUDMarkSpriteBatch"));
    mTimerBatch = mGui.CreateSpriteBatchObj(HStrNS("TimerSpriteBatch"));
    mTextBatch = mGui.CreateSpriteBatchObj(HStrNS("InGameTextSpriteBatch"));
    (void)mLayer.AddObj(mMarkBatch);
    (void)mLayer.AddObj(mTimerBatch);
    (void)mLayer.AddObj(mTextBatch);
    (void)mLayer.MoveDown(mMarkBatch);
    mHighRes = mServices.mDisplayWidth == kReferenceWidth;
    mMultFadingOut = true;
}

CBrevinarHUD::~CBrevinarHUD()
{
    (void)mLayer.RemoveObj(mMarkBatch);
    (void)mLayer.RemoveObj(mTimerBatch);
    (void)mLayer.RemoveObj(mTextBatch);
    // Sprites go back to their batches before the batches go.
    for (TSpriteEntry& e : mSprites) e.first.Reset();
    for (auto& list : mNumberSprites) list.clear();
    mConfig = res::CResLock();
}

void CBrevinarHUD::ConvertToIndices(const HStrNS& text, dtl::vector<TSpriteEntry>& sprites,
                                    dtl::vector<unsigned int>& digits, unsigned int first)
{
    const char* chars = text.c_str();
    // The slots bound the text: characters past them are not shown.
    const std::uint32_t length = text.GetLength() < first + sprites.size() ? text.GetLength() : first + sprites.size();
    if (text.GetLength() == 0) return;
    // The list is sized by the digits it holds (the characters from
    // `first` on), so a text of another digit count always resizes it.
    const std::uint32_t count = length > first ? length - first : 0u;
    if (count != digits.size() || chars[0] == 'x') {
        digits.clear();
        if (length > first) (void)digits.resize(length - first, 0u);
    }
    if (first >= length) return;
    for (std::uint32_t i = first; i < length && i - first < digits.size(); ++i) {
        digits[i - first] = GetNumber(chars[i]);
        sprites[i - first].second.second = true;
    }
}

void CBrevinarHUD::ConvertToIndices()
{
    if (mTimerText == mTimerTextShown) return;
    const char* t = mTimerText.c_str();
    const std::uint32_t n = mTimerText.GetLength();
    const std::uint32_t positions[4] = {0, 1, 3, 4};
    for (std::uint32_t k = 0; k < 4; ++k) {
        mTimerDigits[k] = positions[k] < n ? GetNumber(t[positions[k]]) : 0u;
        mSprites[kTimerEntry + k].second.second = true;
    }
    mTimerTextShown = mTimerText;
}

void CBrevinarHUD::UnloadSprites()
{
    for (std::uint32_t i = 0; i < kEntries; ++i) {
        if (i == kGlowEntry || i == kGlowEntry + 1 || i == 24) continue;
        mSprites[i].first.Reset();
        mSprites[i].second = {0.0f, true};
    }
    for (TLabel& l : mLabels) l = TLabel{};
    for (auto& list : mDigitDescs) list.clear();
    for (auto& list : mNumberSprites) list.clear();
    for (auto& list : mNumberDigits) list.clear();
    mDigitSizes.clear();
    for (gfxGuiSpriteDesc& d : mTextDescs) d = gfxGuiSpriteDesc();
}

} // namespace qor
