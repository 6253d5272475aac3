#pragma once
// Character bundles made with the runtime's own writers and an in-memory
// package to serve them from; free of the test framework, so the fuzz target
// and the benchmarks build the same bundles.
//
// The bundle "skater": a five-bone rig (root, a, b, c, d), two ZNA clips
// (animation ids 10 "idle.zna" and 11 "move.zna") with their maps and sync
// tracks, and a network: a float control parameter "Locomotion|Blend"
// driving a two-way blend of the clip nodes "Idle" and "Move". The clips'
// discrete tracks carry the event-track runtime ids 0 ("Sounds") and 1
// ("Particles"); the request table holds "Move" and "Stop". With a state
// machine, the clip nodes are instead the states of the state machine
// "Locomotion": Idle first, and a change to Move on the request "Move".
// Nested, Move sits in a second state machine "Skating", the other state of
// "Locomotion", whose only state it is.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KxNodeNetwork.h"
#include "KxStateMachineWriter.h"
#include "kxAnimFileLookup.h"
#include "kxAssetRecords.h"
#include "kxAttribDataSourceEventTracks.h"
#include "kxManager.h"
#include "kxSimpleBundle.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/MemInputStream.h"

namespace ctltest {

using namespace qor;
using Bytes = std::vector<std::uint8_t>;

// Files held in memory, found by their name; the digest is the content's
// own (equal bytes, equal digest). A short file system hands out fewer
// bytes than the size it reports.
class CMemPack : public vyn::io::IFileSystem {
public:
    explicit CMemPack(const char* folder) : mFolder(folder, true) {}

    // A package keeps its files' digests in its catalogue: made once here.
    void Put(const std::string& name, const Bytes& bytes)
    {
        mFiles[name] = bytes;
        vyn::THashValue<4> digest;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            digest.mWords[i % 4] = digest.mWords[i % 4] * 31u + bytes[i] + 1u;
        mDigests[name] = digest;
    }

    vyn::IInputStream* OpenInputStream(const vyn::io::CFileId& id) override
    {
        const Bytes* b = Find(id);
        if (!b) return nullptr;
        ++mOpens;
        const unsigned size = mShortBy < b->size() ? unsigned(b->size() - mShortBy) : 0u;
        mStreams.push_back(std::make_unique<vyn::CMemInputStream>(b->data(), size));
        return mStreams.back().get();
    }
    bool CloseInputStream(vyn::IInputStream* stream) override
    {
        for (auto it = mStreams.begin(); it != mStreams.end(); ++it)
            if (it->get() == stream) {
                mStreams.erase(it);
                return true;
            }
        return false;
    }
    vyn::IOutputStream* OpenOutputStream(const vyn::io::CFileId&, vyn::io::EOpenMode) override { return nullptr; }
    bool CloseOutputStream(vyn::IOutputStream*) override { return false; }
    bool RemoveFile(const vyn::io::CFileId&) override { return false; }
    bool FileExists(const vyn::io::CFileId& id) override { return Find(id) != nullptr; }
    bool GetUniqueId(const vyn::io::CFileId&, vyn::io::TFileUniqueId*) override { return false; }
    bool GetFileMD5(const vyn::io::CFileId& id, vyn::THashValue<4>& out) override
    {
        const auto it = mDigests.find(Name(id));
        if (it == mDigests.end()) return false;
        out = it->second;
        return true;
    }
    bool GetFileModifiedTime(const vyn::io::CFileId&, vyn::TDateTime&) override { return false; }
    bool GetFileSize(const vyn::io::CFileId& id, unsigned int& out) override
    {
        const Bytes* b = Find(id);
        out = b ? unsigned(b->size()) : 0u;
        return b != nullptr;
    }
    bool EnumeratePath(const vyn::io::CPath&, dtl::vector<vyn::io::CFileName>&,
                       dtl::vector<vyn::io::CPath>&) const override
    {
        return false;
    }
    vyn::io::CPath GetWorkingFolder() const override { return mFolder; }

    int mOpens = 0;
    std::size_t mShortBy = 0;

private:
    static std::string Name(const vyn::io::CFileId& id)
    {
        std::string name = id.GetFullNameNoCopy();
        const std::size_t slash = name.find_last_of('/');
        return slash == std::string::npos ? name : name.substr(slash + 1);
    }
    const Bytes* Find(const vyn::io::CFileId& id) const
    {
        const auto it = mFiles.find(Name(id));
        return it == mFiles.end() ? nullptr : &it->second;
    }

    vyn::io::CPath mFolder;
    std::map<std::string, Bytes> mFiles;
    std::map<std::string, vyn::THashValue<4>> mDigests;
    std::vector<std::unique_ptr<vyn::CMemInputStream>> mStreams;
};

struct TRecordBytes {
    std::uint32_t mType;
    std::uint32_t mId;
    Bytes mBytes;
};

// A bundle of the records, as the runtime's writer lays it out.
inline Bytes WriteBundle(const std::vector<TRecordBytes>& records)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    KX::UTILS::SimpleBundleWriter writer(f);
    for (const TRecordBytes& r : records)
        if (!f || !writer.write(r.mType, r.mId, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", r.mBytes.data(),
                                std::uint32_t(r.mBytes.size())))
            return Bytes();
    if (f) std::fclose(f);
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

inline Bytes Block(const std::uint8_t* p, std::size_t n) { return Bytes(p, p + n); }

// The skater's records and clip files, built while the runtime runs (the
// network's rig attribute names the rig by its registration). bones: the
// rig's bone count, every bone below the root; its clips drive them all.
struct TSkater {
    std::vector<TRecordBytes> mRecords;
    std::vector<Bytes> mClips;
    uint16_t mBlendParam = 0, mIdle = 0, mMove = 0, mBlend = 0, mInner = 0;
    // False when a record could not be laid out.
    bool mOk = true;

