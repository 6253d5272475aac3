#pragma once
// The debug views that scene frames and scene animations make of
// themselves on the debug desktop (their code lives in gfx/dbg):
//
// - CAnimDbgInfo: what a scene animation plays (file, duration, sample,
//   samples, speed, loop, smooth) as entries of a tweak table; display only.
// - CFrameDbgInfo: a tweak panel over one frame: its animations, its
//   transform and, for objects, the render flags, which the panel writes
//   back; plus named foot buttons that other tools add.
// - CFrameDbgInspector: a tree view of the hierarchy below one frame, with
//   ">" (inspect that frame) and "+" (its debug info) on every node.
//
// Each is made by its owner on request (CScnFrame::CreateDbgInfo,
// CreateDbgInspector, CScnAnim::CreateDbgInfo) and ends with it; closing a
// window destroys the view through its owner. Main thread only.
#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/pair.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gfx/api/gfxScnFrame.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResRef;
}
namespace qor::vyn {
struct TSequenceTag;
}

namespace qor::gfx {

class CScnAnim;
class CScnFrame;
class CScnObj;
class CScnGrp;
class CScnCam;

// Every window of the debug tools: roll, minimise and close buttons on the
// head bar, a faint background.
vynDebugWidget::TParams DbgWindowParams();
// Whether the window is still on the debug desktop (shown or minimised).
// The desktop can go, or be cleared, without telling the windows' owners:
// a handle that fails this is emptied and must not be used.
bool DbgWindowAlive(vynDebugWidget& window);
// A section marker of a tweak table: kind (TSequenceTag::EKind) and title.
vyn::TSequenceTag DbgTag(std::int32_t kind, const vyn::HashString<vyn::CHStrMgrNS>& text);

class CAnimDbgInfo {
public:
    static constexpr unsigned kSlots = 256;
    // Slots of the eight entries, in the order they are exported.
    enum ESlot : unsigned { eBeginFile, eDuration, eSample, eNumSamples, eSpeed, eLoop, eSmooth, eEndFile, eSlotCount };

    CAnimDbgInfo();
    ~CAnimDbgInfo() { End(); }
    CAnimDbgInfo(const CAnimDbgInfo&) = delete;
    CAnimDbgInfo& operator=(const CAnimDbgInfo&) = delete;

    void Init(CScnAnim* anim) { mAnim = anim; }
    // Unbinds and forgets the entries of the last export.
    void End();
    // Adds the eight entries (or overwrites those of the same name and type)
    // and remembers where they are.
    void ExportAnimation(CPropTable& table);
    // Refreshes the numbers of the last export from what plays now.
    void SyncAnimation(CPropTable& table);
    // Starts the loaded animation on the bound scene animation (from the
    // start, looping, not smoothed); one that is no animation changes nothing.
    void SetAnimation(const res::CResRef& anim);

    CScnAnim* GetAnim() const { return mAnim; }
    // kNoSlot when the entry was not exported (or the info was reset).
    static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
    std::uint32_t GetSlot(unsigned slot) const { return slot < kSlots ? mSlots[slot] : kNoSlot; }

private:
    CScnAnim* mAnim = nullptr;
    std::uint32_t mSlots[kSlots];
};

class CFrameDbgInfo : public dtl::CRefCount {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;
    using TCallback = dtl::delegate<void(gfxScnFrame&)>;
    static constexpr unsigned kSlots = 256;
    // Slots of the values refreshed or written back on each panel update.
    enum ESlot : unsigned {
        ePosition,
        eRotation,
        eScale,
        eAnimable,
        eVisible,
        eShadowCaster,
        eShadowReceiver,
        eCullable,
        eLayer,
        eSlotCount
    };

    CFrameDbgInfo();
    ~CFrameDbgInfo() override;
    CFrameDbgInfo(const CFrameDbgInfo&) = delete;
    CFrameDbgInfo& operator=(const CFrameDbgInfo&) = delete;

    // Binds to the frame and opens its panel; null only unbinds.
    void Init(CScnFrame* frame);
    // Unbinds: panel closed, slots cleared, custom buttons dropped. The
    // table keeps its entries.
    void End();

    bool ExportTweaks(CPropTable& table);
    void ExportFrame(CPropTable& table);
    void ExportObject(CScnObj* object, CPropTable& table);
    void ExportGroup(CScnGrp* group, CPropTable& table) { (void)group, (void)table; }
    void ExportCamera(CScnCam* camera, CPropTable& table) { (void)camera, (void)table; }
    // The panel's delegate: refreshes what shows the frame and writes the
    // object flags the user changed back into the scene.
    bool SyncTweaks(CPropTable& table);
    void SyncFrame(CPropTable& table);
    void SyncObject(CScnObj* object, CPropTable& table);

