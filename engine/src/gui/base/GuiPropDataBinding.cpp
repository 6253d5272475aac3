// A real tied to a float entry of a property table (see GuiPropDataBinding.h).
#include "gui/base/GuiPropDataBinding.h"

namespace qor::gui::impl {

namespace {
const float kZero = 0.0f;
}

CGuiPropDataBinding::CGuiPropDataBinding(CPropTable* table, const vyn::HashString<vyn::CHStrMgrNS>& name)
    : mTable(table)
{
    if (!mTable) return;
    const std::uint32_t found = mTable->Find(name, PropTypeOf<float>());
    if (found != ptable_raw::INVALID_PROPERTY && found < 0x7FFFFFFFu) mEntry = static_cast<std::int32_t>(found);
}

const float* CGuiPropDataBinding::Slot() const
{
    if (mEntry < 0 || !mTable) return nullptr;
    // The table could have been rebuilt since: check the entry again.
    return mTable->CPropTableConst::GetValueAs<float>(static_cast<std::uint32_t>(mEntry));
}

bool CGuiPropDataBinding::HasChanged() const
{
    if (!Slot()) return false;
    return mTable->GetFlags(static_cast<std::uint32_t>(mEntry)) != 0;
}

void CGuiPropDataBinding::Value(const float& v)
{
    if (!Slot()) return;
    if (float* slot = mTable->GetValueAs<float>(static_cast<std::uint32_t>(mEntry))) // marks it modified
        *slot = v;
}

const float& CGuiPropDataBinding::Value() const
{
    const float* slot = Slot();
    return slot ? *slot : kZero;
}

} // namespace qor::gui::impl
