#include "gui/base/CCanvas.h"

#include <algorithm>

#include "gui/base/CContext.h"
#include "gui/base/CCanvasPool.h"

namespace qor::gui {

CCanvas::CCanvas(CContext* context, gfxGuiLayer layer, Vec origin, Vec clipMin, Vec clipMax)
{
    Init(context, layer, origin, clipMin, clipMax);
}

CCanvas::~CCanvas() { _Release(); }

void CCanvas::_Release()
{
    mCurrentSection = nullptr;
    _Clear(true);
    mLayer.Reset();
    mComponents.clear();
    mComponents.shrink_to_fit();
}

void CCanvas::Init(CContext* context, gfxGuiLayer layer, Vec origin, Vec clipMin, Vec clipMax)
{
    mContext = context;
    mLayer = layer;
    mOrigin = origin;
    mClipMin = clipMin;
    mClipMax = clipMax;
    mCurrentSection = nullptr;
    mBlendMode = eBlendAlpha;
    mFont = 0;
    mTextColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
    mTextAlignment = eTextAlignLeft;
    mTextEffect = eTextEffectNone;
    mDirty = false;
    mSectionsEntered = 0;
    mChildCanvases = 0;
    // The component list is left as it is: what lies below may be in any
    // state.
    ++sChanges;
}

CCanvas* CCanvas::GetInnermost()
{
    CCanvas* canvas = this;
    while (canvas->mCurrentSection) canvas = canvas->mCurrentSection;
    return canvas;
}

// ---- sections ----

CCanvas* CCanvas::_NewChild(Vec origin, Vec clipMin, Vec clipMax)
{
    if (mContext && mContext->mCanvasPool)
        return mContext->mCanvasPool->GetNewCanvas(mContext, mLayer, origin, clipMin, clipMax);
    return new CCanvas(mContext, mLayer, origin, clipMin, clipMax);
}

void CCanvas::_FreeChild(CCanvas*& child)
{
    if (mContext && mContext->mCanvasPool) {
        mContext->mCanvasPool->FreeCanvas(child);
        return;
    }
    delete child;
    child = nullptr;
}

CCanvas* CCanvas::EnterSection(Vec origin, Vec clipMin, Vec clipMax)
{
    CCanvas* c = GetInnermost();
    CCanvas* section = nullptr;
    if (c->mSectionsEntered < c->mChildCanvases) {
        int index = 0;
        for (TCanvasComponent& component : c->mComponents) {
            if (!component.mIsCanvas) continue;
            if (index++ == c->mSectionsEntered) {
                section = component.mCanvas;
                break;
            }
        }
    }
    if (!section) {
        section = c->_NewChild(origin, clipMin, clipMax);
        TCanvasComponent component;
        component.mIsCanvas = true;
        component.mCanvas = section;
        c->mComponents.push_back(std::move(component));
        ++c->mChildCanvases;
    }
    c->mCurrentSection = section;
    ++c->mSectionsEntered;
    ++sChanges;
    section->mOrigin = origin;
    section->mClipMin = clipMin;
    section->mClipMax = clipMax;
    return section;
}

CCanvas* CCanvas::EnterSection()
{
    const CCanvas* c = GetInnermost();
    return EnterSection(c->mOrigin, c->mClipMin, c->mClipMax);
}

CCanvas* CCanvas::EnterSubSection(Vec offset, Vec clipMin, Vec clipMax)
{
    const CCanvas* p = GetInnermost();
    const Vec o = p->mOrigin;
    const Vec n(o.x + offset.x, o.y + offset.y);
    const Vec newMin(std::max(n.x + clipMin.x, o.x + p->mClipMin.x) - n.x,
                     std::max(n.y + clipMin.y, o.y + p->mClipMin.y) - n.y);
    const Vec newMax(std::min(n.x + clipMax.x, o.x + p->mClipMax.x) - n.x,
                     std::min(n.y + clipMax.y, o.y + p->mClipMax.y) - n.y);
    return EnterSection(n, newMin, newMax);
}

bool CCanvas::LeaveSection()
{
    if (!mCurrentSection) return false;
    CCanvas* parent = this;
    while (parent->mCurrentSection->mCurrentSection) parent = parent->mCurrentSection;
    parent->mCurrentSection = nullptr;
    return parent == this;
}

void CCanvas::ResizeSection(Vec origin, Vec clipMin, Vec clipMax)
{
    mOrigin = origin;
    mClipMin = clipMin;
    mClipMax = clipMax;
    for (TCanvasComponent& component : mComponents)
        if (component.mIsCanvas && component.mCanvas) component.mCanvas->ResizeSection(origin, clipMin, clipMax);
}

// ---- state ----

void CCanvas::SetFont(unsigned int font) { GetInnermost()->mFont = font; }
void CCanvas::SetTextColor(gal::TColor colour) { GetInnermost()->mTextColor = colour; }
void CCanvas::SetTextAlignment(ETextAlignment alignment) { GetInnermost()->mTextAlignment = alignment; }
void CCanvas::SetTextEffect(ETextEffect effect) { GetInnermost()->mTextEffect = effect; }
void CCanvas::SetBlendMode(EBlendMode mode)
{
    if (mRecorder) mRecorder->OnBlendMode(mode);
    GetInnermost()->mBlendMode = mode;
}

// ---- clearing and rendering ----

void CCanvas::_Clear(bool all)
{
    CCanvas* c = GetInnermost();
    if (!all && c->mComponents.size() == 1 && !c->mComponents[0].mIsCanvas) {
        // Most canvases draw the same again: the batch keeps what it can
        // reuse.
        c->mComponents[0].mBatch.Rewind();
    } else {
        for (TCanvasComponent& component : c->mComponents) {
            if (component.mIsCanvas) {
                if (component.mCanvas) {
                    component.mCanvas->_Clear(all);
                    c->_FreeChild(component.mCanvas);
                }
            } else {
                component.mBatch.Clear();
                (void)c->mLayer.RemoveObj(component.mBatch);
            }
        }
        // A child handed back may still be this canvas's open section.
        c->mCurrentSection = nullptr;
        c->mComponents.clear();
        c->mChildCanvases = 0;
    }
    c->mBlendMode = eBlendAlpha;
    c->mFont = 0;
    c->mTextColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
    c->mTextAlignment = eTextAlignLeft;
    c->mTextEffect = eTextEffectNone;
}

int CCanvas::CheckForDraw() const
{
    if (mDirty) return 2;
    for (const TCanvasComponent& component : mComponents)
        if (component.mIsCanvas && component.mCanvas && component.mCanvas->CheckForDraw() == 2) return 2;
    return 1;
}

void CCanvas::OnRender()
{
    // Redrawing restacks the whole tree below and leaves it clean, and a
    // clean canvas has nothing dirty below it: the sections below would find
    // nothing to restack, so they are only rewound. Neither the dirty marks
    // nor the restacking read or change the sections entered, so the tree
    // is rewound and looked over for dirt in one walk. A tree that the last
    // pass left rewound and clean, with nothing entered or made dirty
    // anywhere since, is left as it is: the walk would change nothing.
    if (mRewoundAt == sChanges) return;
    if (_Rewind()) RedrawElements();
    mRewoundAt = sChanges;
}

bool CCanvas::_Rewind()
{
    mSectionsEntered = 0;
    bool dirty = mDirty;
    for (TCanvasComponent& component : mComponents)
        if (component.mIsCanvas && component.mCanvas) dirty = component.mCanvas->_Rewind() || dirty;
    return dirty;
}

void CCanvas::RedrawElements()
{
    for (TCanvasComponent& component : mComponents) {
        if (component.mIsCanvas) {
            if (component.mCanvas) component.mCanvas->RedrawElements();
        } else {
            (void)mLayer.RemoveObj(component.mBatch);
            (void)mLayer.AddObj(component.mBatch);
        }
    }
    mDirty = false;
}

void CCanvas::SendToBack()
{
    for (TCanvasComponent& component : mComponents) {
        if (component.mIsCanvas) {
            if (component.mCanvas) component.mCanvas->SendToBack();
        } else {
            const gfxGuiObj obj = component.mBatch;
            (void)obj.GetLayer().SendToBack(obj);
        }
    }
}

} // namespace qor::gui