    // Named foot buttons: a name already there has its callback replaced.
    void AddButton(const HashString& name, const TCallback& callback);
    void RemoveButton(const TCallback& callback);
    void RemoveButtonByName(const HashString& name);
    // The index of the first match, or the number of buttons.
    unsigned FindCustomButton(unsigned hash) const;
    unsigned FindCustomButton(const TCallback& callback) const;
    void OnCustomButton(void* user);
    unsigned GetButtonCount() const { return mButtons.size(); }
    // The value two button names share when they are the same button.
    static unsigned ButtonHash(const HashString& name) { return name.GetCRC() + name.GetLength(); }

    // The "SetAnimation" button: the file would come from an open-file
    // dialog, which this platform lacks, so it changes nothing.
    void OnSetAnimation(void* user);
    // What the button does with a chosen animation: starts it on the
    // hierarchy and property animations and exports the table again (the
    // open panel is rebuilt over the new entries).
    void ApplyAnimation(const res::CResRef& anim);
    bool CanPlayAnimation() const;

    CAnimDbgInfo* GetHierarchyAnim(bool create);
    CAnimDbgInfo* GetPropAnim();
    void DestroyAnimation();
    void DestroyTweakPanel();
    void OnClose(vynDebugWidget widget);

    CScnFrame* GetFrame() const { return mFrame; }
    const vynDebugWidget& GetPanel() const { return mTweakPanel; }
    CPropTable& GetTweaks() { return mTweaks; }
    std::int32_t GetSlot(unsigned slot) const { return slot < kSlots ? mSlots[slot] : -1; }

private:
    void ResetSlots();
    void OpenPanel();
    // The entry of a slot when it is of type T, else null.
    template <class T> T* SlotValue(CPropTable& table, unsigned slot);

    CScnFrame* mFrame = nullptr;
    vynDebugWidget mTweakPanel;
    CPropTable mTweaks;
    // Per slot, the definition of the entry last found to hold a direct
    // value of the slot's type (-1: none yet). A definition names one type,
    // so while the entry keeps it the registry is not asked again. Beside
    // the slots an update reads.
    std::int32_t mCheckedDefs[eSlotCount];
    std::int32_t mSlots[kSlots];
    dtl::svector<dtl::pair<HashString, TCallback>> mButtons;
};

class CFrameDbgInspector {
public:
    // The user data of the inspected frame's own node.
    static constexpr std::uintptr_t kRoot = ~std::uintptr_t(0);

    CFrameDbgInspector() = default;
    ~CFrameDbgInspector();
    CFrameDbgInspector(const CFrameDbgInspector&) = delete;
    CFrameDbgInspector& operator=(const CFrameDbgInspector&) = delete;

    // Binds and rebuilds the window.
    void Init(CScnFrame* frame);
    void Update();
    void FillTreeView(gfxScnFrame frame, unsigned parent);
    void OnOpen(void* user);
    void OnInfo(void* user);
    void OnClose(vynDebugWidget widget);
    void End();

    CScnFrame* GetFrame() const { return mFrame; }
    const vynDebugWidget& GetWindow() const { return mWindow; }
    unsigned GetFrameCount() const { return mFrames.size(); }
    const gfxScnFrame& GetListedFrame(unsigned i) const { return mFrames[i]; }

private:
    void CloseWindow();
    void ReleaseFrames();

    CScnFrame* mFrame = nullptr;
    vynDebugWidget mWindow;
    dtl::svector<gfxScnFrame> mFrames;
    unsigned mRootNode = 0;
};

} // namespace qor::gfx

namespace qor {

// A counted handle on a frame's debug info; an empty handle ignores every
// operation.
class gfxFrameDbgInfo {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;

    gfxFrameDbgInfo() = default;
    explicit gfxFrameDbgInfo(gfx::CFrameDbgInfo* info) : mInfo(info) {}

    bool IsOk() const { return mInfo.get() != nullptr; }
    gfx::CFrameDbgInfo* Get() const { return mInfo.get(); }
    void AddButton(const HashString& name, const gfx::CFrameDbgInfo::TCallback& callback)
    {
        if (mInfo) mInfo->AddButton(name, callback);
    }
    void RemoveButton(const gfx::CFrameDbgInfo::TCallback& callback)
    {
        if (mInfo) mInfo->RemoveButton(callback);
    }
    void RemoveButtonByName(const HashString& name)
    {
        if (mInfo) mInfo->RemoveButtonByName(name);
    }

private:
    dtl::CRefPtr<gfx::CFrameDbgInfo> mInfo;
};

} // namespace qor
