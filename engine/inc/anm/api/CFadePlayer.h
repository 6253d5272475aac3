#pragma once
// One link of a fade queue's chain: an animation player, its optional
// root-motion player, the fade that raises its weight over the older link,
// and the events of its animation instance. The newest link is the queue's
// active one; output is written oldest first, each newer animation blended
// over it with its fade weight, and root motion combines the same way.
// Links come from the fade players pool and own their older links.

#include <cstdint>
#include <memory>

#include "anm/api/CRootPlayerBase.h"
#include "anm/api/CFadeController.h"
#include "anm/api/CTimeController.h"
#include "dtl/vector.h"
#include "res/CResRef.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::anm {

class CAnimPlayer;
class CFadeQueueBase;
class CFadePlayer;
class CModuleParts;

// Gives a link back to the fade players pool (CFadePlayer::Destroy).
struct TFadePlayerDelete {
    void operator()(CFadePlayer* player) const;
};

// The one owner of a link, and through it of the older chain.
using TFadeLink = std::unique_ptr<CFadePlayer, TFadePlayerDelete>;

class CFadePlayer {
public:
    struct TEventInfo {
        int mId = 0;
        int mTime = 0;
    };

    // A link of no module: it plays nothing and is destroyed in place.
    CFadePlayer() = default;
    // A link of the module of `parts` (Create), whose pools give its players
    // and take it back; its owner (the queue) holds the parts while it lives.
    explicit CFadePlayer(CModuleParts& parts) : mParts(&parts) {}
    // Destroys the older chain, unregisters this instance's events and
    // releases the player and root player.
    ~CFadePlayer();
    CFadePlayer(const CFadePlayer&) = delete;
    CFadePlayer& operator=(const CFadePlayer&) = delete;

    // A link from the pool of the module of `parts`; empty without one.
    [[nodiscard]] static TFadeLink Create(CModuleParts& parts);
    static void Destroy(CFadePlayer* player);

    // Starts `ref` over `previous`, which this link now owns whatever the
    // answer. False only when no animation player could be had.
    [[nodiscard]] bool Init(int instance, CFadeQueueBase* queue, const res::CResRef& ref, const anmSourceInfo& source,
                            const anmTransitionInfo& transition, const CPropTable& output, TFadeLink previous);

    // Advances the clocks (older first) and folds root motion into `t`.
    void UpdatePlayer(int ms, TTransform& t);
    // Advances the fades from this link down; drops everything older than
    // the first complete fade.
    void UpdateFade(int ms);
    // Fires the events that fall in the coming step of `ms`; answers the
    // number of events this link knows.
    int ComputeEvents(int ms);
    void UpdateOutput();
    void SetOutput(const CPropTable& table);
    void GetRootOutput(TTransform& t);
    // The longest step after which no root-motion boundary was crossed.
    int GetSynchroTime();
    bool IsFinished() const;

    CFadePlayer* GetInstance(int id);
    const CFadePlayer* GetInstance(int id) const;
    res::CResRef GetResource() const;
    CAnimState* GetState();
    const CAnimState* GetState() const;
    CAnimPlayer* GetPlayer() const { return mPlayer; }
    CFadePlayer* GetNext() const { return mNext.get(); }
    CRootPlayerBase* GetRootPlayer() const { return mRoot; }
    const CFadeController& GetFade() const { return mFade; }
    int GetInstanceId() const { return mInstance; }
    // Links in the chain from this one.
    std::uint32_t GetChainLength() const;

    // Detaches and destroys the older chain; the fade goes back to nothing.
    void RemoveNext();
    // RemoveNext, then unregisters this instance's events and forgets the queue.
    void End();

private:
    CModuleParts* mParts = nullptr;
    CAnimPlayer* mPlayer = nullptr;
    CRootPlayerBase* mRoot = nullptr;
    TFadeLink mNext;
    CFadeController mFade;
    CFadeQueueBase* mQueue = nullptr;
    dtl::vector<TEventInfo> mEvents;
    int mInstance = 0;
};

} // namespace qor::anm
