// The input manager's constructor: "input.config" into the button records.
#include "game/InputManager.h"

#include "GIDs/GameGID.h"
#include "game/GameDocs.h"
#include "game/PlayContext.h"
#include "game/PlayServices.h"
#include "game/Report.h"
#include "gui/base/CAssetManager.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
using res::CResLock;

// Serves both as the name passed to the document loader and as the prefix of each problem reported
// below.
constexpr const char* kInputFile = "input.config";

// An unsigned key of an entry; false when it is absent or not an unsigned
// (or non-negative integer) number.
bool Unsigned(const CResLock& entry, const char* key, std::uint32_t& out)
{
    // A plain number has a count of 0 here, so a node that holds elements is refused before its
    // type is looked at. `out` is written only on success, which lets callers keep a default in
    // it.
    const CResLock n = entry(HStrNS(key));
    if (n.GetCount() != 0) return false;
    if (n.GetType() == res::eUnsigned) {
        out = n.AsUnsigned(0);
        return true;
    }
    // The default of -1 makes an unreadable integer fail the same test as a negative one, so the
    // cast below sees values from 0 up.
    if (n.GetType() == res::eInt && n.AsInt(-1) >= 0) {
        out = static_cast<std::uint32_t>(n.AsInt(0));
        return true;
    }
    return false;
}

// Tells presence alone: a key with a value of the wrong type still counts, and the later typed
// read is what reports it.
bool Has(const CResLock& entry, const char* key) { return !entry(HStrNS(key)).IsEmpty(); }

// The identifier (or string) of `key`; false when absent or another node.
bool Identifier(const CResLock& entry, const char* key, HStrNS& out)
{
    // Both node types are accepted, so a caller that needs a true identifier has to test the type
    // itself, as the tilt flags in ReadButtons do.
    const CResLock n = entry(HStrNS(key));
    if (n.GetType() != res::eId && n.GetType() != res::eString) return false;
    out = n.AsStrId(HStrNS());
    return true;
}

// Reads the required unsigned keys in order; reports the first one missing.
bool Required(const CResLock& entry, const char* list, std::uint32_t i, std::initializer_list<const char*> keys,
              std::uint32_t* out)
{
    // `out` needs room for as many values as there are keys, in the same order. When a key fails,
    // the values before it have already been written, so callers drop the whole array on false.
    std::uint32_t k = 0;
    for (const char* key : keys) {
        if (!Unsigned(entry, key, out[k])) {
            ReportPlayProblem("%s: \"%s\" entry %u: \"%s\" is missing or not an unsigned number; the entry is left "
                              "empty",
                              kInputFile, list, i, key);
            return false;
        }
        ++k;
    }
    return true;
}

// The atlas rectangle (x, y, w, h) as a sprite of the atlas texture, the
// pixel arithmetic done wide so that no sum wraps.
gfxGuiSpriteDesc Cell(const gfxGuiSpriteDesc& atlas, std::uint64_t x, std::uint64_t y, std::uint32_t w, std::uint32_t h)
{
    return gfxGuiSpriteDesc(atlas.mTexture, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                            static_cast<float>(h));
}

// A "hud_static" entry's sprite (grid form when "index_x" is present).
gfxGuiSpriteDesc StaticSprite(const gfxGuiSpriteDesc& atlas, const CResLock& entry, std::uint32_t i)
{
    std::uint32_t v[6];
    // The presence of "index_x" picks the form. In the grid form, index_x 2, init_x 10 and width
    // 64 give a left edge of 10 + 2 * 64 = 138.
    if (Has(entry, "index_x")) {
        if (!Required(entry, "hud_static", i, {"index_x", "index_y", "init_x", "init_y", "width", "height"}, v))
            return gfxGuiSpriteDesc();
        // Both factors are widened before the multiplication; widening the finished product would
        // come too late to keep its high bits.
        return Cell(atlas, std::uint64_t(v[2]) + std::uint64_t(v[0]) * v[4],
                    std::uint64_t(v[3]) + std::uint64_t(v[1]) * v[5], v[4], v[5]);
    }
    if (!Required(entry, "hud_static", i, {"subrect_x", "subrect_y", "subrect_width", "subrect_height"}, v))
        return gfxGuiSpriteDesc();
    return Cell(atlas, v[0], v[1], v[2], v[3]);
}

