#pragma once
// An engine animation: a binary resource document whose root dictionary
// holds
//   "Properties"     general properties (required): "duration" (samples,
//                    default 0), "framerate" (samples per second, default
//                    30), "Pose", "Character" (flags, default 0) and
//                    "Version" (must be 7); each read from an inline unsigned
//                    integer, any other node counting as absent;
//   "AnmProperties"  property name -> type name (ids) to register with the
//                    animatable property registry, in document order;
//   "AnmHeader"      the head: an inline head array, or the file id of a
//                    head file (a document whose root holds "AnmHeader" and
//                    optionally "AnmStatic");
//   "AnmData"        animated channel blocks by property name;
//   "AnmStatic"      static channel blocks by property name.
// The channel blocks belong to the channel codecs; the head's layout is in
// anm/util/THeadUtils.h.
//
// Parsing takes the document over, reads the properties, and, through the
// module parts it is handed (anm/util/IAnimParts.h), registers the declared
// property types and the head file and builds the codec manager. A failed
// parse leaves the animation invalid and without codec manager; nothing is
// reported.
//
// Main thread only.

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/type_info.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/resFileId.h"
#include "vyn/strings/HashString.h"

namespace qor::anm {

class CCodecMgr;
class IAnimCodecs;
class IAnimParts;

class CAnimRes : public res::CBinRes {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    // The only format version this reader accepts.
    static constexpr std::uint32_t kVersion = 7;
    static constexpr std::uint32_t kDefaultFramerate = 30;

    // Empty: no data, invalid, empty file ids, no codec manager.
    CAnimRes();
    // Destroys the codec manager and releases the head file registration.
    // The data block is the owner's to free.
    ~CAnimRes() override;

    // Takes over `raw`'s data (as a plain binary resource), records the file
    // id and the module parts that `context` must carry (a TAnimSource,
    // anm/util/IAnimParts.h; anything else fails), and runs Update. The valid flag receives the result. A failure leaves no
    // codec manager.
    [[nodiscard]] bool Parse(const res::CRes& raw, const dtl::any_ptr& context) override;
    // Reads "Properties", registers "AnmProperties" and the head, and
    // rebuilds the codec manager (destroyed first; built only on success).
    bool Update() override;

    // Whether the document is a playable animation: a head of at least two
    // nodes, both "AnmData" and "AnmStatic" present with a pair in at least
    // one of them, and at least one sample lasting at least 1 ms (an
    // animation without length would stall or spin a looping player).
    [[nodiscard]] bool CheckAnimation() const;

    // Decodes the channel of (node name, property name) at sample `sample`
    // into `out`, which must hold a constructed value of `type`. False when
    // there is no codec manager, `sample` is not below the sample count, the
    // property is not registered with exactly this value type, the head has
    // no such node or the node no such channel, or the codec manager cannot
    // produce the value.
    [[nodiscard]] bool GetSampleAsType(void* out, const dtl::TTypeInfo& type, std::uint32_t sample, const HStr& node,
                                       const HStr& property) const;

    // Reads the general properties into the fields (also when failing).
    // False for an empty lock, a "Version" other than 7, a "framerate" of 0,
    // or a length that does not fit 32 bits.
    [[nodiscard]] bool UpdateProperties(const res::CResLock& properties);
    // Registers every (property name, type name) pair in order; false at the
    // first unknown type name or without the module. An empty lock or an
    // empty dictionary registers nothing and answers true.
    [[nodiscard]] bool RegisterProperties(const res::CResLock& anmProperties);
    // Registers the head file that "AnmHeader" names (an inline head needs
    // nothing: true). The registration of a previous parse is released after
    // the new one is in place.
    // False for an empty file id, without the module, or when the head file
    // has no "AnmHeader" array.
    [[nodiscard]] bool RegisterHeader(const res::CResLock& anmHeader);
    // Releases the head file registration, if any.
    void UnRegisterHeader();

    bool IsValid() const { return mValid; }
    std::uint32_t GetSampleCount() const { return mSampleCount; }
    // Milliseconds: duration x 1000 / framerate, truncated.
    std::uint32_t GetLength() const { return mLength; }
    bool IsPose() const { return mPose; }
    bool IsCharacter() const { return mCharacter; }
    CCodecMgr* GetCodecMgr() const { return mCodecMgr; }
    const resFileId& GetFileId() const { return mFileId; }
    // The head file whose registration this animation holds; empty for an
    // inline head and after a failed registration.
    const resFileId& GetHeadFileId() const { return mHeadFile; }
    // The module parts of the last parse (null before one): what plays the
    // animation reaches the module through them.
    IAnimParts* GetParts() const { return mParts; }

private:
    void DestroyCodecMgr();

    bool mValid = false;
    std::uint32_t mSampleCount = 0;
    std::uint32_t mLength = 0;
    resFileId mFileId;
    resFileId mHeadFile;
    CCodecMgr* mCodecMgr = nullptr;
    // The codecs that built mCodecMgr; set whenever it is not null.
    IAnimCodecs* mCodecs = nullptr;
    // The module parts of the last parse: the property registry, the codecs
    // and the head registry this animation works with; held (IAnimParts::Hold)
    // while kept.
    IAnimParts* mParts = nullptr;
    bool mPose = false;
    bool mCharacter = false;
};

} // namespace qor::anm
