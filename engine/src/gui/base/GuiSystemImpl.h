#pragma once
// The private state of CGuiSystem, shared by its set-up and frame, UI-file
// and input source files.
#include "dtl/vector.h"
#include "gal/base/Color.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/gui/gfxGui.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/GameDataQuery.h"
#include "vyn/io/FileId.h"

namespace qor::gui {

struct CGuiSystem::Impl {
    struct TLayout {
        vyn::io::CFileId mFile;     // always the real file
        bool mFlag = false;         // scratch of LoadUI
        ILayout* mLayout = nullptr; // owned
    };
    struct TVirtualGUI {
        vyn::io::CFileId mFile;
        dtl::svector<vyn::io::CFileId> mCandidates; // at most kMaxCandidates
        CGameDataQuery* mQuery = nullptr;           // owned
    };
    struct TListener {
        TActionListener mListener;
        bool mRemoved = false;
    };

    // Done, then delete.
    static void DestroyLayout(ILayout*& layout);
    // The entry of an open layout with that real file, or -1.
    std::int32_t FindOpen(const vyn::io::CFileId& file) const;
    bool OnMouseEvent(const TGuiInputEvent& event);
    bool OnKeyboardEvent(TGuiInputEvent& event);

    gal::CRenderAPI* mRenderAPI = nullptr;
    gfxAPI mApi;
    gfxGui mGui;
    gfxManager mManager;
    res::CResManager* mResManager = nullptr;
    dtl::svector<TLayout> mLayouts;
    dtl::svector<TLayout> mLeaving;
    std::uint32_t mLastStep = 0;
    // The frame time Update or OnRender was handed last; -1 before any.
    std::int32_t mFrameTime = -1;
    bool mStepStarted = false;
    bool mClearActive = false;
    gal::TColor mClearColor{0.0f, 0.0f, 0.0f, 0.0f};
    std::uint32_t mLayoutWidth = 480;
    std::uint32_t mLayoutHeight = 320;
    dtl::svector<TVirtualGUI> mVirtualGUIs; // at most kMaxVirtualUIs
    CGuiSystem* mOwner = nullptr;
    CGameDataManager* mGameDataManager = nullptr;
    CAssetManager* mAssetManager = nullptr;
    CContext* mContext = nullptr;
    CFontManager* mFontManager = nullptr;
    CTextProvider* mTextProvider = nullptr;
    CStateManager* mStateManager = nullptr;
    dtl::vector<HStrNS> mConfigNames;
    std::uint32_t mConfigWidth = 480;
    std::uint32_t mConfigHeight = 320;
    std::int32_t mFocused = 0;
    mutable IGameDataProvider* mTranslations = nullptr;
    dtl::svector<TListener> mListeners;
    ILayoutCreator* mCreator = nullptr; // not owned; given at construction
    IFrameInput* mFrameInput = nullptr; // not owned; installed by the application
    CCanvasPool* mCanvasPool = nullptr; // owned; the context points at it
};

} // namespace qor::gui
