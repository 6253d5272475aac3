// The layout: loading, configurations, the control set and the frame calls.
#include "gui/base/CLayout.h"

#include <new>

#include "gui/base/CControl.h"
#include "gui/base/CCanvas.h"
#include "gui/base/CContext.h"
#include "gui/guiGID.h"
#include "res/CResData.h"
#include "sal/display/CReferenceResolution.h"
#include "vyn/Notify.h"

namespace qor::gui {

namespace {

using HStrNS = CLayout::HStrNS;

// Keys of the layout resource, interned once: static hash strings come back
// with the string manager when the application is started again in the
// same process.
using TKey = vyn::StaticHashString<vyn::CHStrMgrNS>;
// The order must match the enum below, whose values index this array.
const TKey sKeys[] = {TKey("configurations"), TKey("layout"), TKey("no_auto_springs"), TKey("springs"),
                      TKey("clear_color")};
const HStrNS& Key(int which) { return sKeys[which]; }
enum { kConfigurations, kLayout, kNoAutoSprings, kSprings, kClearColor };

// A "configurations" entry that is present must be a list of names: anything
// else is damaged data, not "no configurations".
bool ConfigurationsValid(const res::CResLock& list)
{
    if (!QOR_CHECK(list.GetType() == res::eArray, "layout: \"configurations\" is not a list")) return false;
    for (std::uint32_t i = 0; i < list.GetCount(); ++i)
        if (!QOR_CHECK(list.ArrayVal(i).GetType() == res::eId, "layout: configuration %u is not a name", i))
            return false;
    return true;
}

} // namespace

// The canvas is made once here and lives until the destructor; loading another configuration only
// clears it and fills it with new sections.
CLayout::CLayout(const res::CResLock& root, gfxGuiLayer layer, ILayoutHost* host)
    : mLayer(layer), mHost(host), mResource(root)
{
    if (mHost)
        mCanvas =
            mHost->GetNewCanvas(mLayer, GVec2<float>(0.0f, 0.0f), GVec2<float>(0.0f, 0.0f),
                                GVec2<float>(static_cast<float>(mSolvedWidth), static_cast<float>(mSolvedHeight)));
}

CLayout::~CLayout()
{
    // The order matters: the controls were created with sections of the canvas, so they go before
    // it. The owned host goes last because mHost may point to it and FreeCanvas is called through
    // it.
    _FreeControls();
    if (mCanvas && mHost) mHost->FreeCanvas(mCanvas);
    if (mBatch.IsOk()) (void)mLayer.RemoveObj(mBatch);
    delete mOwnedHost;
}

// A resource without "configurations" is itself the only configuration and is loaded now.
// Otherwise the list is only checked here, and the layout has no controls until Reconfigure or
// ChooseConfiguration picks an entry.
bool CLayout::Load()
{
    const res::CResLock list = mResource(Key(kConfigurations));
    if (list.IsEmpty()) return LoadConfiguration(mResource);
    if (!ConfigurationsValid(list)) {
        Done();
        return false;
    }
    return true;
}

void CLayout::Reconfigure(std::uint32_t width, std::uint32_t height, const dtl::vector<HStrNS>& names)
{
    (void)ChooseConfiguration(width, height, names);
}

bool CLayout::ChooseConfiguration(std::uint32_t width, std::uint32_t height, const dtl::vector<HStrNS>& names)
{
    // LoadSprings builds its frame from the design size, so both values have to be set before the
    // configuration is loaded.
    mDesignWidth = width;
    mDesignHeight = height;
    const res::CResLock list = mResource(Key(kConfigurations));
    // Index -1 stands for the resource itself, used when there is no list.
    std::int32_t index = -1;
    if (!list.IsEmpty()) {
        if (!ConfigurationsValid(list)) {
            Done();
            mConfiguration = -1;
            return false;
        }
        // Later names win over earlier ones; no name that matches takes the
        // first. An empty list names nothing: entry 0 is then missing and
        // loads as an empty configuration, never as a read past the list.
        index = 0;
        bool matched = names.empty();
        // Names are tried from last to first. With the names {wide, hd} and the list {wide, tall,
        // hd}, "hd" is tried first and gives index 2, and "wide" is never looked at.
        for (std::uint32_t n = names.size(); n-- > 0 && !matched;) {
            for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
                if (list.ArrayVal(i).AsStrId(HStrNS()) == names[n]) {
                    index = static_cast<std::int32_t>(i);
                    matched = true;
                    break;
                }
            }
        }
    }
    // The configuration in use is not loaded again, so its controls keep their state.
    if (index == mConfiguration) return true;
    const res::CResLock configuration =
        index < 0 ? mResource : mResource(list.ArrayVal(static_cast<std::uint32_t>(index)).AsStrId(HStrNS()));
    // Until the load has worked no listed configuration counts as current, so after a failure the
    // next call tries the same entry again instead of returning early.
    mConfiguration = -1;
    if (!LoadConfiguration(configuration)) return false;
    mConfiguration = index;
    // Freshly loaded controls stand where the design size puts them. Recording that as the solved
    // size makes ResizeTo do nothing for this size and run for a different one.
    mSolvedWidth = mDesignWidth;
    mSolvedHeight = mDesignHeight;
    return true;
}

