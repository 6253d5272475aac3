#pragma once
// The rows of a tweak panel. Each row edits one value in place through its
// address (inside a property table, usually) and shows the value's name and
// its text; after every change it calls its change delegate with the index
// of its table entry. Numbers step, halve and double within a range,
// booleans toggle, vectors, quaternions and position-plus-rotation records
// open a list of their components, flag masks a list of their named bits and
// enumerations a list of their entries to choose from.
//
// Rows are horizontal layouts of labels and buttons; the compound rows'
// lists are columns appended to the right of their "<+>" button while open.
// A row whose value address is null (the panel found its entry gone) shows
// "invalid" and its buttons change nothing. Bit rows and list buttons come
// from vyn::mem::New; main thread only.
#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "numeric/posquat.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"
#include "vyn/dbg/dsk/Layout.h"
#include "vyn/dbg/dsk/TextCtrl.h"

namespace qor::vyn {
struct TFlagMask;
struct TEnumerated;
} // namespace qor::vyn

namespace qor::vyn::dbg::dsk {

// The rows' two text colours.
inline constexpr Vec4 kTweakBlack{0.f, 0.f, 0.f, 1.f};
inline constexpr Vec4 kTweakWhite{1.f, 1.f, 1.f, 1.f};

// What every row has: its entry index and its change delegate.
class CTweakVar {
public:
    using TOnChange = ::qor::dtl::delegate<void(unsigned int)>;

    explicit CTweakVar(unsigned int index) : mIndex(index) {}
    virtual ~CTweakVar() = default;

    virtual void SetDelegate(const TOnChange& onChange) { mOnChange = onChange; }
    // Points the row (and its component rows) at the value's new address;
    // null leaves a row that shows "invalid" and changes nothing.
    virtual void V_Rebind(void* value) = 0;
    // The change delegate with the entry index, when it is bound.
    void Touched() const
    {
        if (!mOnChange.empty()) mOnChange(mIndex);
    }

    unsigned int GetIndex() const { return mIndex; }
    const TOnChange& GetDelegate() const { return mOnChange; }

protected:
    unsigned int mIndex;
    TOnChange mOnChange;
};

// A name label (black) and a value label (white, "invalid" until the first
// update) laid out left to right.
class CTweakVarCtrl_Simple : public CHorizontalLayoutCtrl, public CTweakVar {
public:
    CTweakVarCtrl_Simple(const char* name, unsigned int index);

    // The value text (cut to 63 characters), then the children and layout.
    bool Update(double dt) override;
    virtual void ValueToStr(char* buffer, int size) const;

