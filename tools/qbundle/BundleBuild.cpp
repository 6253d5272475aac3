/*
 * Turns a character description into a bundle of runtime records plus one encoded file per clip,
 * and lists or checks bundles already built. BuildCharacter runs a CBuilder: it lays out the rig,
 * then the clips with their maps and event tracks, then the network, then the clip-file table,
 * each step leaning on what earlier ones stored. The finished bytes are read back by CheckBundle,
 * which registers the records and plays the networks, before they are handed out. DumpBundle uses
 * the same reader without playback. Both run inside a CRuntimeScope, since laying out and locating
 * records need the animation runtime.
 */
#include "BundleBuild.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

#include "KxNodeNetwork.h"
#include "KxPlainHost.h"
#include "KxStateMachineWriter.h"
#include "kxAnimFileLookup.h"
#include "kxAssetRecords.h"
#include "kxCharacterControl.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxManager.h"
#include "kxNetworkDef.h"
#include "kxNetwork.h"
#include "kxPhysicsNull.h"
#include "kxAnimSourceZNA.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxSimpleBundle.h"

namespace qor::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

// FNV-1a over the bytes of s, with the seed folded into the starting value. Seed 0 gives the
// standard hash; other seeds give further hashes of the same text, which is how RecordGuid gets
// two from one key.
std::uint64_t Fnv64(const std::string& s, std::uint64_t seed)
{
    std::uint64_t h = 0xcbf29ce484222325ull ^ seed;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

using CBuildHost = kxtest::PlainHost;

// The runtime for the length of one build.
class CRuntimeScope {
public:
    // The start-up call reports through mStarted whether there is something to shut down, apart
    // from whether it succeeded as a whole. Declare the scope after its host, so that the runtime
    // ends before the host it was given is destroyed.
    explicit CRuntimeScope(CBuildHost& host) { mReady = kxtest::startRuntimeWithNodeLibrary(host, mStarted); }
    ~CRuntimeScope()
    {
        // Tests mStarted rather than mReady, so a start that got only part of the way is still
        // wound down.
        if (mStarted) (void)KX::Manager::termKalvexLib();
    }
    bool Started() const { return mReady; }

private:
    bool mStarted = false;
    bool mReady = false;
};

// The axis may have any length but zero, since its length is divided out. An axis (0, 0, 2) with a
// half turn has len 2 and s = 1/2, which gives the quaternion (0, 0, 1, 0).
QVP::Quat AxisAngle(const TVec3& axis, float angle)
{
    const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    const float s = std::sin(0.5f * angle) / len;
    return QVP::Quat(axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle));
}

// Spherical interpolation between unit quaternions. From no turn to a half turn about z, d is 0
// and th a quarter circle, so t = 0.5 weighs both ends by 0.707 and gives (0, 0, 0.707, 0.707), a
// quarter turn.
QVP::Quat Slerp(const QVP::Quat& a, QVP::Quat b, float t)
{
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation. Flipping b when the dot product is negative picks the
    // representation nearer to a, so the blend takes the shorter way round.
    if (d < 0) {
        b = QVP::Quat(-b.x, -b.y, -b.z, -b.w);
        d = -d;
    }
    float wa = 1.0f - t, wb = t;
    // For nearly equal rotations sin(th) comes close to zero and the division would lose its
    // precision or fail, so the linear weights set above stay in force.
    if (d < 0.9995f) {
        const float th = std::acos(d), s = std::sin(th);
        wa = std::sin((1.0f - t) * th) / s;
        wb = std::sin(t * th) / s;
    }
    QVP::Quat q(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
    // The linear weights give a result slightly shorter than one, and rounding adds its share, so
    // the length is brought back to one in either case.
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return QVP::Quat(q.x / n, q.y / n, q.z / n, q.w / n);
}

// A bone's transform at time t from its keys: held before the first and
// after the last, linear between (rotation along the shorter arc). A bone
// without keys, or a key without a position, keeps its bind position.
void SampleBone(const std::vector<TKeyDesc>& keys, const TVec3& bind, float t, QVP::Vector3& pos, QVP::Quat& rot)
{
    // Positions fall back to the bind position key by key, so a keyed position blends towards bind
    // when the next key has only a rotation.
    auto posOf = [&](const TKeyDesc& k) { return k.mHasPos ? k.mPos : bind; };
    if (keys.empty()) {
        pos = QVP::Vector3(bind.x, bind.y, bind.z, 0);
        rot = QVP::Quat(0, 0, 0, 1);
        return;
    }
    // Finds the last key at or before t, or key 0 when t lies before the first; the keys must be
    // in ascending time. Of two keys at the same time the later one wins, which makes a jump
    // possible.
    std::size_t i = 0;
    while (i + 1 < keys.size() && keys[i + 1].mTime <= t) ++i;
    const TKeyDesc& a = keys[i];
    const TKeyDesc& b = i + 1 < keys.size() ? keys[i + 1] : keys[i];
    // Keys at 0.5 and 1.5 with t = 0.75 give u = 0.25. Before the first key t > a.mTime fails, and
    // after the last a and b are the same key, so both cases hold the key with u = 0; the test
    // also keeps the division from meeting a zero interval.
    const float u = (b.mTime > a.mTime && t > a.mTime) ? std::fmin(1.0f, (t - a.mTime) / (b.mTime - a.mTime)) : 0.0f;
    const TVec3 pa = posOf(a), pb = posOf(b);
    pos = QVP::Vector3(pa.x + u * (pb.x - pa.x), pa.y + u * (pb.y - pa.y), pa.z + u * (pb.z - pa.z), 0);
    rot = Slerp(AxisAngle(a.mAxis, a.mAngle), AxisAngle(b.mAxis, b.mAngle), u);
}

// One bundle entry waiting to be written. The entries' order in the vector is their order in the
// bundle, and a record must come after those it refers to by id.
struct TRecord {
    std::uint32_t mType;
    std::uint32_t mId;
    std::string mGuid;
    Bytes mBytes;
};

// Copies the bytes, so a record does not depend on the block it was laid out in, which is usually
// a local of the building method.
Bytes Block(const std::uint8_t* p, std::size_t n) { return Bytes(p, p + n); }

// Writes the records in order through the library's own writer into a memory stream. After the
// first refusal nothing more is written, and out is left as it was.
bool WriteRecords(const std::vector<TRecord>& records, Bytes& out)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    if (!f) return false;
    KX::UTILS::SimpleBundleWriter writer(f);
    bool ok = true;
    for (const TRecord& r : records)
        ok = ok && writer.write(r.mType, r.mId, r.mGuid.c_str(), r.mBytes.data(), std::uint32_t(r.mBytes.size()));
    // Closing comes first because open_memstream settles data and size only on a flush or close.
    // The buffer then belongs to this function, which frees it whether or not the writing
    // succeeded.
    std::fclose(f);
    if (ok) out.assign(data, data + size);
    std::free(data);
    return ok;
}

