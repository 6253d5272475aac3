// Property types of the runtime core's value types and their text forms.
#include "vyn/ptable/PropTypes.h"

#include "sal/libc/stringOps.h"

#define QOR_PROP_TYPE_INSTANTIATE_ONE(...) QOR_PROP_TYPE_INSTANTIATE(__VA_ARGS__);
QOR_PROP_CORE_TYPES(QOR_PROP_TYPE_INSTANTIATE_ONE)
#undef QOR_PROP_TYPE_INSTANTIATE_ONE

namespace qor {

char* TPropToStr<vyn::HashString<vyn::CHStrMgrCS>>::ToStr(char* buffer, int size, const void* value)
{
    return dtl::TToStr<void>::ToStr(buffer, size, value);
}

void TPropVecElemText<bool>::Write(char* scratch, unsigned int size, const bool& element)
{
    sal::SPrintf(scratch, size, "%s ", element ? "true" : "false");
}
void TPropVecElemText<int>::Write(char* scratch, unsigned int size, const int& element)
{
    sal::SPrintf(scratch, size, "%d ", element);
}
void TPropVecElemText<unsigned int>::Write(char* scratch, unsigned int size, const unsigned int& element)
{
    sal::SPrintf(scratch, size, "%u ", element);
}
void TPropVecElemText<unsigned short>::Write(char* scratch, unsigned int size, const unsigned short& element)
{
    sal::SPrintf(scratch, size, "%u ", static_cast<unsigned int>(element));
}
void TPropVecElemText<unsigned char>::Write(char* scratch, unsigned int size, const unsigned char& element)
{
    sal::SPrintf(scratch, size, "%u ", static_cast<unsigned int>(element));
}
void TPropVecElemText<float>::Write(char* scratch, unsigned int size, const float& element)
{
    sal::SPrintf(scratch, size, "%.3f ", static_cast<double>(element));
}
void TPropVecElemText<vyn::HashString<vyn::CHStrMgrNS>>::Write(char* scratch, unsigned int size,
                                                               const vyn::HashString<vyn::CHStrMgrNS>& element)
{
    sal::SPrintf(scratch, size, "%s ", element.c_str());
}

namespace impl {

CVectorText::CVectorText()
{
    mWork[0] = '\0';
    mScratch[0] = '\0';
    // The empty work buffer always takes the opening bracket.
    (void)sal::StrCat(mWork, kWorkSize, "[ ");
}

void CVectorText::Append()
{
    // StrCat refuses a text that would not fit with its terminator; the next
    // (shorter) element may still fit.
    (void)sal::StrCat(mWork, kWorkSize, mScratch);
}

char* CVectorText::Finish(char* buffer, int size)
{
    // A text that filled the work buffer ends without its closing bracket:
    // it is only shown, never read back.
    (void)sal::StrCat(mWork, kWorkSize, " ]");
    return dtl::CopyWholeText(buffer, size, mWork);
}

} // namespace impl
} // namespace qor
