/*
 * Implements the rows that show and edit one value in place through a pointer. Each update formats
 * the value into a label, and the buttons change it and then report through Touched. Number rows
 * clamp what they write to a range, while compound rows unfold a list of component rows, flag
 * buttons or choices. Component rows share the index of their parent, so an edit to a part is
 * reported for the whole entry. V_Rebind moves a row and its parts to a new address, and a null
 * pointer turns the row into an inert one that reads "invalid".
 */
#include "vyn/dbg/dsk/TweakVarCtrl.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "vyn/mem/memory.h"
#include "vyn/ptable/TweakValues.h"

namespace qor::vyn::dbg::dsk {

namespace {

void SetAllTextColors(CButtonCtrl& button, const Vec4& c)
{
    // Normal and pressed colours are made equal, so a click causes no flicker between two colours.
    button.SetTextColors(c, c);
    button.SetTextColor(c);
}

void Invalid(char* buffer, int size) { std::snprintf(buffer, static_cast<std::size_t>(size), "%s", "invalid"); }

} // namespace

// Rows ------------------------------------------------------------------

CTweakVarCtrl_Simple::CTweakVarCtrl_Simple(const char* name, unsigned int index)
    : CTweakVar(index), mNameLabel(name), mValueLabel("invalid")
{
    mNameLabel.SetTextColor(kTweakBlack);
    mValueLabel.SetTextColor(kTweakWhite);
    (void)AddChild(&mNameLabel);
    (void)AddChild(&mValueLabel);
}

bool CTweakVarCtrl_Simple::Update(double dt)
{
    // The text is rebuilt on each update, so the label also follows changes made outside the row.
    // Formatting is bounded by this buffer: a double near 1.8e308 needs over 300 digits and is cut
    // to 63 characters.
    char text[64];
    ValueToStr(text, static_cast<int>(sizeof(text)));
    mValueLabel.SetText(text);
    const bool result = CComplexCtrl::Update(dt);
    // The layout comes last because a new text can change the label's width and so move the
    // buttons after it.
    RecomputeLayout();
    return result;
}

// Fallback for a row that has no format of its own.
void CTweakVarCtrl_Simple::ValueToStr(char* buffer, int size) const { Invalid(buffer, size); }

template <class T>
GTweakVarCtrl_NumberInRange<T>::GTweakVarCtrl_NumberInRange(const char* name, unsigned int index, T* value, T minimum,
                                                            T maximum, T step)
    : CTweakVarCtrl_Simple(name, index), mValue(value), mMin(minimum), mMax(maximum), mStep(step),
      mDecrease("-", nullptr), mIncrease("+", nullptr), mHalf("/", nullptr), mTwice("x", nullptr)
{
    mDecrease.SetOnClick(dtl::bind_method<&GTweakVarCtrl_NumberInRange::Decrease>(this));
    mIncrease.SetOnClick(dtl::bind_method<&GTweakVarCtrl_NumberInRange::Increase>(this));
    mHalf.SetOnClick(dtl::bind_method<&GTweakVarCtrl_NumberInRange::Half>(this));
    mTwice.SetOnClick(dtl::bind_method<&GTweakVarCtrl_NumberInRange::Twice>(this));
    (void)AddChild(&mDecrease);
    (void)AddChild(&mIncrease);
    (void)AddChild(&mHalf);
    (void)AddChild(&mTwice);
}

// Integers are worked in 64 bits, where no sum, difference or double of two
// 32-bit values wraps; the clamp then brings a result back into the type.
template <class T> using TWide = std::conditional_t<std::is_integral_v<T>, std::int64_t, T>;

template <class T> template <class W> void GTweakVarCtrl_NumberInRange<T>::Store(W candidate)
{
    // The comparison runs in the wide type W, before the cast to T. An unsigned 0 minus 1 arrives
    // as -1 and becomes the minimum, and an int at 2147483647 plus 1 arrives as 2147483648 and
    // becomes the maximum. The caller has checked that mValue is not null.
    if (candidate < static_cast<W>(mMin))
        candidate = static_cast<W>(mMin);
    else if (candidate > static_cast<W>(mMax))
        candidate = static_cast<W>(mMax);
    *mValue = static_cast<T>(candidate);
    // Reported after the write, so that a listener reading the value finds the new one. It is also
    // reported when clamping left the value as it was.
    Touched();
}

template <class T> void GTweakVarCtrl_NumberInRange<T>::Increase(void*)
{
    if (mValue) Store(static_cast<TWide<T>>(*mValue) + static_cast<TWide<T>>(mStep));
}

template <class T> void GTweakVarCtrl_NumberInRange<T>::Decrease(void*)
{
    if (mValue) Store(static_cast<TWide<T>>(*mValue) - static_cast<TWide<T>>(mStep));
}

template <class T> void GTweakVarCtrl_NumberInRange<T>::Twice(void*)
{
    if (!mValue) return;
    // An integer is widened before it is doubled, since 2000000000 * 2 does not fit in an int. A
    // floating value may overflow to infinity, which Store then clamps to the maximum.
    if constexpr (std::is_integral_v<T>)
        Store(static_cast<TWide<T>>(*mValue) * 2);
    else
        Store(*mValue + *mValue);
}

template <class T> void GTweakVarCtrl_NumberInRange<T>::Half(void*)
{
    if (!mValue) return;
    // An integer shifts right, keeping its sign (-3 gives -2).
    if constexpr (std::is_integral_v<T>)
        Store(static_cast<TWide<T>>(*mValue >> 1));
    else
        Store(*mValue * static_cast<T>(0.5));
}

// The member templates are defined in this source file, so the four number types are instantiated
// here for other units to link against. A further number type needs its own line.
template class GTweakVarCtrl_NumberInRange<int>;
template class GTweakVarCtrl_NumberInRange<unsigned int>;
template class GTweakVarCtrl_NumberInRange<float>;
template class GTweakVarCtrl_NumberInRange<double>;

namespace {
// The format must suit T after the usual promotion of variadic arguments, as the compiler cannot
// check a format passed in as a pointer.
template <class T> void FormatNumber(const T* value, const char* format, char* buffer, int size)
{
    if (value)
        std::snprintf(buffer, static_cast<std::size_t>(size), format, *value);
    else
        Invalid(buffer, size);
}
} // namespace

// The width of 5 pads short numbers on the left, so 42 takes as much room as 12345 and the buttons
// beside it stay put; longer numbers still widen the label.
void CTweakVarCtrl_int32::ValueToStr(char* buffer, int size) const { FormatNumber(mValue, "%5d", buffer, size); }
void CTweakVarCtrl_uint32::ValueToStr(char* buffer, int size) const { FormatNumber(mValue, "%5u", buffer, size); }

// The form without a range serves the component rows of vectors and rotations, which take the
// general float limits and step.
CTweakVarCtrl_float::CTweakVarCtrl_float(const char* name, unsigned int index, float* value)
    : GTweakVarCtrl_NumberInRange(name, index, value, -kTweakFloatMax, kTweakFloatMax, kTweakFloatStep)
{}

void CTweakVarCtrl_float::ValueToStr(char* buffer, int size) const
{
    if (mValue)
        std::snprintf(buffer, static_cast<std::size_t>(size), "%2.3f", static_cast<double>(*mValue));
    else
        Invalid(buffer, size);
}

void CTweakVarCtrl_double::ValueToStr(char* buffer, int size) const { FormatNumber(mValue, "%2.3f", buffer, size); }

CTweakVarCtrl_bool::CTweakVarCtrl_bool(const char* name, unsigned int index, bool* value)
    : CTweakVarCtrl_Simple(name, index), mValue(value), mButton("<!>", nullptr)
{
    mButton.SetOnClick(dtl::bind_method<&CTweakVarCtrl_bool::Toggle>(this));
    (void)AddChild(&mButton);
}

void CTweakVarCtrl_bool::Toggle(void*)
{
    // The pointer is null after a rebind to an entry that no longer fits, and a click then does
    // nothing.
    if (!mValue) return;
    *mValue = !*mValue;
    Touched();
}

void CTweakVarCtrl_bool::ValueToStr(char* buffer, int size) const
{
    if (mValue)
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", *mValue ? "true" : "false");
    else
        Invalid(buffer, size);
}

// Compound rows ---------------------------------------------------------

CTweakVarCtrl_Compound::CTweakVarCtrl_Compound(const char* name, unsigned int index)
    : CTweakVarCtrl_Simple(name, index), mListButton("<+>", nullptr)
{
    mListButton.SetOnClick(dtl::bind_method<&CTweakVarCtrl_Compound::Tweak>(this));
    (void)AddChild(&mListButton);
    // The list starts hidden and is not yet a child. Tweak uses this visibility flag as the open
    // state, so it has to be false before the first click.
    mList.SetVisible(false);
}

void CTweakVarCtrl_Compound::Tweak(void*)
{
    // Visibility and membership in the row change together: a closed list is out of the child
    // chain and takes no room in the layout.
    if (mList.IsVisible()) {
        (void)RemoveChild(&mList);
        mListButton.SetText("<+>");
        mList.SetVisible(false);
    } else {
        (void)AddChild(&mList);
        mListButton.SetText("<->");
        mList.SetVisible(true);
    }
}

CTweakVarCtrl_TVec3f::CTweakVarCtrl_TVec3f(const char* name, unsigned int index, GVec3<float>* value)
    : CTweakVarCtrl_Compound(name, index), mValue(value), mX("x", index, value ? &value->x : nullptr),
      mY("y", index, value ? &value->y : nullptr), mZ("z", index, value ? &value->z : nullptr)
{
    // The component rows are members of this row, so the list merely links them and must not
    // delete them.
    for (CTweakVarCtrl_float* c : mComponents) (void)mList.AddChild(c);
}

void CTweakVarCtrl_TVec3f::SetDelegate(const TOnChange& onChange)
{
    CTweakVar::SetDelegate(onChange);
    // The components get the panel's delegate directly. Their index equals this row's, so editing
    // x marks the entry of the whole vector.
    for (CTweakVarCtrl_float* c : mComponents) c->SetDelegate(onChange);
}

void CTweakVarCtrl_TVec3f::V_Rebind(void* value)
{
    // The components point inside the vector, so they have to move with it; left behind, they
    // would write to the old address.
    mValue = static_cast<GVec3<float>*>(value);
    mX.V_Rebind(mValue ? &mValue->x : nullptr);
    mY.V_Rebind(mValue ? &mValue->y : nullptr);
    mZ.V_Rebind(mValue ? &mValue->z : nullptr);
}

void CTweakVarCtrl_TVec3f::ValueToStr(char* buffer, int size) const
{
    if (!mValue) return Invalid(buffer, size);
    std::snprintf(buffer, static_cast<std::size_t>(size), "(%2.2f,%2.2f,%2.2f)", static_cast<double>(mValue->x),
                  static_cast<double>(mValue->y), static_cast<double>(mValue->z));
}

CTweakVarCtrl_TQuatf::CTweakVarCtrl_TQuatf(const char* name, unsigned int index, numeric::TQuaternion<float>* value)
    : CTweakVarCtrl_Compound(name, index), mValue(value), mX("x", index, value ? &value->x : nullptr),
      mY("y", index, value ? &value->y : nullptr), mZ("z", index, value ? &value->z : nullptr),
      mW("w", index, value ? &value->w : nullptr)
{
    for (CTweakVarCtrl_float* c : mComponents) {
        // A component reports to this row and not to the panel, so the rotation is brought back to
        // unit length before anyone outside hears of the change.
        c->SetDelegate(dtl::bind_method<&CTweakVarCtrl_TQuatf::NotifyComponentChange>(this));
        (void)mList.AddChild(c);
    }
}

void CTweakVarCtrl_TQuatf::V_Rebind(void* value)
{
    mValue = static_cast<numeric::TQuaternion<float>*>(value);
    mX.V_Rebind(mValue ? &mValue->x : nullptr);
    mY.V_Rebind(mValue ? &mValue->y : nullptr);
    mZ.V_Rebind(mValue ? &mValue->z : nullptr);
    mW.V_Rebind(mValue ? &mValue->w : nullptr);
}

void CTweakVarCtrl_TQuatf::NotifyComponentChange(unsigned int)
{
    if (!mValue) return;
    numeric::TQuaternion<float>& q = *mValue;
    // The squared length, from which all four parts are scaled: (0, 0, 3, 4) gives s = 25 and r =
    // 0.2, and so (0, 0, 0.6, 0.8).
    float s = q.x * q.x + q.y * q.y;
    s += q.z * q.z;
    s += q.w * q.w;
    const float r = 1.0f / std::sqrt(s);
    // Both values need the check. With s at zero r is infinite, while an s that overflowed to
    // infinity gives r = 0, which is finite but would wipe out the rotation. A NaN fails the first
    // comparison.
    if (s > 0.0f && std::isfinite(r) && std::isfinite(s)) {
        q.x *= r;
        q.y *= r;
        q.z *= r;
        q.w *= r;
    } else {
        // Nothing to scale (all zero) or nothing finite: a rotation that is
        // at least one.
        q = numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f);
    }
    // This passes the change on to the row's own delegate, once the normalised value is in place.
    Touched();
}