// The word used in listings and refusals. A dumped bundle may hold types this tool does not build,
// so an unlisted type gets a word too.
const char* TypeName(std::uint32_t type)
{
    switch (type) {
    case KX::Manager::kAsset_NetworkDef: return "network";
    case KX::Manager::kAsset_Rig: return "rig";
    case KX::Manager::kAsset_RigToAnimMap: return "map";
    case KX::Manager::kAsset_EventTrackDiscrete: return "discrete-track";
    case KX::Manager::kAsset_EventTrackDuration: return "duration-track";
    case KX::Manager::kAsset_EventTrackCurve: return "curve-track";
    case KX::Manager::kAsset_CharacterControllerDef: return "controller";
    case KX::Manager::kAsset_AnimIdToFileNameLookup: return "anim-files";
    default: return "unknown";
    }
}

// The clips a check plays, by animation id, and the requests it sends.
struct TPlayback {
    CBuildHost* mHost = nullptr;
    // Borrowed pointers to the encoded clip bytes. Whoever fills the map must keep the byte
    // vectors in place until the check is over.
    std::map<std::uint32_t, const Bytes*> mClips;
    // Requests are addressed by their index, 0 to mNumRequests - 1, in the order the network lists
    // them.
    std::uint32_t mNumRequests = 0;
};

// True when each used channel has a finite position and rotation. A missing pose or a pose without
// a buffer counts as a failure, so the caller need not test for null first.
bool Finite(const KX::AttribDataTransformBuffer* pose)
{
    const QVP::DataBuffer* b = pose ? pose->getTransformBuffer() : nullptr;
    if (!b) return false;
    // Channels the network leaves unused (the root, whose motion is the
    // trajectory's) hold no value to check.
    for (std::uint32_t i = 0; i < b->getLength(); ++i) {
        if (!b->hasChannel(i)) continue;
        // Element 0 of the buffer is the array of positions and element 1 the array of rotations,
        // both indexed by channel.
        const auto* p = static_cast<const QVP::Vector3*>(b->getElementData(0)) + i;
        const auto* q = static_cast<const QVP::Quat*>(b->getElementData(1)) + i;
        for (float f : {p->x, p->y, p->z, q->x, q->y, q->z, q->w})
            if (!std::isfinite(f)) return false;
    }
    return true;
}

// Instantiates the located network and steps it four seconds, sending each
// request in turn, set for half a second and then cleared; every frame must
// update and give a finite pose.
bool StepNetwork(KX::NetworkDef* def, const TPlayback& playback, std::string& error)
{
    // Animation set 0 is loaded through the host, which finds the clips in the mClips table
    // CheckBundle has filled. It has to happen before the network is instantiated, and each later
    // path runs down to the matching unloadAnimations.
    if (!def->loadAnimations(0, playback.mHost)) {
        error = "the network's clips cannot be loaded";
        return false;
    }
    bool ok = true;
    KX::DispatcherBasic* dispatcher = KX::DispatcherBasic::createAndInit();
    KX::CharacterController controller;
    KX::Network* net =
        dispatcher ? KX::Network::createAndInit(def, dispatcher, &controller, nullptr, nullptr, nullptr) : nullptr;
    if (!net) {
        error = "the runtime cannot instantiate the network";
        ok = false;
    } else {
        // The task queue and the allocators belong to the network, so the dispatcher can be given
        // them only once the network exists, and must have them before the first step.
        dispatcher->setTaskQueue(net->getTaskQueue());
        dispatcher->setTempMemoryAllocator(net->getTempMemoryAllocator());
        dispatcher->setPersistentMemoryAllocator(net->getPersistentMemoryAllocator());
        const KX::AttribAddress pose{net->getRootNodeID(), 0xFFFF, KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF,
                                     KX::AttribAddress::kAnyValidFrame};
        // Asks for the root's pose to outlive the update. The loop below reads it after the step,
        // when the network would otherwise be free to drop it.
        ok = net->addPostUpdateAccessAttrib(pose, 1, true);
        if (!ok) error = "the network's pose cannot be kept for reading";
        const std::uint32_t frames = 40 + 10 * playback.mNumRequests;
        for (std::uint32_t f = 0; ok && f < frames; ++f) {
            if (f >= 10 && f % 10 == 0 && (f - 10) / 10 < 2 * playback.mNumRequests) {
                // The quotient picks the request and the remainder tells setting from clearing:
                // frame 10 sets request 0, frame 20 clears it, frame 30 sets request 1. The first
                // ten frames run without a request, which exercises the network's starting state.
                const std::uint32_t r = (f - 10) / 20;
                (void)net->broadcastRequestToStateMachines(r, (f - 10) % 20 == 0);
            }
            if (KX::stepNetwork(*net, 0.1f, true) != std::uint32_t(KX::Network::kUpdateFinished)) {
                error = std::string("the network fails to update: ") + net->getUpdateFailure();
                ok = false;
                break;
            }
            // The address names the frame just computed, so a pose left over from an earlier step
            // is not taken for this one's.
            KX::NodeBinEntry* e = net->getAttribDataNodeBinEntry(
                {net->getRootNodeID(), 0xFFFF, KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, net->getCurrentFrameNo()});
            if (!e || !Finite(static_cast<const KX::AttribDataTransformBuffer*>(e->m_attribDataHandle.m_attribData))) {
                error = "the network gives no finite pose after " + std::to_string(f + 1) + " steps";
                ok = false;
            }
        }
    }
    // Reached on success and failure alike. The network goes before the dispatcher it was created
    // with.
    if (net) net->release();
    if (dispatcher) dispatcher->release();
    // The clips are unloaded even after a failure, but a failed unload is reported only if nothing
    // went wrong before, so the first error is the one the caller sees.
    if (!def->unloadAnimations(0, playback.mHost) && ok) {
        error = "the network's clips cannot be released";
        ok = false;
    }
    return ok;
}

