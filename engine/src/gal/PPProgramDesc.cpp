#include "gal/PPProgramDesc.h"

#include "dtl/heapsort.h"

namespace qor::gal {

namespace {

constexpr std::uint32_t kSortThreshold = 16;

// The alpha-function switch of each function value (bits 4-6 of a key).
const char* const kAlphaFuncLines[8] = {
    "#define ALPHA_FUNC NEVER\n",    "#define ALPHA_FUNC LESS\n",   "#define ALPHA_FUNC EQUAL\n",
    "#define ALPHA_FUNC NOTEQUAL\n", "#define ALPHA_FUNC LEQUAL\n", "#define ALPHA_FUNC GREATER\n",
    "#define ALPHA_FUNC GEQUAL\n",   "#define ALPHA_FUNC ALWAYS\n",
};

// The vertex-stage fog switch of fog modes 1 to 3.
const char* const kFogFuncLines[4] = {
    nullptr,
    "#define FOG_FUNC FOG_LINEAR\n",
    "#define FOG_FUNC FOG_EXP\n",
    "#define FOG_FUNC FOG_EXP2\n",
};

} // namespace

CPPProgramDesc::TVariationData CPPProgramDesc::TVariationData::FromKey(std::uint32_t key)
{
    TVariationData d;
    d.mAlphaTest = (key & 0x01u) != 0;
    d.mSkinning = (key & 0x02u) != 0;
    d.mFog = (key >> 2) & 0x3u;
    d.mAlphaFunc = (key >> 4) & 0x7u;
    return d;
}

std::uint32_t CPPProgramDesc::TVariationData::ToKey() const
{
    return (mAlphaTest ? 0x01u : 0u) | (mSkinning ? 0x02u : 0u) | ((mFog & 0x3u) << 2) | ((mAlphaFunc & 0x7u) << 4);
}

CPPProgramDesc::CPPProgramDesc(const CPPProgramDesc& other)
    : mVariations(other.mVariations), mSorted(0), mConstants(other.mConstants)
{}

CPPProgramDesc& CPPProgramDesc::operator=(const CPPProgramDesc& other)
{
    if (this != &other) {
        mVariations = other.mVariations;
        mConstants = other.mConstants;
        mSorted = 0;
    }
    return *this;
}

CPPProgramDesc::~CPPProgramDesc() { _Destroy(); }

void CPPProgramDesc::_Destroy()
{
    // Constants first (each clears its default and releases its name), then
    // the variations with their texts.
    mConstants.clear();
    mVariations.clear();
    mSorted = 0;
}

bool CPPProgramDesc::AddConstant(const CConstant& constant)
{
    if (const CConstant* existing = FindConstant(constant.mName)) return existing->mType == constant.mType;
    return mConstants.push_back(constant) != nullptr;
}

const CPPProgramDesc::CConstant* CPPProgramDesc::FindConstant(const HStrCS& name) const
{
    for (const CConstant& c : mConstants)
        if (c.mName == name) return &c;
    return nullptr;
}

std::uint32_t CPPProgramDesc::_Find(std::uint32_t key) const
{
    const std::uint32_t size = mVariations.size();
    const std::uint32_t sorted = mSorted < size ? mSorted : size;
    // First pair of the sorted prefix whose key is not less than `key`.
    std::uint32_t first = 0;
    std::uint32_t count = sorted;
    while (count > 0) {
        const std::uint32_t half = count / 2;
        if (mVariations[first + half].first < key) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (first < sorted && mVariations[first].first == key) return first;
    for (std::uint32_t i = sorted; i < size; ++i)
        if (mVariations[i].first == key) return i;
    return size;
}

const CPPProgramDesc::CVariation* CPPProgramDesc::FindVariation(std::uint32_t key) const
{
    const std::uint32_t i = _Find(key);
    return i < mVariations.size() ? &mVariations[i].second : nullptr;
}

CPPProgramDesc::CVariation* CPPProgramDesc::FindVariation(std::uint32_t key)
{
    const std::uint32_t i = _Find(key);
    return i < mVariations.size() ? &mVariations[i].second : nullptr;
}

const CPPProgramDesc::CVariation* CPPProgramDesc::SelectVariation(std::uint32_t key) const
{
    if (mVariations.size() == 1) return &mVariations[0].second;
    return FindVariation(key);
}

CPPProgramDesc::CVariation* CPPProgramDesc::AddVariation(std::uint32_t key, const CVariation& variation)
{
    const std::uint32_t size = mVariations.size();
    // Sort before the append, so the new pair always lands in the tail.
    if (size > kSortThreshold && size - mSorted > size / 4) {
        dtl::__heapsort(mVariations.data(), size, dtl::TSortFirst());
        mSorted = size;
    }
    TVariationPair* added = mVariations.push_back(TVariationPair(key, variation));
    return added ? &added->second : nullptr;
}

CPPProgramDesc::CVariation* CPPProgramDesc::SetVariation(std::uint32_t key)
{
    if (CVariation* existing = FindVariation(key)) return existing;
    return AddVariation(key, CVariation());
}

void CPPProgramDesc::GenerateVariation(std::uint32_t key)
{
    if (mVariations.empty()) return;
    if (FindVariation(key)) return;
    const CVariation* base = FindVariation(0);
    if (!base) return;

    CVariation derived = *base;
    dtl::basic_string<char>& fs = derived.mFS;
    dtl::basic_string<char>& vs = derived.mVS;
    const TVariationData data = TVariationData::FromKey(key);

    // Each switch is inserted at the very start, so the last one inserted
    // reads first.
    // A text that cannot take its switches would build another program than
    // the key names: the variation then stays absent, as without memory below.
    if (data.mAlphaTest) {
        if (!fs.insert(0, "#define ALPHA_TEST\n") || !fs.insert(0, kAlphaFuncLines[data.mAlphaFunc])) return;
    }
    if (data.mSkinning && !vs.insert(0, "#define SKINNING\n")) return;
    if (data.mFog != 0) {
        if (!fs.insert(0, "#define FOG;\n") || !vs.insert(0, kFogFuncLines[data.mFog])) return;
        // A constant without room is missing from the tables the program
        // binds, and binding it then fails the program.
        auto addFog = [this](const char* name, Data::Type type) {
            const HStrCS n(name);
            if (!FindConstant(n)) (void)mConstants.push_back(CConstant(n, false, type));
        };
        addFog("FogColor", Data::Color);
        if (data.mFog == 1) {
            addFog("FogStart", Data::Float);
            addFog("FogEnd", Data::Float);
        } else {
            addFog("FogDensity", Data::Float);
        }
    }
    // Without memory the variation stays absent, and selecting it fails.
    (void)AddVariation(key, derived);
}

} // namespace qor::gal
