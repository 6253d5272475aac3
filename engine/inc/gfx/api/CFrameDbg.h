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
#include "vyn/ptable/PropSlots.h"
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
    // Slots of the eight entries, in the order they are exported.
    enum ESlot : unsigned { eBeginFile, eDuration, eSample, eNumSamples, eSpeed, eLoop, eSmooth, eEndFile, eSlotCount };

    CAnimDbgInfo();
    ~CAnimDbgInfo() { End(); }
    CAnimDbgInfo(const CAnimDbgInfo&) = delete;
    CAnimDbgInfo& operator=(const CAnimDbgInfo&) = delete;

    void Init(CScnAnim* anim) { mAnim = anim; }
    // Unbinds and forgets the entries of the last export.
    void End();
    // Lets go of the table the last update wrote into (its slots stay): the
    // frame debug info's table then ends with the frame debug info.
    void ReleaseTable() { mSlots.Unbind(); }
    // Adds the eight entries (or overwrites those of the same name and type)
    // and remembers where they are.
    void ExportAnimation(CPropTable& table);
    // Refreshes the numbers of the last export from what plays now.
    void SyncAnimation(CPropTable& table);
    // Starts the loaded animation on the bound scene animation (from the
    // start, looping, not smoothed); one that is no animation changes nothing.
    void SetAnimation(const res::CResRef& anim);
    // Whether the animation plays something (its fade queue has an active
    // state): only then does an update have numbers to refresh.
    static bool Plays(const CScnAnim* anim);

    CScnAnim* GetAnim() const { return mAnim; }
    // kNoSlot when the entry was not exported (or the info was reset).
    static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
    std::uint32_t GetSlot(unsigned slot) const { return mSlots.GetIndex(slot); }

private:
    CScnAnim* mAnim = nullptr;
    // The entries of the last export, slots past eSlotCount unused.
    TPropSlots<eSlotCount> mSlots;
};

class CFrameDbgInfo : public dtl::CRefCount {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;
    using TCallback = dtl::delegate<void(gfxScnFrame&)>;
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
    // The entry index of a slot, -1 when it was not exported.
    std::int32_t GetSlot(unsigned slot) const
    {
        const std::uint32_t index = mSlots.GetIndex(slot);
        return index == TPropSlots<eSlotCount>::kNone ? -1 : static_cast<std::int32_t>(index);
    }

private:
    void ResetSlots();
    void OpenPanel();
    using TPlaces = TPropSlots<eSlotCount>::TView;
    // The hierarchy animation whose debug info an update refreshes: the one
    // the export made, found without making or binding anything.
    CScnAnim* HierarchyAnimation() const;
    // The refreshed values, into the places of the bound table (found again
    // after a change is written back into the scene).
    void FrameInto(const TPlaces& places);
    void ObjectInto(CScnObj* object, CPropTable& table, TPlaces places);

    CScnFrame* mFrame = nullptr;
    vynDebugWidget mTweakPanel;
    CPropTable mTweaks;
    // The entries of the export (slots past eSlotCount unused), with their
    // places in the table each update writes into.
    TPropSlots<eSlotCount> mSlots;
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