// Reads the bundle back record by record, each located in an aligned copy,
// and with playback every network stepped on its clips. lines, when given,
// gets one line per record.
bool CheckBundle(const Bytes& bundle, const TPlayback* playback, std::string* lines, std::string& error)
{
    // The reader takes a 32-bit size, and a longer bundle would have its length cut short by the
    // cast below.
    if (bundle.size() > 0xFFFFFFFFu) {
        error = "larger than a bundle may be";
        return false;
    }
    KX::UTILS::SimpleBundleReader reader(bundle.data(), std::uint32_t(bundle.size()));
    std::uint32_t type = 0, id = 0, size = 0;
    const std::uint8_t* guid = nullptr;
    void* payload = nullptr;
    std::uint32_t count = 0;
    // Records refer to those before them by id, as a loader meets them: each
    // stays registered until the whole bundle was read.
    struct TLive {
        std::uint32_t mType, mId;
        // Holds the record's storage for as long as it is registered. Locating works in place, so
        // it is done on this copy and the caller's bundle bytes stay as they were.
        kxtest::NodeBlock mCopy;
        // False when another record already had the id. Such an entry must not be unregistered, as
        // that would remove the other record's registration.
        bool mRegistered;
    };
    std::vector<TLive> live;
    auto releaseAll = [&] {
        // Goes backwards, so that a record is let go before the earlier ones it refers to, and
        // each is unregistered before its memory is dislocated.
        for (auto it = live.rbegin(); it != live.rend(); ++it) {
            if (it->mRegistered) (void)KX::Manager::unregisterObject(std::int32_t(it->mId));
            (void)KX::dislocateAssetRecord(it->mType, it->mCopy.data());
        }
        live.clear();
    };
    bool allTaken = true;
    std::string refusal;
    while (reader.readNextObject(type, id, guid, payload, size)) {
        ++count;
        kxtest::NodeBlock copy(payload, size);
        const bool located = KX::locateAssetRecord(type, copy.data(), size);
        bool registered = false;
        if (located) {
            // The address registered here is the one the block has before it is moved into live.
            // This relies on a moved NodeBlock keeping its storage, as does the growth of the
            // vector.
            registered = KX::Manager::registerObject(copy.data(), type, std::int32_t(id));
            live.push_back({type, id, std::move(copy), registered});
        }
        if (lines) {
            char line[160];
            std::snprintf(line, sizeof line, "%-15s id %10u guid ", TypeName(type), id);
            *lines += line;
            for (int i = 0; i < 16; ++i) {
                // Dashes follow bytes 3, 5, 7 and 9, which prints the 16 bytes in the usual
                // 8-4-4-4-12 form that RecordGuid writes.
                std::snprintf(line, sizeof line, "%02x%s", guid[i], (i == 3 || i == 5 || i == 7 || i == 9) ? "-" : "");
                *lines += line;
            }
            std::snprintf(line, sizeof line, " %8u bytes%s\n", size,
                          !located     ? "  (refused by the runtime)"
                          : registered ? ""
                                       : "  (id taken twice)");
            *lines += line;
        }
        // Only the first refusal is kept, since later ones often follow from it. The loop carries
        // on all the same, so that the listing also covers the records after the refused one.
        if ((!located || !registered) && allTaken) {
            allTaken = false;
            refusal = std::string("the runtime refuses the ") + TypeName(type) + " record " + std::to_string(id) +
                      (located ? " (its id is taken)" : "");
            // The failure text is shared by the whole class, so it is read only when the record
            // just refused is a network definition that could not be located.
            if (!located && type == KX::Manager::kAsset_NetworkDef && KX::NetworkDef::getLocateFailure()[0])
                refusal += std::string(": ") + KX::NetworkDef::getLocateFailure();
        }
    }
    // Networks are stepped only when the runtime took each record read, and while those records
    // are still registered, because a network finds its rig, maps and tracks by id.
    if (allTaken && playback) {
        // The clips, located as the host's loader would hand them out.
        std::vector<kxtest::NodeBlock> clips;
        for (const auto& [animId, bytes] : playback->mClips) {
            clips.emplace_back(bytes->data(), bytes->size());
            // Locating changes the clip in place, so it works on a copy; the bytes in playback are
            // the very ones that will be written out as the clip's file.
            auto* zna = reinterpret_cast<KX::AnimSourceZNA*>(clips.back().data());
            if (!zna->locate(std::uint32_t(bytes->size()))) {
                allTaken = false;
                refusal = "the runtime refuses clip " + std::to_string(animId);
                break;
            }
            playback->mHost->mClips[animId] = zna;
        }
        for (TLive& l : live)
            if (allTaken && l.mType == KX::Manager::kAsset_NetworkDef &&
                !StepNetwork(reinterpret_cast<KX::NetworkDef*>(l.mCopy.data()), *playback, refusal))
                allTaken = false;
        // The host holds plain pointers into clips, which is destroyed at the end of this block,
        // so the table is emptied first.
        playback->mHost->mClips.clear();
    }
    releaseAll();
    if (!allTaken) {
        error = refusal;
        return false;
    }
    // The reading loop ends the same way at a clean end and at a damaged record; these two tests
    // tell them apart. A refused record is reported ahead of this.
    if (reader.isCorrupt() || reader.getRemaining() != 0) {
        error = "not a bundle: a record runs past the end or its header is damaged";
        return false;
    }
    if (count == 0) {
        error = "an empty bundle";
        return false;
    }
    return true;
}