void CTweakVarCtrl_TQuatf::ValueToStr(char* buffer, int size) const
{
    if (!mValue) return Invalid(buffer, size);
    std::snprintf(buffer, static_cast<std::size_t>(size), "[%1.2f,%1.2f,%1.2f,%1.2f]", static_cast<double>(mValue->x),
                  static_cast<double>(mValue->y), static_cast<double>(mValue->z), static_cast<double>(mValue->w));
}

CTweakVarCtrl_TPosQuatf::CTweakVarCtrl_TPosQuatf(const char* name, unsigned int index, GPosQuat<float>* value)
    : CTweakVarCtrl_Compound(name, index), mValue(value), mP("p", index, value ? &value->p : nullptr),
      mQ("q", index, value ? &value->q : nullptr)
{
    (void)mList.AddChild(&mP);
    (void)mList.AddChild(&mQ);
}

void CTweakVarCtrl_TPosQuatf::SetDelegate(const TOnChange& onChange)
{
    CTweakVar::SetDelegate(onChange);
    // The position row hands the delegate on to its x, y and z rows as well.
    mP.SetDelegate(onChange);
    // Only the rotation row itself: its components keep normalising first.
    mQ.CTweakVar::SetDelegate(onChange);
}

void CTweakVarCtrl_TPosQuatf::V_Rebind(void* value)
{
    mValue = static_cast<GPosQuat<float>*>(value);
    // Each part re-points its own components in turn, so one call here reaches the innermost float
    // rows.
    mP.V_Rebind(mValue ? &mValue->p : nullptr);
    mQ.V_Rebind(mValue ? &mValue->q : nullptr);
}

