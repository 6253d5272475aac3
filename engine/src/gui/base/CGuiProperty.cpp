// A real property with its own animation and binding (see CGuiProperty.h).
#include "gui/base/CGuiProperty.h"

#include "vyn/mem/memory.h"

namespace qor::gui {

CGuiProperty::~CGuiProperty()
{
    vyn::mem::Delete(mAnimation);
    vyn::mem::Delete(mBinding);
}

// A new animation replaces a running one and starts from the current value. False means there was
// no memory, and the property then has no animation at all.
bool CGuiProperty::Animate(ECurveType curve, int duration)
{
    vyn::mem::Delete(mAnimation);
    mAnimation = vyn::mem::New<impl::CGuiPropAnimation>(mValue, curve, duration);
    return mAnimation != nullptr;
}

bool CGuiProperty::Bind(CPropTable* table, const vyn::HashString<vyn::CHStrMgrNS>& name)
{
    vyn::mem::Delete(mBinding);
    mBinding = vyn::mem::New<impl::CGuiPropDataBinding>(table, name);
    // An unbound binding is dropped at once, so the other methods only have to test the pointer.
    // The earlier binding is gone even when this one fails.
    if (mBinding && !mBinding->IsBound()) {
        vyn::mem::Delete(mBinding);
        mBinding = nullptr;
    }
    return mBinding != nullptr;
}

void CGuiProperty::SetValue(const float& v)
{
    if (mBinding) mBinding->Value(v);
    if (mAnimation) mAnimation->Value(v, false);
    mValue = v;
}

bool CGuiProperty::Update(int now)
{
    // The bound value is fetched before the animation steps, so a change reaches the animation in
    // the same call.
    if (mBinding && mBinding->HasChanged()) {
        mValue = mBinding->Value();
        if (mAnimation) mAnimation->Value(mValue, false);
    }
    return mAnimation ? mAnimation->Update(now) : false;
}

} // namespace qor::gui