// Builds one character, once. The description and the error are held by reference and must outlive
// the builder, while mRig and mClipIds carry results from one step to the next, so a second Build
// on the same object would add to the first one's clips.
class CBuilder {
public:
    CBuilder(const TBundleDesc& desc, TDescError& error) : mDesc(desc), mError(error) {}

    bool Build(TBuiltCharacter& out)
    {
        CBuildHost host;
        CRuntimeScope runtime(host);
        if (!runtime.Started()) return Fail(0, "the animation runtime does not start");
        if (!CheckIds()) return false;
        std::vector<TRecord> records;
        // The order matters twice. BuildNetwork needs the rig from BuildRig and the clip ids from
        // BuildClips, and BuildFileTable needs those ids as well; the records also land in the
        // bundle in this order, so the network comes after the rig, maps and tracks it names.
        if (!BuildRig(records) || !BuildClips(records, out) || !BuildNetwork(records) || !BuildFileTable(records))
            return false;
        TBuiltFile bundle{mDesc.mName + ".bundle", {}};
        if (!WriteRecords(records, bundle.mBytes)) return Fail(0, "the bundle writer refused a record");
        std::string why;
        TPlayback playback;
        playback.mHost = &host;
        playback.mNumRequests = std::uint32_t(mDesc.mRequests.size());
        // File i is still clip i here, because the bundle has not yet been put in front.
        for (std::size_t i = 0; i < mClipIds.size(); ++i)
            playback.mClips[mClipIds[i].mSource.animId] = &out.mFiles[i].mBytes;
        if (!CheckBundle(bundle.mBytes, &playback, nullptr, why)) return Fail(0, why);
        // The bundle becomes the first file. Inserting it shifts the clip files and leaves the
        // pointers in playback stale, so this must stay after the check.
        out.mFiles.insert(out.mFiles.begin(), std::move(bundle));
        return true;
    }

private:
    bool Fail(std::uint32_t line, std::string reason)
    {
        mError.mLine = line;
        mError.mReason = std::move(reason);
        return false;
    }

    // The name a clip's map and event tracks are registered by. The runtime
    // shares a record between bundles that give it the same id, so these,
    // which differ from one character to another even for clips of one
    // name (two characters' "idle" animate different bones), carry the
    // character's name. The clip's own id stays its name: each network
    // finds the clip's file through its own bundle's table.
    std::string ClipKey(const TClipDesc& c) const { return mDesc.mName + "/" + c.mName; }

    // Two names whose ids meet would make one record shadow another.
    bool CheckIds()
    {
        std::map<std::uint32_t, std::string> seen;
        // Records the id and passes if it is new. Since the kind is part of the hashed text, a rig
        // and a network of one name do not clash, whereas two clips of the same name do and are
        // refused here.
        auto take = [&](const char* kind, const std::string& name) {
            const auto [it, fresh] = seen.emplace(RecordId(kind, name), std::string(kind) + " " + name);
            return fresh || Fail(0, "the ids of " + it->second + " and " + kind + " " + name + " meet; rename one");
        };
        bool ok = take("rig", mDesc.mName) && take("network", mDesc.mName) && take("files", mDesc.mName);
        for (const TClipDesc& c : mDesc.mClips) {
            // The ok in front stops further checks after the first clash, so its message is not
            // overwritten by a later one.
            ok = ok && take("map", ClipKey(c)) && take("anim", c.mName);
            for (const TTrackDesc& t : c.mTracks) ok = ok && take("track", ClipKey(c) + "/" + t.mName);
        }
        return ok;
    }

