#pragma once
// Game modules: screen-sized units of behaviour (the game play, the loader,
// each menu and pop-up screen, debug tools) that run while they are enabled
// and sleep otherwise. The game-module manager (gut/app/GameModuleManager.h)
// owns them, steps the enabled ones in every logic step and offers them the
// input events nobody before them took.
//
//   class CMenu : public qor::CGameModule<CMenu> {
//       HStrNS GetName() const override { return "Menu"; }
//       ...
//   };
//   int id = manager.AddGameModule(qor::vyn::mem::New<CMenu>());
//
// A module handed to the manager must come from qor::vyn::mem::New: the
// manager destroys it through its virtual destructor and gives its memory
// back to the runtime allocator.

#include "dtl/type_id.h"
#include "gut/app/StepRecord.h"
#include "vyn/strings/HashString.h"

namespace qor::vyn::input {
struct TKeyboardEvent;
struct TMouseEvent;
struct TAccelerometerEvent;
} // namespace qor::vyn::input

namespace qor {

// A module class's identity. Unique per class for one run; pointer-sized,
// because it is an address (never stored or sent anywhere).
using TGameModuleType = dtl::TTypeId;

class IGameModule {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    virtual ~IGameModule() = default;

    // Once each time the module becomes enabled, after it is marked enabled.
    virtual void OnEnter() = 0;
    // Once each time the module becomes disabled, after it is marked
    // disabled.
    virtual void OnLeave() = 0;
    // One logic step, once per step while the module is enabled; `step`
    // says how long the step is. A module enabled during a step is first
    // stepped in the next one.
    virtual void Update(const TStepRecord& step) = 0;
    // Input offered while the module is enabled; true takes the event, and
    // no later module is offered it.
    virtual bool OnKeyboardEvent(const vyn::input::TKeyboardEvent& event) = 0;
    virtual bool OnMouseEvent(const vyn::input::TMouseEvent& event) = 0;
    virtual bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent& event) = 0;
    // The module class's type id (see CGameModule).
    virtual TGameModuleType GetType() const = 0;
    // The module's name; the game states enable and disable modules by it.
    virtual HStrNS GetName() const = 0;
};

// Gives a module class T its type id: derive T from CGameModule<T>.
template <class T> class CGameModule : public IGameModule {
public:
    static TGameModuleType GetClassType() { return dtl::TypeId<T>(); }
    TGameModuleType GetType() const override { return GetClassType(); }
};

} // namespace qor