void CTweakVarCtrl_TPosQuatf::ValueToStr(char* buffer, int size) const
{
    if (!mValue) return Invalid(buffer, size);
    // The summary is a fixed text; the numbers are read in the two rows of the unfolded list.
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", "[p,q]");
}

// Flag masks ------------------------------------------------------------

CTweakVarCtrl_TFlagMask::CTweakVarCtrl_Bit::CTweakVarCtrl_Bit(unsigned int index, TFlagMask* mask, unsigned int bit,
                                                              const char* name)
    : CTweakVar(index), mMask(mask), mBit(bit), mButton(name, nullptr)
{
    mButton.SetOnClick(dtl::bind_method<&CTweakVarCtrl_Bit::Toggle>(this));
    (void)AddChild(&mButton);
    Recolour();
}

void CTweakVarCtrl_TFlagMask::CTweakVarCtrl_Bit::Recolour()
{
    // The shift binds tighter than the mask: with 5 in the mask, bit 2 gives 5 >> 2 = 1 and counts
    // as set, while bit 1 gives 2 & 1 = 0 and does not.
    const bool set = mMask && (mMask->mMask >> mBit & 1u) != 0;
    SetAllTextColors(mButton, set ? kTweakWhite : kTweakBlack);
}

void CTweakVarCtrl_TFlagMask::CTweakVarCtrl_Bit::Toggle(void*)
{
    if (!mMask) return;
    // Flips this bit and leaves the others: 5 with bit 1 toggled becomes 7, and toggled again 5.
    mMask->mMask ^= 1u << mBit;
    Touched();
}