    // Lays out the rig from the bones in the description's order, so a bone's index there is its
    // index in the rig, in the clips' keys and in the IK chains.
    bool BuildRig(std::vector<TRecord>& records)
    {
        std::vector<std::string> names;
        std::vector<const char*> namePtrs;
        std::vector<std::uint32_t> parents;
        for (const TBoneDesc& b : mDesc.mBones) names.push_back(b.mName);
        // A second loop on purpose: the pointers lead into names, and a string added later could
        // move the earlier ones.
        for (std::size_t i = 0; i < names.size(); ++i) {
            namePtrs.push_back(names[i].c_str());
            parents.push_back(mDesc.mBones[i].mParent < 0 ? KX::AnimRigDef::kNoParent
                                                          : std::uint32_t(mDesc.mBones[i].mParent));
        }
        const std::uint32_t bones = std::uint32_t(names.size());
        // The runtime states the size and alignment it needs for these bones, and init must then
        // get the same count and names.
        const QVP::Memory::Format f = KX::AnimRigDef::getMemoryRequirements(bones, namePtrs.data());
        kxtest::NodeBlock rig(nullptr, f.size);
        QVP::Memory::Resource r{rig.data(), f};
        KX::AnimRigDef* def = KX::AnimRigDef::init(r, bones, parents.data(), namePtrs.data(), 0, 0);
        if (!def) return Fail(0, "the runtime cannot lay out the rig");
        // The bind pose is the description's: each bone at its position under
        // its parent, unturned, so that whatever is made from the rig (a
        // scene object's bone frames) stands as the description has it.
        QVP::DataBuffer* bind = def->getBindPose() ? def->getBindPose()->getTransformBuffer() : nullptr;
        for (std::uint32_t i = 0; bind && i < bones; ++i) {
            const TVec3& p = mDesc.mBones[i].mPos;
            *bind->getChannel<QVP::Vector3>(QVP::DataBuffer::m_posQuatBufferPosElementIndex, i) =
                QVP::Vector3(p.x, p.y, p.z, 0);
        }
        records.push_back({KX::Manager::kAsset_Rig, RecordId("rig", mDesc.mName), RecordGuid("rig", mDesc.mName),
                           Block(rig.data(), rig.size)});
        // Kept for BuildNetwork, which locates its rig in place. The record above has its own copy
        // of the bytes and is not touched by that.
        mRig = kxtest::NodeBlock(rig.data(), rig.size);
        return true;
    }

    // Samples each clip at its frame rate, encodes it, and adds its map and event-track records.
    // The encoded clip itself does not go into the bundle but into out as a file of its own.
    bool BuildClips(std::vector<TRecord>& records, TBuiltCharacter& out)
    {
        const std::uint32_t bones = std::uint32_t(mDesc.mBones.size());
        // The root's motion is stored as the trajectory and takes no channel, so a rig with only a
        // root would give a clip without channels.
        if (bones < 2) return Fail(0, "the rig needs a bone below its root for clips to move");
        for (const TClipDesc& c : mDesc.mClips) {
            qclip::Tracks t;
            t.sampleFrequency = c.mRate;
            // One more frame than intervals, as both ends are sampled: 1 second at 30 frames a
            // second gives 31 frames.
            t.numFrames = std::uint32_t(std::lround(c.mDuration * c.mRate)) + 1;
            t.numChannels = bones - 1;
            for (std::uint32_t f = 0; f < t.numFrames; ++f) {
                // Rounding can put the last frame past the end. A clip of 1.02 s at 30 gives
                // lround(30.6) + 1 = 32 frames, the last at 1.033 s, which is sampled at 1.02 s
                // instead.
                const float time = std::fmin(c.mDuration, float(f) / c.mRate);
                QVP::Vector3 pos;
                QVP::Quat rot;
                // Starts at 1 to leave out the root, so bone b is channel b - 1. The poses are
                // appended frame by frame, with the channels in bone order inside each frame.
                for (std::uint32_t b = 1; b < bones; ++b) {
                    SampleBone(c.mKeys[b], mDesc.mBones[b].mPos, time, pos, rot);
                    t.positions.push_back(pos);
                    t.orientations.push_back(rot);
                }
                SampleBone(c.mKeys[0], mDesc.mBones[0].mPos, time, pos, rot);
                t.trajectoryPositions.push_back(pos);
                t.trajectoryOrientations.push_back(rot);
            }
            qclip::ZnaClip encoded;
            std::string why;
            if (!qclip::encodeZNA(t, {30, 0.0f}, encoded, why))
                return Fail(c.mLine, "clip '" + c.mName + "' cannot be encoded: " + why);
            bool ok = true;
            kxtest::NodeBlock map = kxtest::buildNodeClipMap(encoded, ok, bones);
            if (!ok) return Fail(c.mLine, "the map of clip '" + c.mName + "' cannot be laid out");
            records.push_back({KX::Manager::kAsset_RigToAnimMap, RecordId("map", ClipKey(c)),
                               RecordGuid("map", ClipKey(c)), Block(map.data(), map.size)});
            TClipIds ids;
            ids.mSource.animId = RecordId("anim", c.mName);
            ids.mSource.mapId = RecordId("map", ClipKey(c));
            ids.mSource.loop = c.mLoop;
            // The length of the encoded clip, not the one described: the 1.02 s clip above has 31
            // intervals and so lasts 1.033 s for the network.
            ids.mSource.duration = float(t.numFrames - 1) / c.mRate;
            ids.mSource.trajectoryStartPos = t.trajectoryPositions.front();
            ids.mSource.trajectoryEndPos = t.trajectoryPositions.back();
            ids.mSource.trajectoryStartQuat = t.trajectoryOrientations.front();
            ids.mSource.trajectoryEndQuat = t.trajectoryOrientations.back();
            for (std::size_t k = 0; k < c.mTracks.size(); ++k) {
                const TTrackDesc& track = c.mTracks[k];
                const std::string key = ClipKey(c) + "/" + track.mName;
                std::vector<kxtest::EventWords> events;
                // The middle word depends on the kind of track: a discrete event carries its
                // duration there, a curve event its value.
                for (const TEventDesc& e : track.mEvents)
                    events.push_back(track.mKind == ETrackKind::eDiscrete
                                         ? kxtest::EventWords{e.mStart, e.mDuration, e.mUser}
                                         : kxtest::EventWords{e.mStart, e.mValue, e.mUser});
                // The comparison ignores case. The loop runs through the whole list, so the last
                // match counts, and without a match the id stays 0.
                std::uint32_t runtimeId = 0;
                for (std::size_t n = 0; n < mDesc.mEventTracks.size(); ++n)
                    if (strcasecmp(mDesc.mEventTracks[n].c_str(), track.mName.c_str()) == 0)
                        runtimeId = std::uint32_t(n);
                const kxtest::StoredBytes s = kxtest::writeEventTrack(runtimeId, events, track.mName);
                const bool discrete = track.mKind == ETrackKind::eDiscrete;
                records.push_back({discrete ? std::uint32_t(KX::Manager::kAsset_EventTrackDiscrete)
                                            : std::uint32_t(KX::Manager::kAsset_EventTrackCurve),
                                   RecordId("track", key), RecordGuid("track", key), Block(s.data(), s.size)});
                if (discrete) {
                    // The description counts the sync track among all the clip's tracks, the
                    // network among the discrete ones. With a curve followed by two discrete
                    // tracks, choosing track 2 gives index 1. The size has to be read before this
                    // track is added.
                    if (int(k) == c.mSyncTrack)
                        ids.mSource.syncTrackIndex = std::uint32_t(ids.mSource.discreteTracks.size());
                    ids.mSource.discreteTracks.push_back(RecordId("track", key));
                    // The runtime id names the events: the index of the
                    // track's name in the bundle's event list.
                    ids.mSource.discreteRuntimeIds.push_back(runtimeId);
                } else {
                    ids.mSource.curveTracks.push_back(RecordId("track", key));
                }
            }
            // Pushed together, one each per clip, so that the same index finds a clip in the
            // description, in mClipIds and in out.mFiles. Build, AddNode and BuildFileTable count
            // on it.
            mClipIds.push_back(ids);
            out.mFiles.push_back({c.mFile, encoded.bytes});
        }
        return true;
    }

