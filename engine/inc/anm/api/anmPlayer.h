#pragma once
// Handle on an animation player (anm/api/CAnimPlayer.h); copies share the
// player and the last handle releases it. Every operation on an empty handle
// does nothing or answers empty, except those that create the player.
//
//   anmPlayer p(ref, info, table);   // plays `ref` onto `table`
//   p.Update(16);                    // advance 16 ms and write
//   p.SetToAverage(0.5f);            // jump and write

#include "anm/api/anmState.h"
#include "anm/api/CTimeController.h"
#include "res/CResRef.h"
#include "vyn/ptable/CPropTable.h"

namespace qor {

namespace anm {
class CAnimPlayer;
class CModuleParts;
class IAnimParts;
} // namespace anm

class anmPlayer {
public:
    // Out of line with the other members, which need CAnimPlayer and
    // CModuleParts complete.
    anmPlayer();
    // An empty handle whose player, when a table is set before any
    // animation, is made of the module of `parts`. Otherwise a player is
    // made of the module whose parts the first animation it plays was
    // loaded with.
    explicit anmPlayer(anm::CModuleParts& parts);
    anmPlayer(const res::CResRef& ref, const anmSourceInfo& info);
    anmPlayer(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info);
    anmPlayer(const res::CResRef& ref, const anmSourceInfo& info, CPropTable& output);
    anmPlayer(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info, CPropTable& output);
    anmPlayer(const anmPlayer& other);
    anmPlayer& operator=(const anmPlayer& other);
    ~anmPlayer();

    bool IsEmpty() const { return !mPlayer; }
    anm::CAnimPlayer* GetPlayer() const { return mPlayer.get(); }

    // Plays `ref` (with the head of its lock). Nothing when `ref` is not a
    // loaded animation or the module has no head registry. A new player
    // writes into the head's default table.
    void SetAnimation(const res::CResRef& ref, const anmSourceInfo& info);
    void SetAnimation(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info);
    // Creates the player when needed; plays `ref` when it is an animation
    // and writes into `output` from now on (binds rebuilt).
    void SetAnimation(const res::CResRef& ref, const anmSourceInfo& info, CPropTable& output);
    void SetAnimation(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info, CPropTable& output);
    void SetOutput(CPropTable& output);

    CPropTableConst GetOutput() const;
    anmState GetAnimState() const;

    // Jump to a normalised position / a sample / an animation time, then write.
    void SetToAverage(float average);
    void SetToSample(float sample);
    void SetToTime(int ms);
    // Advance and write.
    void Update(int ms);

private:
    // The player, made of the module of `parts` when they are a module's,
    // else of the handle's own parts; false when there is none.
    [[nodiscard]] bool Make(anm::IAnimParts* parts);

    dtl::CRefPtr<anm::CAnimPlayer> mPlayer;
    dtl::CRefPtr<anm::CModuleParts> mParts;
};

} // namespace qor