// The grid cell of a screen button from the keys `ix` and `iy`, or empty.
gfxGuiSpriteDesc ButtonCell(const gfxGuiSpriteDesc& atlas, const CResLock& entry, std::uint32_t i, const char* ix,
                            const char* iy)
{
    std::uint32_t col = 0, row = 0;
    // A missing index pair is no error and gives an empty sprite without a report, since a button
    // may have no swap picture. Once the pair is there, the four grid keys below become required.
    if (!Unsigned(entry, ix, col) || !Unsigned(entry, iy, row)) return gfxGuiSpriteDesc();
    std::uint32_t v[4];
    if (!Required(entry, "screenbuttons", i, {"init_x", "init_y", "real_width", "real_height"}, v))
        return gfxGuiSpriteDesc();
    return Cell(atlas, std::uint64_t(v[0]) + std::uint64_t(col) * v[2], std::uint64_t(v[1]) + std::uint64_t(row) * v[3],
                v[2], v[3]);
}

// Works on its own copy and replaces just the width and height, so texture and origin stay those
// of the cell that was cut.
gfxGuiSpriteDesc Resized(gfxGuiSpriteDesc sprite, std::uint32_t w, std::uint32_t h)
{
    sprite.mWidth = static_cast<float>(w);
    sprite.mHeight = static_cast<float>(h);
    return sprite;
}

// The rectangle and key of a button entry; false (reported) when one is missing.
bool ButtonBasics(const CResLock& entry, const char* list, std::uint32_t i, TScreenVButton& b)
{
    // Everything is read into locals first, so `b` is unchanged when the entry is refused.
    std::uint32_t v[4];
    if (!Required(entry, list, i, {"x", "y", "width", "height"}, v)) return false;
    HStrNS key;
    if (!Identifier(entry, "vkey", key)) {
        ReportPlayProblem("%s: \"%s\" entry %u has no \"vkey\"; the entry is left empty", kInputFile, list, i);
        return false;
    }
    b.mX = v[0];
    b.mY = v[1];
    b.mWidth = v[2];
    b.mHeight = v[3];
    // The drawn position starts out equal to the touch position; a screen button may replace it
    // afterwards with "visual_x" and "visual_y".
    b.mVisualX = v[0];
    b.mVisualY = v[1];
    b.mKey = key;
    b.mPressed = false;
    return true;
}

// An absent list passes through without a report. A node of another type is reported and swapped
// for an empty lock, so callers can use the count without checking the type again.
CResLock List(const CResLock& root, const char* key)
{
    const CResLock n = root(HStrNS(key));
    if (!n.IsEmpty() && n.GetType() != res::eArray) {
        ReportPlayProblem("%s: \"%s\" is not a list; it is not read", kInputFile, key);
        return CResLock();
    }
    return n;
}

} // namespace

CInputManager::CInputManager(res::CResManager* manager, const CPlayContext& context)
{
    // Services may be absent. The atlas then stays empty, which drops the HUD sprites and the
    // pause button while the other lists are still read.
    gui::CAssetManager* assets = context.mServices ? context.mServices->GetAssetManager() : nullptr;
    const CResLock root = LoadGameDocument(manager, kInputFile);
    gfxGuiSpriteDesc atlas;
    const resFileId file =
        root(HStrNS("hudatlas")).GetType() == res::eFileId ? root(HStrNS("hudatlas")).AsFile(resFileId()) : resFileId();
    // A sprite is requested only for a "hudatlas" that is a file id and not empty; otherwise
    // `atlas` keeps its default.
    const bool named = !file.IsEmpty();
    if (assets && named) atlas = assets->GetSprite(file);
    Read(root, atlas);
    mDisplayOrientation = context.mDisplayOrientation;
}

// Reads from a document and atlas the caller already has, with no loading and no context, so the
// display orientation is not set here.
CInputManager::CInputManager(const res::CResLock& root, const gfxGuiSpriteDesc& atlas) { Read(root, atlas); }

CInputManager::~CInputManager() = default;