    enum EShape { eBlend, eMachine, eNested };

    explicit TSkater(EShape shape = eBlend, std::int32_t idBase = 0, std::uint32_t bones = kxtest::kNodeRigBones)
    {
        const bool stateMachine = shape != eBlend;
        const std::vector<std::string> names = kxtest::nodeRigNames(bones);
        std::vector<const char*> namePtrs;
        for (const std::string& n : names) namePtrs.push_back(n.c_str());
        std::vector<std::uint32_t> parents(bones, 0);
        parents[0] = KX::AnimRigDef::kNoParent;
        const QVP::Memory::Format f = KX::AnimRigDef::getMemoryRequirements(bones, namePtrs.data());
        kxtest::NodeBlock rig(nullptr, f.size);
        QVP::Memory::Resource r{rig.data(), f};
        mOk = mOk && KX::AnimRigDef::init(r, bones, parents.data(), namePtrs.data(), 0, 0) != nullptr;
        mRecords.push_back({KX::Manager::kAsset_Rig, std::uint32_t(100 + idBase), Block(rig.data(), rig.size)});

        bool ok = true;
        for (std::uint32_t k = 0; k < 2; ++k) {
            qclip::ZnaClip encoded;
            std::string error;
            mOk = mOk && qclip::encodeZNA(kxtest::clipTracks(0.37f * float(k), bones), {16, 0.0f}, encoded, error);
            mClips.push_back(encoded.bytes);
            kxtest::NodeBlock map = kxtest::buildNodeClipMap(encoded, ok, bones);
            mRecords.push_back({KX::Manager::kAsset_RigToAnimMap, 200 + k, Block(map.data(), map.size)});
            const kxtest::StoredBytes s = kxtest::writeEventTrack(
                1000 + k, {{0.0f, 0.25f, 1}, {0.25f, 0.25f, 2}, {0.5f, 0.25f, 3}, {0.75f, 0.25f, 4}}, "sync");
            mRecords.push_back({KX::Manager::kAsset_EventTrackDiscrete, 300 + k, Block(s.data(), s.size)});
        }
        mOk = mOk && ok;

        // The rig attribute is written from a registered rig.
        kxtest::NodeBlock live(rig.data(), rig.size);
        const std::int32_t rigId = 100 + idBase;
        mOk = mOk && KX::locateAssetRecord(KX::Manager::kAsset_Rig, live.data(), std::uint32_t(live.size));
        mOk = mOk && KX::Manager::registerObject(live.data(), KX::Manager::kAsset_Rig, rigId);
        kxtest::NodeNetworkBuilder b;
        b.setBones(bones);
        mBlendParam = b.controlFloat("Locomotion|Blend", 0.0f);
        mBlend = stateMachine ? kxtest::stateMachineNode(b, "Locomotion", 0) : b.blend2("Blend", 0, mBlendParam);
        mIdle = b.clip("Idle", mBlend, 0, static_cast<const KX::AnimRigDef*>(static_cast<void*>(live.data())));
        if (shape == eNested) {
            mInner = kxtest::stateMachineNode(b, "Skating", mBlend);
            mMove = b.clip("Move", mInner, 1, static_cast<const KX::AnimRigDef*>(static_cast<void*>(live.data())));
            kxtest::tieStateMachine(b, mInner, kxtest::writeStateMachineDef(0, {{mMove, {}, {}}}, {}));
        } else {
            mMove = b.clip("Move", mBlend, 1, static_cast<const KX::AnimRigDef*>(static_cast<void*>(live.data())));
        }
        const uint16_t second = shape == eNested ? mInner : mMove;
        if (stateMachine)
            kxtest::tieStateMachine(b, mBlend,
                                    kxtest::writeStateMachineDef(0, {{mIdle, {0}, {{1, {0}}}}, {second, {}, {}}},
                                                                 {kxtest::onRequestCondition(0)}));
        b.spec().eventNames = {"Sounds", "Particles"};
        b.spec().requestNames = {"Move", "Stop"};
        // The second clip's events come from the second event track.
        for (kxtest::TieSpec& t : b.spec().ties)
            if (t.node == mMove && t.semantic == KX::ATTRIB_SEMANTIC_SOURCE_DISCRETE_EVENT_TRACKS) {
                std::uint32_t at = 0;
                std::memcpy(&at, t.attrib.data() + 24, 4);
                const std::uint32_t runtimeId = 1;
                std::memcpy(t.attrib.data() + at, &runtimeId, 4);
            }
        mOk = mOk && b.ok();
        mRecords.push_back(
            {KX::Manager::kAsset_NetworkDef, std::uint32_t(1 + idBase), kxtest::writeNetworkDef(b.spec())});
        mOk = mOk && KX::Manager::unregisterObject(rigId);

        const std::uint32_t ids[] = {10, 11};
        const char* const files[] = {"idle.zna", "move.zna"};
        const char* const formats[] = {"zna", "zna"};
        const QVP::Memory::Format tf =
            KX::UTILS::SimpleAnimRuntimeIDtoFilenameLookup::getMemoryRequirements(2, ids, files, formats, files, files);
        kxtest::NodeBlock table(nullptr, tf.size);
        QVP::Memory::Resource tr{table.data(), tf};
        mOk = mOk &&
              KX::UTILS::SimpleAnimRuntimeIDtoFilenameLookup::init(tr, 2, ids, files, formats, files, files) != nullptr;
        mRecords.push_back(
            {KX::Manager::kAsset_AnimIdToFileNameLookup, std::uint32_t(900 + idBase), Block(table.data(), table.size)});
    }

    Bytes Bundle() const { return WriteBundle(mRecords); }
};

} // namespace ctltest