    // What the later steps need to know about an encoded clip: its ids, length, looping,
    // trajectory ends and tracks, in the form the network builder takes.
    struct TClipIds {
        kxtest::NodeNetworkBuilder::ClipSource mSource;
    };

    // Adds a node and then, by recursion, the nodes below it. ids maps an index in the description
    // to the id the builder gave, and controls does the same for control parameters.
    bool AddNode(kxtest::NodeNetworkBuilder& b, int index, std::uint16_t parent, std::vector<std::uint16_t>& ids,
                 const std::vector<std::uint16_t>& controls, const KX::AnimRigDef* rig)
    {
        const TNodeDesc& n = mDesc.mNodes[std::size_t(index)];
        std::uint16_t id = 0;
        switch (n.mKind) {
        case ENodeKind::eClip: id = b.clipNode(n.mName, parent, mClipIds[std::size_t(n.mClip)].mSource, rig); break;
        case ENodeKind::eBlend2:
            id = b.blend2(n.mName, parent, controls[std::size_t(n.mInput)], n.mWeights[0], n.mWeights[1]);
            break;
        case ENodeKind::eBlendN: id = b.blendN(n.mName, parent, controls[std::size_t(n.mInput)], n.mWeights); break;
        case ENodeKind::eMirror: id = b.mirror(n.mName, parent); break;
        case ENodeKind::ePlaySpeed: id = b.playSpeed(n.mName, parent, controls[std::size_t(n.mInput)]); break;
        case ENodeKind::eStateMachine: id = kxtest::stateMachineNode(b, n.mName, parent); break;
        case ENodeKind::eTwoBoneIK:
        case ENodeKind::eLockFoot: id = AddIK(b, n, parent, controls); break;
        }
        ids[std::size_t(index)] = id;
        // The node comes before its children because each child is created with its parent's id.
        for (int child : n.mChildren)
            if (!AddNode(b, child, id, ids, controls, rig)) return false;
        // A state machine is tied last, since its states and transits refer to the ids its
        // children have just been given.
        if (n.mKind == ENodeKind::eStateMachine) TieMachine(b, n, id, ids);
        return true;
    }

    // The machine's states are its children, then one state per blending
    // transit: the change goes into the transit, which hands over to its
    // destination when it completes.
    void TieMachine(kxtest::NodeNetworkBuilder& b, const TNodeDesc& n, std::uint16_t id,
                    const std::vector<std::uint16_t>& ids)
    {
        std::vector<kxtest::SmState> states;
        std::vector<std::vector<std::uint8_t>> conditions;
        // The index of the starting state. It stays 0, the first child, when no child matches the
        // default.
        std::uint32_t first = 0;
        // State s is child s, so the positions found for a transit's ends below can be used as
        // state indices directly.
        for (std::size_t s = 0; s < n.mChildren.size(); ++s) {
            states.push_back({ids[std::size_t(n.mChildren[s])], {}, {}});
            if (n.mChildren[s] == n.mDefault) first = std::uint32_t(s);
        }
        for (const TTransitDesc& t : n.mTransits) {
            std::uint32_t from = 0, to = 0;
            for (std::size_t s = 0; s < n.mChildren.size(); ++s) {
                if (n.mChildren[s] == t.mFrom) from = std::uint32_t(s);
                if (n.mChildren[s] == t.mTo) to = std::uint32_t(s);
            }
            const std::uint16_t source = ids[std::size_t(t.mFrom)], destination = ids[std::size_t(t.mTo)];
            if (t.mKind == ETransitKind::eTime) {
                kxtest::TransitSpec spec;
                spec.duration = t.mLength;
                // The change is aimed at the transit's own state instead of the destination. With
                // three children the first blending transit becomes state 3. The index must be
                // taken before the push. A transit of neither blending kind keeps the destination
                // and switches at once.
                to = std::uint32_t(states.size());
                states.push_back({kxtest::transitNode(b, t.mName, id, source, destination, spec), {}, {}});
            } else if (t.mKind == ETransitKind::eSyncEvents) {
                to = std::uint32_t(states.size());
                states.push_back({kxtest::syncTransitNode(b, t.mName, id, source, destination, t.mLength, 0), {}, {}});
            }
            // A request reaches a condition only through the exit
            // conditions of the state it leaves: the change names it and
            // the state lists it.
            states[from].exitConditions.push_back(std::uint32_t(conditions.size()));
            states[from].changes.push_back({to, {std::uint32_t(conditions.size())}});
            conditions.push_back(kxtest::onRequestCondition(std::uint32_t(t.mRequest), t.mOnNotSet));
        }
        kxtest::tieStateMachine(b, id, kxtest::writeStateMachineDef(first, states, conditions));
    }