// Moves buttons of the right half outwards on a layout wider than 960. At width 1280 the extra is
// 320, so a button at x 800 and 100 wide, with its centre at 850, moves to x 1120. The shift is
// added to the current positions, so a second call would add to the first.
void CInputManager::AnchorToLayoutWidth(float layoutWidth)
{
    constexpr float kReferenceWidth = 960.0f;
    // Written as negated comparisons so that a NaN width also returns here. The upper bound keeps
    // the conversion to an unsigned number in range.
    if (!(layoutWidth > kReferenceWidth) || !(layoutWidth < 65536.0f)) return;
    const auto extra = static_cast<std::uint32_t>(layoutWidth - kReferenceWidth);
    auto anchor = [extra](TScreenVButton& b) {
        // A place past any screen stays where the file put it.
        if (b.mX > 65535u || b.mWidth > 65535u) return;
        // The centre decides, not the left edge, and a centre exactly on 480 stays. The bounds
        // above keep this sum from wrapping.
        if (b.mX + b.mWidth / 2 <= static_cast<std::uint32_t>(kReferenceWidth / 2)) return;
        b.mX += extra;
        // The drawn position moves by the same amount, so its offset from the touch rectangle is
        // kept.
        b.mVisualX += extra;
    };
    for (TScreenVButton& b : mScreenButtons) anchor(b);
    for (TScreenVButton& b : mNoImageButtons) anchor(b);
}

// Several entries may name the same key: the insert leaves an existing button as it is, and then
// no new index is needed. During a read the index is left to the single Reindex at the end.
void CInputManager::RegisterVirtualButton(HStrNS key)
{
    TVirtualButton button;
    button.mKey = key;
    const auto added = mVirtualButtons.insert(dtl::pair<const HStrNS, TVirtualButton>(key, button));
    if (added.second && !mReading) Reindex();
}

// Builds an open-addressed table from key to position in mVirtualButtons. It is rebuilt whole
// because the slots hold positions, which must match the container's present order.
void CInputManager::Reindex()
{
    // The size is a power of two, so a mask can wrap the probe, and at least twice the number of
    // buttons, so a free slot exists and the probe below ends. For 20 buttons it goes 16, 32, 64.
    std::uint32_t slots = 16;
    while (slots < 2u * mVirtualButtons.size()) slots *= 2u;
    mButtonSlots.clear();
    // The mask stays 0 until the table is complete, so a failed resize leaves no mask for a table
    // that does not exist.
    mSlotMask = 0;
    if (!mButtonSlots.resize(slots, 0u)) return; // no index: every look-up misses
    for (std::uint32_t i = 0; i < mVirtualButtons.size(); ++i) {
        std::uint32_t s = Slot(mVirtualButtons.begin()[i].first.GetItem(), slots - 1u);
        while (mButtonSlots[s] != 0) s = (s + 1u) & (slots - 1u);
        // Positions are stored plus one because 0 marks a free slot: the button at position 0 is
        // stored as 1.
        mButtonSlots[s] = i + 1u;
    }
    mSlotMask = slots - 1u;
}

const TScreenVButton& CInputManager::GetScreenButton(const EHUDControls& control) const
{
    // One shared empty record answers a control outside the range, so the returned reference is
    // valid for a negative or too large value as well.
    static const TScreenVButton sNone;
    const int i = static_cast<int>(control);
    return i >= 0 && i < static_cast<int>(kScreenButtons) ? mScreenButtons[i] : sNone;
}

// The flag holds back the index while buttons are registered one by one. Reindex runs after
// ReadButtons even when that returned early, so the table matches whatever was registered.
void CInputManager::Read(const res::CResLock& root, const gfxGuiSpriteDesc& atlas)
{
    mReading = true;
    ReadButtons(root, atlas);
    mReading = false;
    Reindex();
}

