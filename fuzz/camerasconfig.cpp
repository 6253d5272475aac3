// libFuzzer target: "cameras.config" (text when the input opens with '{' past
// any comments, else binary with its digest appended) read by a camera
// manager, which then runs frames over fixed entities: every camera of the
// file made current in turn, every group made current, with conditions,
// side offsets and forced changes drawn from the input's own bytes. The
// views handed on must stay finite, and every call must end.
#include <cmath>
#include <cstdint>

#include "FuzzDoc.h"
#include "game/BrevinarCameraManager.h"
#include "game/CameraPlayerInfo.h"
#include "game/CameraView.h"
#include "game/Playfield.h"
#include "game/entities/Entity.h"
#include "vyn/Notify.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// Receives the library's notifications and drops them, leaving the bool behind the first pointer
// untouched, so malformed input produces no output.
void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

bool Finite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Takes the place of the real camera view: nothing is drawn, and each field of view or look-at
// vector handed on is tested for NaN and infinity at the moment it arrives.
class CCheckedView : public ICameraView {
public:
    void MakeCurrent() override {}
    void SetFOV(float fov, bool) override { qorfuzz::Check(std::isfinite(fov)); }
    void SetToLookAt(const GVec3<float>& e, const GVec3<float>& l, const GVec3<float>& u, int) override
    {
        qorfuzz::Check(Finite(e) && Finite(l) && Finite(u));
    }
};

// Its Update does nothing, so position, state and steering change only when the frame loop writes
// them.
class CFixedEntity : public IEntity, public ICameraPlayerInfo {
public:
    CFixedEntity(const char* type, GVec3<float> pos) : mType(type) { mPos = pos; }
    void Update(const TStepRecord&) override {}
    HStrNS GetType() const override { return HStrNS(mType); }
    int GetCameraState() const override { return mState; }
    TQuatF GetHeadingRot() const override { return mRot; }
    float GetSteering() const override { return mSteering; }
    // Only the pointer is kept, so the text must outlive the entity; the string literals passed
    // below do.
    const char* mType;
    int mState = 2;
    float mSteering = 0.0f;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Runs once per process, not once per input. The callback goes in before Init so that anything
    // Init reports is already silenced.
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr);
    }();
    if (!sReady || size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    // The lock refers to doc, which therefore has to stay alive as long as root is used.
    const res::CResLock root(&doc);

    CPlayfield rink(TPlayfieldConfig{44.0f, 114.46f, 100.0f, {22.0f, 111.14f, 0.0f}}, nullptr);
    CFixedEntity player("CPlayer", {20.0f, 30.0f, 0.0f});
    CFixedEntity keeper("CGoalKeeper", {22.0f, 108.0f, 0.0f});
    CFixedEntity puck("CPuck", {21.0f, 31.0f, 0.0f});
    player.mPlayfield = keeper.mPlayfield = puck.mPlayfield = &rink;
    // An odd input length enables the keeper, so both cases are reached without spending a byte of
    // data.
    keeper.mEnabled = (size & 1u) != 0;
    CCheckedView view;
    CBrevinarCameraManager manager(&view);
    if (!manager.LoadDocument(root)) return 0;
    std::size_t at = 0;
    // Deals out the input bytes in a circle: with 3 bytes the fourth call returns the first again.
    // An empty input gives 0, which also avoids a modulo by zero.
    const auto next = [&]() -> std::uint8_t { return size ? data[at++ % size] : 0u; };
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // One byte drives several choices. For 0xC5 (197) the state is 197 % 40 = 37, bit 0x80
            // forces a camera change, bit 0x40 makes the time step 0 instead of 50, and the
            // condition is 197 % 4 = 1.
            const std::uint8_t b = next();
            player.mState = b % 40;
            // Maps a byte to -1.28 up to 1.27, so steering goes a little past one in both
            // directions.
            player.mSteering = static_cast<float>(static_cast<int>(next()) - 128) / 100.0f;
            // Gives 5 to 114 along y; a byte of 255 gives 255 % 110 = 35, hence 40.
            player.mPos.y = 5.0f + static_cast<float>(next() % 110);
            if (b & 0x80u) manager.ForceCameraChangeInAGroup();
            manager.CalculateCameraOffset(&player);
            qorfuzz::Check(std::isfinite(manager.mOffset.mSideOffset));
            (void)manager.Update((b & 0x40u) ? 0u : 50u,
                                 static_cast<CBrevinarCameraGroup::EActivationCondition>(b % 4u));
        }
    };
    for (const auto& entry : manager.mCameras) {
        IEntity* target = (next() & 1u) ? static_cast<IEntity*>(&puck) : &player;
        (void)manager.SetCurrentCamera(entry.first, target, &keeper, (next() & 1u) != 0);
        entry.second->ChangeTarget(GVec3<float>(18.0f, 25.0f, 2.0f), target);
        frames(6);
    }
    for (const auto& entry : manager.mGroups) {
        (void)manager.SetCurrentGroup(entry.first, &player, &keeper);
        frames(6);
        // One low bit per camera decides whether it is avoided, so the list can be empty or name
        // the whole group, which leaves no camera to choose.
        dtl::vector<HStrNS> avoid;
        for (const auto& cam : entry.second->mCameraRecords)
            if (next() & 1u) (void)avoid.push_back(cam.mName);
        (void)manager.ForceAvoiACamera(50, static_cast<CBrevinarCameraGroup::EActivationCondition>(next() % 4u), avoid);
        frames(2);
    }
    return 0;
}