// The steps depend on each other: springs refer to controls by index, so the controls come first,
// and the automatic springs setting must be read before LoadSprings passes it on.
bool CLayout::LoadConfiguration(const res::CResLock& configuration)
{
    Done();
    mH.Clear();
    mV.Clear();
    mFocused = -1;
    mCaptured = -1;
    const res::CResLock layout = configuration(Key(kLayout));
    if (!layout.IsEmpty()) LoadControls(layout);
    mNoAutoSprings = configuration(Key(kNoAutoSprings)).AsStrId(HStrNS()) == gid_true;
    if (!LoadSprings(configuration(Key(kSprings)))) {
        // Never keep a control set that springs cannot place.
        Done();
        mFocused = -1;
        return false;
    }
    for (std::uint32_t i = 0; i < mControlCount; ++i) mControls[i]->Update();
    gfxGui* gui = mHost ? mHost->GetGfxGui() : nullptr;
    if (gui && !gui->IsOk()) {
        if (mBatch.IsOk()) (void)mLayer.RemoveObj(mBatch);
        mBatch = gui->CreateSpriteBatchObj(HStrNS());
        (void)mLayer.AddObj(mBatch);
    }
    // Without this key the host keeps the clear colour it has.
    const res::CResLock color = configuration(Key(kClearColor));
    if (!color.IsEmpty()) LoadClearColor(color);
    mBatch.Clear();
    return true;
}

void CLayout::LoadControls(const res::CResLock& list)
{
    _FreeControls();
    // Anything but an array counts as no entries and gives a layout without controls; that is not
    // an error.
    const std::uint32_t entries = list.GetType() == res::eArray ? list.GetCount() : 0u;
    if (entries > 0) {
        mControls = new (std::nothrow) CControl*[entries];
        if (!QOR_CHECK(mControls != nullptr, "layout: no memory for %u controls", entries)) return;
    }
    if (mCanvas) mCanvas->Clear();
    CContext* context = mHost ? mHost->GetContext() : nullptr;
    CGameDataManager* data = mHost ? mHost->GetGameDataManager() : nullptr;
    CControlFactory* factory = mHost ? mHost->GetControlFactory() : nullptr;
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Each entry gets a section of its own, and it is left again even when no control comes of
        // it, so that enter and leave stay paired.
        CCanvas* section = mCanvas ? mCanvas->EnterSection() : nullptr;
        CControl* control = CControl::Create(list.ArrayVal(i), section, context, data, this, factory);
        if (mCanvas) (void)mCanvas->LeaveSection();
        // Entries that give no control leave no gap, so a control's index can differ from its
        // place in the list: if the second of three fails, the third gets index 1.
        if (control) mControls[mControlCount++] = control;
    }
    mFocused = -1;
    // When several controls are loaded as focused, the first focusable one becomes the layout's
    // focus.
    for (std::uint32_t i = 0; i < mControlCount; ++i) {
        if (mControls[i]->IsFocusable() && mControls[i]->IsFocused()) {
            mFocused = static_cast<std::int32_t>(i);
            break;
        }
    }
}