    // An IK node over its one child: the chain is the bone and its two
    // ancestors; its control inputs are the controls the description
    // connects, and the set-up's defaults (the target, a full blend) hold
    // for the others.
    std::uint16_t AddIK(kxtest::NodeNetworkBuilder& b, const TNodeDesc& n, std::uint16_t parent,
                        const std::vector<std::uint16_t>& controls)
    {
        std::vector<std::uint16_t> inputs;
        // 0xFFFF marks an input that is not connected. The place in the list tells the runtime
        // which input it is, so unconnected ones are kept in it.
        for (const int c : n.mIKInputs) inputs.push_back(c >= 0 ? controls[std::size_t(c)] : std::uint16_t(0xFFFF));
        // The bone must have a parent and a grandparent, as both are looked up here without a
        // test. For a foot bone they are the shin and the thigh.
        const std::uint32_t end = std::uint32_t(n.mBone);
        const std::uint32_t mid = std::uint32_t(mDesc.mBones[end].mParent);
        const std::uint32_t root = std::uint32_t(mDesc.mBones[mid].mParent);
        const QVP::Vector3 axis(n.mAxis.x, n.mAxis.y, n.mAxis.z, 0);
        using namespace KX;
        namespace fn = kxtest::fn;
        if (n.mKind == ENodeKind::eTwoBoneIK) {
            const std::uint16_t id = b.ikNode(n.mName, parent, fn::kTwoBoneIK, fn::kConnTwoBoneIK, inputs);
            // The builder supplies the memory through r. If init cannot use it, the null pointer
            // is passed back to tie instead of being written through.
            b.tie(id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, [&](auto& r) {
                AttribDataTwoBoneIKSetup* s = AttribDataTwoBoneIKSetup::init(r, 0);
                if (s) {
                    s->m_midJointRotationAxis = axis;
                    s->m_defaultEffectorTarget = QVP::Vector3(n.mTarget.x, n.mTarget.y, n.mTarget.z, 0);
                }
                return s;
            });
            // Joint indices hold for one rig, so they are tied to an animation set, here set 0,
            // the one StepNetwork loads.
            b.tie(id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, 0, [&](auto& r) {
                AttribDataTwoBoneIKChain* c = AttribDataTwoBoneIKChain::init(r, 0);
                if (c) {
                    c->m_endJointIndex = end;
                    c->m_midJointIndex = mid;
                    c->m_rootJointIndex = root;
                }
                return c;
            });
            return id;
        }
        const std::uint16_t id = b.ikNode(n.mName, parent, fn::kLockFoot, fn::kConnLockFoot, inputs);
        b.tie(id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, [&](auto& r) {
            AttribDataLockFootSetup* s = AttribDataLockFootSetup::init(r, 0);
            if (s) {
                // Fills in the whole set-up first; the description's knee axis is written
                // afterwards so that it is not overwritten.
                kxtest::walkingFootLock(*s);
                s->m_kneeRotationAxis = axis;
            }
            return s;
        });
        b.tie(id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, 0, [&](auto& r) {
            AttribDataLockFootChain* c = AttribDataLockFootChain::init(r, 0);
            if (c) {
                c->m_hipIndex = root;
                c->m_kneeIndex = mid;
                c->m_ankleIndex = end;
                c->m_footfallEventID = n.mFootfall;
            }
            return c;
        });
        return id;
    }