void CInputManager::ReadButtons(const res::CResLock& root, const gfxGuiSpriteDesc& atlas)
{
    // With no dictionary at the root nothing below is touched, and the button records keep their
    // defaults.
    if (root.GetType() != res::eDict) {
        ReportPlayProblem("%s: missing or not a dictionary; no buttons", kInputFile);
        return;
    }
    // HUD sprites and the pause button, only over an atlas texture.
    const CResLock hud = List(root, "hud_static");
    // The pause button depends on this block too: without an atlas texture or a "hud_static" list
    // it is not set up, even if "pausebutton" is present.
    if (!atlas.mTexture.IsEmpty() && !hud.IsEmpty()) {
        mHUDExtraSprite = gfxGuiSpriteDesc();
        // The entry just past the regular ones is the extra sprite. It is read in the rectangle
        // form alone, without the grid form that StaticSprite also accepts.
        if (hud.GetCount() > kHUDSprites) {
            std::uint32_t v[4];
            if (Required(hud.ArrayVal(kHUDSprites), "hud_static", kHUDSprites,
                         {"subrect_x", "subrect_y", "subrect_width", "subrect_height"}, v))
                mHUDExtraSprite = Cell(atlas, v[0], v[1], v[2], v[3]);
        }
        // Clearing first means that an entry which is missing or refused ends up empty instead of
        // keeping an earlier sprite.
        mHUDSprites.clear();
        (void)mHUDSprites.resize(kHUDSprites, gfxGuiSpriteDesc());
        if (hud.GetCount() < kHUDSprites)
            ReportPlayProblem("%s: \"hud_static\" has %u entries, not %u; the missing sprites stay empty", kInputFile,
                              hud.GetCount(), kHUDSprites);
        for (std::uint32_t i = 0; i < kHUDSprites && i < hud.GetCount(); ++i) {
            const gfxGuiSpriteDesc sprite = StaticSprite(atlas, hud.ArrayVal(i), i);
            // The last regular entry is not stored in mHUDSprites but becomes the pause button's
            // picture below. A list too short to reach it therefore gives no pause button.
            if (i < kHUDSprites - 1) {
                // The size is checked because the result of the resize above is ignored; if it
                // failed, the sprite is dropped.
                if (i < mHUDSprites.size()) mHUDSprites[i] = sprite;
                continue;
            }
            const CResLock pause = root(HStrNS("pausebutton"));
            TScreenVButton& b = mScreenButtons[HUD_PAUSE_BUTTON];
            std::uint32_t v[4];
            if (pause.GetType() != res::eDict) {
                ReportPlayProblem("%s: \"pausebutton\" is missing; there is no pause button", kInputFile);
            } else if (Required(pause, "pausebutton", 0, {"x", "y", "width", "height"}, v)) {
                b.mX = b.mVisualX = v[0];
                b.mY = b.mVisualY = v[1];
                b.mWidth = v[2];
                b.mHeight = v[3];
                // The key is fixed to gid_menu and not read from the file, so a "vkey" in
                // "pausebutton" has no effect.
                b.mKey = gid_menu;
                b.mPressed = false;
                b.mSprite = sprite;
                b.mSwapSprite = sprite;
                RegisterVirtualButton(gid_menu);
            }
        }
    }

    // The six HUD buttons.
    const CResLock screen = List(root, "screenbuttons");
    if (screen.GetCount() < kScreenButtons - 1)
        ReportPlayProblem("%s: \"screenbuttons\" has %u entries, not %u; the missing buttons stay empty", kInputFile,
                          screen.GetCount(), kScreenButtons - 1);
    // Entry i fills record i + 1, so record 0 is not written from this list. A refused entry
    // leaves its own record empty and does not move the later ones.
    for (std::uint32_t i = 0; i + 1 < kScreenButtons && i < screen.GetCount(); ++i) {
        const CResLock e = screen.ArrayVal(i);
        TScreenVButton b;
        if (!ButtonBasics(e, "screenbuttons", i, b)) continue;
        std::uint32_t vx = 0, vy = 0;
        // The drawn position is replaced as a pair; with one key missing, both coordinates stay at
        // the touch position.
        if (Unsigned(e, "visual_x", vx) && Unsigned(e, "visual_y", vy)) {
            b.mVisualX = vx;
            b.mVisualY = vy;
        }
        const gfxGuiSpriteDesc normal = ButtonCell(atlas, e, i, "index_x", "index_y");
        const gfxGuiSpriteDesc swap = ButtonCell(atlas, e, i, "index_swap_x", "index_swap_y");
        std::uint32_t active = 0;
        // The value must be exactly 1; an absent key or another number leaves the flag off.
        b.mActiveWhenDisabled = Unsigned(e, "activewhendisabled", active) && active == 1;
        std::uint32_t s[4];
        // All four sprite keys must be present for the button to get a picture; otherwise it still
        // works, without one. The size comes from "sprite_width" and "sprite_height" unless both
        // icon keys are there to replace it.
        if (Unsigned(e, "sprite_x", s[0]) && Unsigned(e, "sprite_y", s[1]) && Unsigned(e, "sprite_width", s[2]) &&
            Unsigned(e, "sprite_height", s[3])) {
            std::uint32_t w = s[2], h = s[3], iw = 0, ih = 0;
            if (Unsigned(e, "icon_width", iw) && Unsigned(e, "icon_height", ih)) {
                w = iw;
                h = ih;
            }
            b.mSprite = Resized(normal, w, h);
            // Without a swap cell the normal one is used, so a pressed button does not lose its
            // picture.
            b.mSwapSprite = Resized(!swap.mTexture.IsEmpty() ? swap : normal, w, h);
        }
        mScreenButtons[i + 1] = b;
        RegisterVirtualButton(b.mKey);
    }

    const CResLock noImage = List(root, "screenbuttons_noimage");
    if (noImage.GetCount() > kNoImageButtons)
        ReportPlayProblem("%s: \"screenbuttons_noimage\" has %u entries; only the first %u are read", kInputFile,
                          noImage.GetCount(), kNoImageButtons);
    // The loop is bound by the fixed array as well as by the list. A refused entry leaves its
    // place j empty.
    for (std::uint32_t j = 0; j < kNoImageButtons && j < noImage.GetCount(); ++j) {
        TScreenVButton b;
        if (!ButtonBasics(noImage.ArrayVal(j), "screenbuttons_noimage", j, b)) continue;
        mNoImageButtons[j] = b;
        RegisterVirtualButton(b.mKey);
    }

    const CResLock keys = List(root, "keybuttons");
    for (std::uint32_t i = 0; i < keys.GetCount(); ++i) {
        const CResLock e = keys.ArrayVal(i);
        TKeyVButton k;
        // Key and tilt entries go into growing lists, so a refused one leaves no gap, unlike in
        // the two fixed button arrays above.
        if (!Unsigned(e, "keycode", k.mKeyCode) || !Identifier(e, "vkey", k.mKey)) {
            ReportPlayProblem("%s: \"keybuttons\" entry %u needs \"keycode\" and \"vkey\"; it is left out", kInputFile,
                              i);
            continue;
        }
        // When the list cannot grow, reading it stops before the key is registered; the entries
        // already added stay, and the tilt list is still read.
        if (!mKeyButtons.push_back(k)) break;
        RegisterVirtualButton(k.mKey);
    }

    const CResLock tilt = List(root, "accelerometerbuttons");
    for (std::uint32_t i = 0; i < tilt.GetCount(); ++i) {
        const CResLock e = tilt.ArrayVal(i);
        TAccelerometerVButton a;
        const CResLock factor = e(HStrNS("factor"));
        // The factor must be a real number: a whole number such as 2 is refused, while 2.0 is
        // accepted.
        if (!Unsigned(e, "axis", a.mAxis) || !Identifier(e, "vkey", a.mKey) || factor.GetType() != res::eFloat ||
            factor.GetCount() != 0) {
            ReportPlayProblem("%s: \"accelerometerbuttons\" entry %u needs \"axis\", \"vkey\" and a real \"factor\"; "
                              "it is left out",
                              kInputFile, i);
            continue;
        }
        if (a.mAxis > 2) {
            ReportPlayProblem("%s: \"accelerometerbuttons\" entry %u has axis %u (0 to 2); it is left out", kInputFile,
                              i, a.mAxis);
            continue;
        }
        a.mFactor = factor.AsFloat(0.0f);
        HStrNS word;
        // Only the identifier true switches the flag on. A quoted "true" would pass Identifier,
        // which is why the node type is tested too; an absent key means off.
        a.mPositive =
            Identifier(e, "positive", word) && e(HStrNS("positive")).GetType() == res::eId && word == gid_true;
        a.mSquare = Identifier(e, "square", word) && e(HStrNS("square")).GetType() == res::eId && word == gid_true;
        if (!mAccelerometerButtons.push_back(a)) break;
        RegisterVirtualButton(a.mKey);
    }
}

} // namespace qor
