#pragma once
// The scene the game shows from its start: the rink. The scene group of
// "rink.grp" goes into the engine's "Default" scene with its lights switched
// on, and the engine's camera takes the pose and the field of view of the
// group's camera (keeping the screen's aspect), so the scene-drawing object
// shows the rink as the document frames it.
namespace qor {
class CEngine;
} // namespace qor

namespace qorhockey {

constexpr const char* kFirstSceneFile = "rink.grp";
constexpr const char* kFirstSceneGroup = "rink";

// Loads the group into the engine's scene and aims its camera. False, with
// one message in the log, when the engine has no scene (no graphics device),
// when the document is missing or unreadable, or when the group is refused;
// the scene is then left as it was. A group without a camera leaves the
// engine's camera where it is (true).
[[nodiscard]] bool LoadFirstScene(qor::CEngine& engine);

// Gives the engine's camera the lens of the first scene's camera again
// (its field of view, near and far planes; the aspect stays the screen's):
// other screens change it. False, nothing changed, when the first scene or
// its camera is missing.
bool SetFirstSceneLens(qor::CEngine& engine);

} // namespace qorhockey