    // Creates the controls and the node tree, then serializes the builder's specification as the
    // network record. The rig is registered only while the nodes are being laid out.
    bool BuildNetwork(std::vector<TRecord>& records)
    {
        // Finds the one node without a parent. A second one is reported at its own line, while
        // having none belongs to no line.
        int root = -1;
        for (std::size_t i = 0; i < mDesc.mNodes.size(); ++i)
            if (mDesc.mNodes[i].mParent < 0) {
                if (root >= 0)
                    return Fail(mDesc.mNodes[i].mLine,
                                "node '" + mDesc.mNodes[i].mName + "' is a second top node; the network has one");
                root = int(i);
            }
        if (root < 0) return Fail(0, "the network has no top node");
        // The network's rig attribute is written from a registered rig.
        const std::int32_t rigId = std::int32_t(RecordId("rig", mDesc.mName));
        if (!KX::locateAssetRecord(KX::Manager::kAsset_Rig, mRig.data(), std::uint32_t(mRig.size)) ||
            !KX::Manager::registerObject(mRig.data(), KX::Manager::kAsset_Rig, rigId))
            return Fail(0, "the runtime refuses the rig");
        const auto* rig = static_cast<const KX::AnimRigDef*>(static_cast<void*>(mRig.data()));
        kxtest::NodeNetworkBuilder b;
        b.setBones(std::uint32_t(mDesc.mBones.size()));
        std::vector<std::uint16_t> controls;
        // Added in the description's order, so a node's input index selects its control directly.
        for (const TControlDesc& c : mDesc.mControls)
            controls.push_back(c.mVector ? b.controlVector3(c.mName, QVP::Vector3(c.mVec.x, c.mVec.y, c.mVec.z, 0))
                                         : b.controlFloat(c.mName, c.mValue));
        std::vector<std::uint16_t> ids(mDesc.mNodes.size(), 0);
        const bool built = AddNode(b, root, 0, ids, controls, rig);
        // The order of the names is what the runtime ids written by BuildClips refer to. Without
        // any event tracks the network still gets one name, so the list is not empty.
        b.spec().eventNames = mDesc.mEventTracks.empty() ? std::vector<std::string>{"Footsteps"} : mDesc.mEventTracks;
        // A request is known by its place in this list, both in the machines' conditions and in
        // the requests StepNetwork sends.
        b.spec().requestNames = mDesc.mRequests;
        // Must be undone before the check and on the failing path too: CheckBundle registers the
        // bundle's own rig under the same id, which would otherwise count as taken.
        const bool unregistered = KX::Manager::unregisterObject(rigId);
        if (!built || !b.ok() || !unregistered) return Fail(0, "a node's definition cannot be laid out");
        records.push_back({KX::Manager::kAsset_NetworkDef, RecordId("network", mDesc.mName),
                           RecordGuid("network", mDesc.mName), kxtest::writeNetworkDef(b.spec())});
        return true;
    }

    // Builds the table by which a network's clip ids lead to files. The strings are borrowed from
    // the description, and the memory is sized from the same arrays that init receives.
    bool BuildFileTable(std::vector<TRecord>& records)
    {
        std::vector<std::uint32_t> ids;
        std::vector<const char*> files, formats;
        for (std::size_t i = 0; i < mDesc.mClips.size(); ++i) {
            ids.push_back(mClipIds[i].mSource.animId);
            files.push_back(mDesc.mClips[i].mFile.c_str());
            formats.push_back("zna");
        }
        const std::uint32_t n = std::uint32_t(ids.size());
        const QVP::Memory::Format tf = KX::UTILS::SimpleAnimRuntimeIDtoFilenameLookup::getMemoryRequirements(
            n, ids.data(), files.data(), formats.data(), files.data(), files.data());
        kxtest::NodeBlock table(nullptr, tf.size);
        QVP::Memory::Resource tr{table.data(), tf};
        if (!KX::UTILS::SimpleAnimRuntimeIDtoFilenameLookup::init(tr, n, ids.data(), files.data(), formats.data(),
                                                                  files.data(), files.data()))
            return Fail(0, "the animation-file table cannot be laid out");
        records.push_back({KX::Manager::kAsset_AnimIdToFileNameLookup, RecordId("files", mDesc.mName),
                           RecordGuid("files", mDesc.mName), Block(table.data(), table.size)});
        return true;
    }

    const TBundleDesc& mDesc;
    TDescError& mError;
    // Filled by BuildRig; BuildNetwork then locates it in place, so from there on it no longer
    // matches the rig record byte for byte.
    kxtest::NodeBlock mRig;
    std::vector<TClipIds> mClipIds;
};

} // namespace

// The id depends on nothing but kind and name, so separate builds agree on it. The top bit is
// cleared because the runtime registers ids as signed 32-bit numbers, and a hash of 0 becomes 1 so
// that 0 is not handed out.
std::uint32_t RecordId(const char* kind, const std::string& name)
{
    const std::uint32_t id = std::uint32_t(Fnv64(std::string(kind) + ":" + name, 0) & 0x7FFFFFFFu);
    return id ? id : 1u;
}

// Joins two differently seeded 64-bit hashes of the same key into 128 bits, again the same for
// each build. If a were 0x0123456789abcdef, the text would begin 01234567-89ab-cdef; b supplies
// the last 16 digits. With dashes and the final zero that is 37 characters, within the buffer's
// 40.
std::string RecordGuid(const char* kind, const std::string& name)
{
    const std::string key = std::string(kind) + ":" + name;
    const std::uint64_t a = Fnv64(key, 0x9e3779b97f4a7c15ull), b = Fnv64(key, 0xc2b2ae3d27d4eb4full);
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", unsigned(a >> 32), unsigned((a >> 16) & 0xFFFF),
                  unsigned(a & 0xFFFF), unsigned(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

// Clears both results first, since Build matches files to clips by index and needs an empty list
// to start from. After a failure out is empty again, with no half-built character in it, and error
// holds the line and the reason.
bool BuildCharacter(const TBundleDesc& desc, TBuiltCharacter& out, TDescError& error)
{
    out = TBuiltCharacter();
    error = TDescError();
    CBuilder builder(desc, error);
    if (!builder.Build(out)) {
        out = TBuiltCharacter();
        return false;
    }
    return true;
}

// Lists a bundle's records without stepping its networks, as the clips they play are not at hand.
// On a refused or damaged bundle it returns false, yet out keeps the lines read up to the end or
// the damage.
bool DumpBundle(const std::vector<std::uint8_t>& bundle, std::string& out, std::string& error)
{
    CBuildHost host;
    CRuntimeScope runtime(host);
    if (!runtime.Started()) {
        error = "the animation runtime does not start";
        return false;
    }
    out.clear();
    return CheckBundle(bundle, nullptr, &out, error);
}

} // namespace qor::tools