    const CStaticTextCtrl& GetNameLabel() const { return mNameLabel; }
    const CStaticTextCtrl& GetValueLabel() const { return mValueLabel; }

protected:
    CStaticTextCtrl mNameLabel;
    CStaticTextCtrl mValueLabel;
};

// A number with the buttons "-", "+", "/" and "x": a step down or up,
// halving and doubling, each clamped to [minimum, maximum] (below the
// minimum wins). Integers never wrap: a result past the type's range lies
// beyond the bound in the direction of the change.
template <class T> class GTweakVarCtrl_NumberInRange : public CTweakVarCtrl_Simple {
public:
    GTweakVarCtrl_NumberInRange(const char* name, unsigned int index, T* value, T minimum, T maximum, T step);

    void Increase(void*);
    void Decrease(void*);
    void Twice(void*);
    void Half(void*);
    void V_Rebind(void* value) override { mValue = static_cast<T*>(value); }

    T* GetValuePtr() const { return mValue; }
    T GetMin() const { return mMin; }
    T GetMax() const { return mMax; }
    T GetStep() const { return mStep; }
    CButtonCtrl& GetDecrease() { return mDecrease; }
    CButtonCtrl& GetIncrease() { return mIncrease; }
    CButtonCtrl& GetHalf() { return mHalf; }
    CButtonCtrl& GetTwice() { return mTwice; }

protected:
    // Clamps, stores and reports.
    template <class W> void Store(W candidate);

    T* mValue;
    T mMin, mMax, mStep;
    CButtonCtrl mDecrease;
    CButtonCtrl mIncrease;
    CButtonCtrl mHalf;
    CButtonCtrl mTwice;
};

// The range and step of a plain float and of a plain double.
inline constexpr float kTweakFloatMax = 3.40282347e38f;
inline constexpr float kTweakFloatStep = 0.1f;

class CTweakVarCtrl_int32 : public GTweakVarCtrl_NumberInRange<int> {
public:
    using GTweakVarCtrl_NumberInRange::GTweakVarCtrl_NumberInRange;
    void ValueToStr(char* buffer, int size) const override;
};
// Shown as unsigned: values of 2^31 and above never read as negative.
class CTweakVarCtrl_uint32 : public GTweakVarCtrl_NumberInRange<unsigned int> {
public:
    using GTweakVarCtrl_NumberInRange::GTweakVarCtrl_NumberInRange;
    void ValueToStr(char* buffer, int size) const override;
};
class CTweakVarCtrl_float : public GTweakVarCtrl_NumberInRange<float> {
public:
    using GTweakVarCtrl_NumberInRange::GTweakVarCtrl_NumberInRange;
    // A component row: the range and step of a plain float.
    CTweakVarCtrl_float(const char* name, unsigned int index, float* value);
    void ValueToStr(char* buffer, int size) const override;
};
class CTweakVarCtrl_double : public GTweakVarCtrl_NumberInRange<double> {
public:
    using GTweakVarCtrl_NumberInRange::GTweakVarCtrl_NumberInRange;
    void ValueToStr(char* buffer, int size) const override;
};

// "true" or "false", and "<!>" to flip it.
class CTweakVarCtrl_bool : public CTweakVarCtrl_Simple {
public:
    CTweakVarCtrl_bool(const char* name, unsigned int index, bool* value);
    void Toggle(void*);
    void ValueToStr(char* buffer, int size) const override;
    void V_Rebind(void* value) override { mValue = static_cast<bool*>(value); }
    CButtonCtrl& GetButton() { return mButton; }

protected:
    bool* mValue;
    CButtonCtrl mButton;
};

// A row with a list: "<+>" opens the list to the right of the button (which
// then reads "<->"), a second click closes it.
class CTweakVarCtrl_Compound : public CTweakVarCtrl_Simple {
public:
    CTweakVarCtrl_Compound(const char* name, unsigned int index);
    void Tweak(void*);
    bool IsOpen() const { return mList.IsVisible(); }
    CButtonCtrl& GetListButton() { return mListButton; }
    CVerticalLayoutCtrl& GetList() { return mList; }

protected:
    CButtonCtrl mListButton;
    CVerticalLayoutCtrl mList;
};

// "(x,y,z)" and the float rows "x", "y", "z"; they report with the vector's
// index.
class CTweakVarCtrl_TVec3f : public CTweakVarCtrl_Compound {
public:
    CTweakVarCtrl_TVec3f(const char* name, unsigned int index, GVec3<float>* value);
    void SetDelegate(const TOnChange& onChange) override;
    void ValueToStr(char* buffer, int size) const override;
    void V_Rebind(void* value) override;
    CTweakVarCtrl_float& GetComponent(int i) { return *mComponents[i]; }

protected:
    GVec3<float>* mValue;
    CTweakVarCtrl_float mX, mY, mZ;
    CTweakVarCtrl_float* mComponents[3] = {&mX, &mY, &mZ};
};

// "[x,y,z,w]" and the float rows "x", "y", "z", "w". A change of a
// component normalises the quaternion before the change is reported; one
// that cannot be normalised (all zero, or not finite) becomes the identity.
class CTweakVarCtrl_TQuatf : public CTweakVarCtrl_Compound {
public:
    CTweakVarCtrl_TQuatf(const char* name, unsigned int index, numeric::TQuaternion<float>* value);
    void NotifyComponentChange(unsigned int);
    void ValueToStr(char* buffer, int size) const override;
    void V_Rebind(void* value) override;
    CTweakVarCtrl_float& GetComponent(int i) { return *mComponents[i]; }

protected:
    numeric::TQuaternion<float>* mValue;
    CTweakVarCtrl_float mX, mY, mZ, mW;
    CTweakVarCtrl_float* mComponents[4] = {&mX, &mY, &mZ, &mW};
};

// "[p,q]" and the rows "p" (a vector) and "q" (a quaternion).
class CTweakVarCtrl_TPosQuatf : public CTweakVarCtrl_Compound {
public:
    CTweakVarCtrl_TPosQuatf(const char* name, unsigned int index, GPosQuat<float>* value);
    // The position row and its components report through it, and so does
    // the rotation row (whose components normalise first).
    void SetDelegate(const TOnChange& onChange) override;
    void ValueToStr(char* buffer, int size) const override;
    void V_Rebind(void* value) override;
    CTweakVarCtrl_TVec3f& GetPos() { return mP; }
    CTweakVarCtrl_TQuatf& GetRot() { return mQ; }

protected:
    GPosQuat<float>* mValue;
    CTweakVarCtrl_TVec3f mP;
    CTweakVarCtrl_TQuatf mQ;
};

// The mask in hexadecimal and a list of its named bits: a set bit's name
// reads white, a clear one's black; a click flips the bit. Only names of
// bits that exist (the first 32) get a row.
class CTweakVarCtrl_TFlagMask : public CTweakVarCtrl_Compound {
public:
    class CTweakVarCtrl_Bit : public CHorizontalLayoutCtrl, public CTweakVar {
    public:
        CTweakVarCtrl_Bit(unsigned int index, TFlagMask* mask, unsigned int bit, const char* name);
        void Toggle(void*);
        // Recolours the name, then the layout's update.
        bool Update(double dt) override;
        void V_Rebind(void* value) override { mMask = static_cast<TFlagMask*>(value); }
        CButtonCtrl& GetButton() { return mButton; }

