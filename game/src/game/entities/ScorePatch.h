#pragma once
// A score patch: a coloured rectangle on the ice the player collects by
// skating over it, travelling along a path of the wave when it has one. The
// game fills its size, score, speed and loop from the wave file, tests the
// skates against it and marks it taken. The three patch textures are shared
// by every patch.
#include "game/entities/Entity.h"
#include "game/entities/PathFollower.h"
#include "gfx/api/gfxScene.h"
#include "gfx/root/gfxAPI.h"
#include "gut/anm/CRootInterpolator.h"

namespace qor {

// The textures patches wear: red for 500 points, yellow for 200, blue for
// any other score. Empty until loaded; a patch then wears an empty texture.
struct TPatchTextures {
    galTexture mTextures[3];
};

// The group file a patch of this size draws with (by its area).
const char* PatchGroupFile(float width, float depth);
// The entry of TPatchTextures::mTextures a patch of this score wears.
unsigned PatchTextureIndex(unsigned score);

class CScorePatch : public IEntity, public IPathFollower {
public:
    static constexpr float kHeight = 0.01f; // just above the ice

    CScorePatch() = default;
    ~CScorePatch() override;

    // The textures every patch shares, loaded once when the game starts
    // (from `manager`; an empty one leaves them empty) and released when it
    // ends, before the graphics that hold them go.
    static void LoadTextures(gfxManager manager);
    static void UnloadTextures();
    [[nodiscard]] static const TPatchTextures& SharedTextures();

    // Borders included.
    [[nodiscard]] bool IsInsidePatch(float x, float y) const;
    // Makes the scene object in the group "ScorePatches" of `scene`, wearing
    // the entry of `textures` for its score; false (nothing made) without a
    // scene or the group's description.
    [[nodiscard]] bool LoadVisuals(gfxScene scene, gfxManager manager, const TPatchTextures& textures);

    // Entity.
    void SetVisible(bool visible) override;
    void Update(const TStepRecord& step) override;
    void Restart() override;
    void RestartPosition() override;
    [[nodiscard]] HStrNS GetType() const override;

    gfxScnObj mScnObj;
    gutRootInterp mRootInterp;
    float mWidth = 0.0f;
    float mDepth = 0.0f;
    unsigned int mScore = 0;
    bool mTaken = false;
    float mSpeed = 0.0f;   // units per second
    float mPathPos = 0.0f; // the last point reached
    bool mLoop = false;
};

} // namespace qor