bool CLayout::LoadSprings(const res::CResLock& list)
{
    TSpringFrame frame;
    frame.mWidth = static_cast<float>(mDesignWidth);
    frame.mHeight = static_cast<float>(mDesignHeight);
    frame.mAutoSprings = !mNoAutoSprings;
    return gui::LoadSprings(list, mControls, mControlCount, frame, mH, mV);
}

void CLayout::LoadClearColor(const res::CResLock& color)
{
    if (color.GetType() != res::eArray) return;
    // A channel whose element is not an integer stays 0. Values are scaled from 0..255: 51 gives
    // 0.2, 300 is held at 1.0 and -5 at 0. Alpha is fixed at 1.
    float channels[3] = {0.0f, 0.0f, 0.0f};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const res::CResLock element = color.ArrayVal(i);
        // Only integers count; the value is clamped to a channel.
        if (element.GetType() == res::eUnsigned || element.GetType() == res::eInt) {
            const int value = element.AsInt(0);
            channels[i] = static_cast<float>(value < 0 ? 0 : value > 255 ? 255 : value) / 255.0f;
        }
    }
    if (mHost) mHost->SetClearActive(true, gal::TColor(channels[0], channels[1], channels[2], 1.0f));
}

// ---- Frame ------------------------------------------------------------------------

void CLayout::Resize(std::uint32_t width, std::uint32_t height, bool animate)
{
    // The springs are solved for the size the GUI's reference resolution
    // lays screens out at; without one, that of no display.
    const CContext* context = mHost ? mHost->GetContext() : nullptr;
    const sal::CReferenceResolution none;
    const sal::CReferenceResolution& reference = context && context->mReference ? *context->mReference : none;
    const auto targetWidth = static_cast<std::uint32_t>(reference.GetLayoutWidth());
    const auto targetHeight = static_cast<std::uint32_t>(reference.GetLayoutHeight());
    // The springs follow the target size only; width and height are passed on just to be
    // remembered as the requested size.
    ResizeTo(width, height, targetWidth, targetHeight, animate);
}

void CLayout::ResizeTo(std::uint32_t width, std::uint32_t height, std::uint32_t targetWidth, std::uint32_t targetHeight,
                       bool animate)
{
    if (targetWidth == mSolvedWidth && targetHeight == mSolvedHeight) return;
    // The change is measured from the design size, not from the last solved size, so repeated
    // resizes do not add up. The subtraction needs 64 bits: 720 - 1080 has to give -360, where
    // unsigned arithmetic would wrap to a huge number. The result is then held within
    // kMaxSpringLength either way.
    const auto delta = [](std::uint32_t target, std::uint32_t design) {
        const long long d = static_cast<long long>(target) - static_cast<long long>(design);
        return static_cast<std::int32_t>(d > kMaxSpringLength    ? kMaxSpringLength
                                         : d < -kMaxSpringLength ? -kMaxSpringLength
                                                                 : d);
    };
    if (animate) {
        ResizeAxis(delta(targetWidth, mDesignWidth), mH, mControls, mControlCount, false, true);
        ResizeAxis(delta(targetHeight, mDesignHeight), mV, mControls, mControlCount, true, true);
    } else {
        ResizeBothAxesAtOnce(delta(targetWidth, mDesignWidth), delta(targetHeight, mDesignHeight), mH, mV, mControls,
                             mControlCount, mFrameMoves);
    }
    mRequestedWidth = width;
    mRequestedHeight = height;
    mSolvedWidth = targetWidth;
    mSolvedHeight = targetHeight;
    mBatch.Clear();
    // The controls are updated only after both axes are solved, so none of them sees a
    // half-finished position.
    for (std::uint32_t i = 0; i < mControlCount; ++i) mControls[i]->Update();
}

void CLayout::ComputeCanvas(std::uint32_t width, std::uint32_t height, std::uint32_t& outWidth,
                            std::uint32_t& outHeight, int& outX, int& outY) const
{
    outWidth = width;
    outHeight = height;
    outX = 0;
    outY = 0;
}