bool CTweakVarCtrl_TFlagMask::CTweakVarCtrl_Bit::Update(double dt)
{
    // The colour is taken from the mask on each update, so it follows changes made by code or by a
    // rebind and not just by this button.
    Recolour();
    const bool result = CComplexCtrl::Update(dt);
    RecomputeLayout();
    return result;
}

CTweakVarCtrl_TFlagMask::CTweakVarCtrl_TFlagMask(const char* name, unsigned int index, TFlagMask* value)
    : CTweakVarCtrl_Compound(name, index), mValue(value)
{
    // The buttons come from the names in the value, so a row made without a value has none.
    if (!value) return;
    // A mask has 32 bits: names past them name nothing.
    const unsigned int count = value->mNames.size() < 32u ? value->mNames.size() : 32u;
    for (unsigned int b = 0; b < count; ++b) {
        CTweakVarCtrl_Bit* bit = mem::New<CTweakVarCtrl_Bit>(index, value, b, value->mNames[b].c_str());
        if (!bit) break;
        // mBits owns the buttons and mList displays them. One that cannot be recorded is deleted
        // at once, as the destructor would not find it.
        if (!mBits.push_back(bit)) {
            mem::Delete(bit);
            break;
        }
        (void)mList.AddChild(bit);
    }
}