    protected:
        void Recolour();

        TFlagMask* mMask;
        unsigned int mBit;
        CButtonCtrl mButton;
    };

    CTweakVarCtrl_TFlagMask(const char* name, unsigned int index, TFlagMask* value);
    ~CTweakVarCtrl_TFlagMask() override;
    void SetDelegate(const TOnChange& onChange) override;
    void ValueToStr(char* buffer, int size) const override;
    void V_Rebind(void* value) override;
    unsigned int GetBitCount() const { return mBits.size(); }
    CTweakVarCtrl_Bit& GetBit(unsigned int i) { return *mBits[i]; }

protected:
    TFlagMask* mValue;
    ::qor::dtl::svector<CTweakVarCtrl_Bit*> mBits;
};

// The current entry's name and a list with a button per entry; choosing one
// makes it current, reports and closes the list. An index outside the list
// shows no name.
class CTweakVarCtrl_TEnumerated : public CTweakVarCtrl_Compound {
public:
    CTweakVarCtrl_TEnumerated(const char* name, unsigned int index, TEnumerated* value);
    ~CTweakVarCtrl_TEnumerated() override;
    // userData: the entry's position in the list.
    void Select(void* userData);
    void ValueToStr(char* buffer, int size) const override;
    void V_Rebind(void* value) override { mValue = static_cast<TEnumerated*>(value); }
    unsigned int GetChoiceCount() const { return mChoices.size(); }
    CButtonCtrl& GetChoice(unsigned int i) { return *mChoices[i]; }

protected:
    TEnumerated* mValue;
    ::qor::dtl::svector<CButtonCtrl*> mChoices;
};

} // namespace qor::vyn::dbg::dsk
