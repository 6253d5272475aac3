#pragma once
// The rink's scenery: the scene manager service of the game, which reads
// "scenery.seq" when the game starts. Its group "rink" is the first scene
// that LoadFirstScene loaded; its sequence "Intro" flies a camera in over
// the rink. The game answers the description's custom actions: "ShowGoals"
// and "HideGoals" show and hide the two goals of the rink, "OwnCamera" and
// the event "EndIntro" give the view back to the engine's own camera.
namespace qor {
class CEngine;
class CGameApp;
class CSceneManager;
} // namespace qor

namespace qorhockey {

constexpr const char* kSceneryFile = "scenery.seq";

// Registers the scene manager service "SceneManager" on the engine's scene,
// with the game's custom actions. False, with one message in the log, when
// the engine has no scene (no service is registered then).
[[nodiscard]] bool AddScenery(qor::CGameApp& app, qor::CEngine& engine);

// Reads the scenery into the service AddScenery registered, once the first
// scene is loaded. False, with one message in the log, without the service
// or when the description is missing or does not read (the service then
// stays, empty).
[[nodiscard]] bool StartScenery(qor::CGameApp& app, qor::CEngine& engine);

} // namespace qorhockey