// The offset is absolute, but the controls are moved by its change. Going from (0, 0) to (0, -200)
// moves each control up by 200, and going back to (0, 0) moves it down again.
void CLayout::SetOffset(int x, int y)
{
    mBatch.Clear();
    const GVec2<float> change(static_cast<float>(x) - static_cast<float>(mOffsetX),
                              static_cast<float>(y) - static_cast<float>(mOffsetY));
    for (std::uint32_t i = 0; i < mControlCount; ++i) {
        const GVec2<float> position = mControls[i]->GetPosition();
        // At once: the screen follows the text being edited, not a glide.
        mControls[i]->SetPosition(GVec2<float>(position.x + change.x, position.y + change.y), true);
    }
    mOffsetX = x;
    mOffsetY = y;
}

void CLayout::OnTick()
{
    for (std::uint32_t i = 0; i < mControlCount; ++i) mControls[i]->OnTick();
    // Taken after the controls have ticked, so only a change made by the search below leads to the
    // Blur and Focus calls at the end.
    const std::int32_t old = mFocused;
    if (mFocused >= 0 && static_cast<std::uint32_t>(mFocused) < mControlCount && !mControls[mFocused]->IsFocusable()) {
        std::int32_t next = -1;
        // The search goes forward from the focused control and wraps round: with four controls and
        // the focus on 2 it tries 3, 0 and 1. When none can take the focus, the layout has no
        // focus.
        for (std::uint32_t step = 1; step < mControlCount; ++step) {
            const std::uint32_t i = (static_cast<std::uint32_t>(mFocused) + step) % mControlCount;
            if (mControls[i]->IsFocusable()) {
                next = static_cast<std::int32_t>(i);
                break;
            }
        }
        mFocused = next;
    }
    if (mFocused != old) {
        // A change can only come from the block above, which has checked the old index, so it is
        // valid here.
        mControls[old]->Blur();
        if (mFocused >= 0) mControls[mFocused]->Focus();
    }
}

void CLayout::OnRender(std::int32_t time)
{
    for (std::uint32_t i = 0; i < mControlCount; ++i) mControls[i]->OnRender(time);
    if (mCanvas) mCanvas->OnRender();
}

void CLayout::Update() { mBatch.Clear(); }

void CLayout::OnScreen(bool instant)
{
    for (std::uint32_t i = 0; i < mControlCount; ++i) mControls[i]->OnScreen(instant);
}

void CLayout::OffScreen(bool instant)
{
    for (std::uint32_t i = 0; i < mControlCount; ++i) mControls[i]->OffScreen(instant);
}

// The marks are counted, so the layout takes key and touch events again only when each mark has
// been removed. A removal too many is ignored and does not cancel a later mark.
void CLayout::AddBackgroundMark(bool add)
{
    if (add)
        ++mBackgroundMarks;
    else if (mBackgroundMarks > 0)
        --mBackgroundMarks;
}

// A layout without controls counts as finished.
bool CLayout::IsAnimationFinished() const
{
    for (std::uint32_t i = 0; i < mControlCount; ++i)
        if (!mControls[i]->IsAnimationFinished()) return false;
    return true;
}

// The sprite batch is emptied but stays on its layer, and the resource is kept, so a configuration
// can be loaded again afterwards.
void CLayout::Done()
{
    _FreeControls();
    if (mBatch.IsOk()) {
        mBatch.Clear();
        mBatch.SetMode(1, true);
    }
}

// This may run several times in a row, as it does during a load: with no controls left it only
// resets the state. Pointers handed out by GetControls or FindControl are dead after it.
void CLayout::_FreeControls()
{
    for (std::uint32_t i = 0; i < mControlCount; ++i) delete mControls[i];
    delete[] mControls;
    mControls = nullptr;
    mControlCount = 0;
    // Springs name controls by index: they go with the controls.
    mH.Clear();
    mV.Clear();
    mFocused = -1;
    mCaptured = -1;
}

void CLayout::GetExtraSize(int& width, int& height) const
{
    // Negative when the solved size is the smaller one: a design width of 1920 solved at 1280
    // gives -640.
    width = static_cast<int>(static_cast<long long>(mSolvedWidth) - static_cast<long long>(mDesignWidth));
    height = static_cast<int>(static_cast<long long>(mSolvedHeight) - static_cast<long long>(mDesignHeight));
}

} // namespace qor::gui
