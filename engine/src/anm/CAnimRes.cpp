#include "anm/CAnimRes.h"

#include "anm/util/anmGID.h"
#include "anm/util/CPropRegistry.h"
#include "anm/util/IAnimCodecs.h"
#include "anm/util/IAnimParts.h"
#include "anm/util/THeadUtils.h"
#include "res/CResData.h"

namespace qor::anm {

using res::CResLock;

namespace {

// A general property: the value of an inline unsigned integer node, else
// absent. A reference to such a node counts (lookups follow it).
bool ReadUnsigned(const CResLock& dict, const CAnimRes::HStr& key, std::uint32_t& out)
{
    const CResLock value = dict.DictFind(key);
    if (value.GetType() != res::eUnsigned || value.GetCount() != 0) return false;
    out = value.GetNode()->GetValue();
    return true;
}

std::uint32_t UnsignedOr(const CResLock& dict, const CAnimRes::HStr& key, std::uint32_t def)
{
    std::uint32_t v = def;
    ReadUnsigned(dict, key, v);
    return v;
}

// The animation's head through the module's head registry, with in `index`
// the chunk index to start at; empty without parts.
CResLock HeadOf(IAnimParts* parts, const CResLock& root, std::uint32_t& index)
{
    index = 0;
    if (!parts) return CResLock();
    CResLock head = parts->GetHeader(index, root);
    if (head.IsEmpty()) index = 0;
    return head;
}

} // namespace

CAnimRes::CAnimRes() : res::CBinRes(dtl::TypeId<CAnimRes>()) {}

CAnimRes::~CAnimRes()
{
    DestroyCodecMgr();
    UnRegisterHeader();
    if (mParts) mParts->Drop();
}

void CAnimRes::DestroyCodecMgr()
{
    if (!mCodecMgr) return;
    CCodecMgr* mgr = mCodecMgr;
    mCodecMgr = nullptr;
    // The codecs that built it, which may outlive the module.
    mCodecs->DestroyCodecMgr(mgr);
}

bool CAnimRes::Parse(const res::CRes& raw, const dtl::any_ptr& context)
{
    mValid = res::CBinRes::Parse(raw, context);
    if (!mValid) return false;
    const TAnimSource* source = context.get<TAnimSource>();
    if (!source) {
        mValid = false;
        // A codec manager of an earlier parse decodes data this resource no
        // longer holds.
        DestroyCodecMgr();
        return false;
    }
    mFileId = source->mFile;
    if (source->mParts != mParts) {
        // Held before the old ones go: they may be the same module's.
        if (source->mParts) source->mParts->Hold();
        // A head registered through the old parts goes back to them.
        UnRegisterHeader();
        if (mParts) mParts->Drop();
        mParts = source->mParts;
    }
    mValid = Update();
    return mValid;
}

bool CAnimRes::Update()
{
    bool result = false;
    {
        const CResLock root(this);
        if (!root.IsEmpty()) {
            result = UpdateProperties(root(gid_Properties));
            if (result) result = RegisterProperties(root(gid_AnmProperties));
            if (result) result = RegisterHeader(root(gid_AnmHeader));
        }
    }
    DestroyCodecMgr();
    IAnimCodecs* codecs = mParts ? mParts->GetCodecs() : nullptr;
    if (result && codecs) {
        mCodecs = codecs;
        mCodecMgr = mCodecs->CreateCodecMgr(*this, *mParts);
    }
    return result;
}

bool CAnimRes::UpdateProperties(const CResLock& properties)
{
    mSampleCount = UnsignedOr(properties, gid_duration, 0);
    const std::uint32_t framerate = UnsignedOr(properties, gid_framerate, kDefaultFramerate);
    // The length is figured in 64 bits: 32-bit arithmetic would wrap for
    // durations above 4,294,967 samples and give a plainly wrong length.
    const std::uint64_t length = framerate ? std::uint64_t(mSampleCount) * 1000u / framerate : 0u;
    mLength = length > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(length);
    mPose = UnsignedOr(properties, gid_Pose, 0) != 0;
    mCharacter = UnsignedOr(properties, gid_Character, 0) != 0;

    std::uint32_t version = 0;
    if (properties.IsEmpty() || !ReadUnsigned(properties, gid_Version, version) || version != kVersion) return false;
    // No frame rate, no time base: every position in time would divide by zero.
    if (framerate == 0) return false;
    return length <= 0xFFFFFFFFull;
}

bool CAnimRes::RegisterProperties(const CResLock& anmProperties)
{
    if (anmProperties.GetType() != res::eDict || anmProperties.GetCount() == 0) return true;
    CPropRegistry* registry = mParts ? mParts->GetPropRegistry() : nullptr;
    if (!registry) return false;
    const std::uint32_t n = anmProperties.GetCount();
    for (std::uint32_t i = 0; i < n; ++i) {
        const HStr name = anmProperties.DictKey(i).AsStrId(HStr());
        const HStr typeName = anmProperties.DictVal(i).AsStrId(HStr());
        if (!registry->Add(name, typeName)) return false;
    }
    return true;
}

bool CAnimRes::RegisterHeader(const CResLock& anmHeader)
{
    // The head file of an earlier parse is released once the new head is in
    // place, so that re-parsing never leaves a registration behind and a
    // head kept across the re-parse stays loaded.
    const resFileId previous = mHeadFile;
    mHeadFile = resFileId();
    bool result = true;
    if (anmHeader.GetType() == res::eFileId) {
        const resFileId named = anmHeader.AsFile(resFileId());
        const resFileId file(named.GetFolder(), named.GetName(), named.GetExtension());
        result = !file.IsEmpty() && mParts && mParts->RegisterHeader(file);
        // Only a registration in force is remembered: releasing a head this
        // animation never registered would take another animation's count.
        if (result) mHeadFile = file;
    }
    if (!previous.IsEmpty() && mParts) mParts->UnRegisterHeader(previous);
    return result;
}

void CAnimRes::UnRegisterHeader()
{
    if (mHeadFile.IsEmpty() || !mParts) return;
    mParts->UnRegisterHeader(mHeadFile);
    mHeadFile = resFileId();
}

bool CAnimRes::CheckAnimation() const
{
    const CResLock root(this);
    std::uint32_t first = 0;
    const CResLock head = HeadOf(mParts, root, first);
    if (THeadUtils::GetTreeSize(head, first) < 2) return false;
    const CResLock data = root(gid_AnmData);
    const CResLock statics = root(gid_AnmStatic);
    if (data.GetType() != res::eDict || statics.GetType() != res::eDict) return false;
    if (data.GetCount() == 0 && statics.GetCount() == 0) return false;
    return mSampleCount >= 1 && mLength >= 1;
}

bool CAnimRes::GetSampleAsType(void* out, const dtl::TTypeInfo& type, std::uint32_t sample, const HStr& node,
                               const HStr& property) const
{
    CPropRegistry* registry = mParts ? mParts->GetPropRegistry() : nullptr;
    if (!mCodecMgr || !registry || !out || sample >= mSampleCount) return false;
    const std::uint32_t index = registry->FindByName(property);
    const CPropRegistry::TTypeData* data = registry->GetRecordType(index);
    // The registered (direct) type does the copy: a pointer variant of the
    // same value type would copy an address instead of the value.
    if (!data || !data->mType || data->mType->mTypeId != type.mTypeId) return false;

    std::uint32_t first = 0;
    const CResLock head = HeadOf(mParts, CResLock(this), first);
    if (head.IsEmpty()) return false;
    const std::uint32_t chunk = THeadUtils::FindChunk(head, first, node);
    std::uint32_t offset = 0;
    if (chunk >= THeadUtils::GetCount(head) ||
        !THeadUtils::FindOffset(THeadUtils::GetOffsets(head, chunk), property, offset))
        return false;
    return mCodecs->SampleChannel(*mCodecMgr, index, sample, offset, data->mType, out);
}

} // namespace qor::anm