CTweakVarCtrl_TFlagMask::~CTweakVarCtrl_TFlagMask()
{
    for (unsigned int i = 0; i < mBits.size(); ++i) mem::Delete(mBits[i]);
}

void CTweakVarCtrl_TFlagMask::SetDelegate(const TOnChange& onChange)
{
    CTweakVar::SetDelegate(onChange);
    // The buttons are made in the constructor, so the delegate reaches them when it is set on the
    // finished row.
    for (unsigned int i = 0; i < mBits.size(); ++i) mBits[i]->SetDelegate(onChange);
}

void CTweakVarCtrl_TFlagMask::V_Rebind(void* value)
{
    mValue = static_cast<TFlagMask*>(value);
    for (unsigned int i = 0; i < mBits.size(); ++i) mBits[i]->V_Rebind(value);
}

void CTweakVarCtrl_TFlagMask::ValueToStr(char* buffer, int size) const
{
    if (!mValue) return Invalid(buffer, size);
    // The mask is shown in hexadecimal without a prefix, so 255 reads "ff".
    std::snprintf(buffer, static_cast<std::size_t>(size), "%x", mValue->mMask);
}

// Enumerations ----------------------------------------------------------

CTweakVarCtrl_TEnumerated::CTweakVarCtrl_TEnumerated(const char* name, unsigned int index, TEnumerated* value)
    : CTweakVarCtrl_Compound(name, index), mValue(value)
{
    if (!value) return;
    for (unsigned int i = 0; i < value->mList.size(); ++i) {
        // The position in the list travels as the button's user data, with the number itself
        // stored in the pointer. It is not an address and must not be dereferenced; Select casts
        // it back.
        CButtonCtrl* choice = mem::New<CButtonCtrl>(value->mList[i].second.c_str(),
                                                    reinterpret_cast<void*>(static_cast<std::uintptr_t>(i)));
        if (!choice) break;
        if (!mChoices.push_back(choice)) {
            mem::Delete(choice);
            break;
        }
        choice->SetOnClick(dtl::bind_method<&CTweakVarCtrl_TEnumerated::Select>(this));
        (void)mList.AddChild(choice);
    }
}

CTweakVarCtrl_TEnumerated::~CTweakVarCtrl_TEnumerated()
{
    // The choices belong to mChoices; the list shows them without owning them.
    for (unsigned int i = 0; i < mChoices.size(); ++i) mem::Delete(mChoices[i]);
}

void CTweakVarCtrl_TEnumerated::Select(void* userData)
{
    if (mValue) {
        // What is stored is the position in mList, not the first member of the pair found there.
        // Clicking the third choice stores 2.
        mValue->mIndex = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(userData));
        Touched();
    }
    // A choice can be clicked while the list is open, so this toggle folds it again, with or
    // without a value to write.
    Tweak(nullptr);
}

void CTweakVarCtrl_TEnumerated::ValueToStr(char* buffer, int size) const
{
    if (!mValue) return Invalid(buffer, size);
    // An index outside the list (a default record's among them) names
    // nothing, and nothing past the list is read.
    const char* text = mValue->mIndex < mValue->mList.size() ? mValue->mList[mValue->mIndex].second.c_str() : "";
    // The name goes through "%s" and not in as the format, so a percent sign in it is printed as
    // it stands.
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", text);
}

} // namespace qor::vyn::dbg::dsk
