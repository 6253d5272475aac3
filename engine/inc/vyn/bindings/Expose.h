#pragma once
// Expose registry: the one place where modules publish bound objects for
// inspection.
//
// A module attaches a bound object under three free-form names (the modules of
// this engine pass a view name such as "Tree", the object's label and a
// position such as "Top" or "Left"). Every registered exposer (an inspection
// front end) is told about each attachment, and an exposer added later is told
// about everything already attached. The registry also keeps one selected
// object and a list of named controllers (vyn/bindings/BindedCtrl.h).
//
// The registry lives exactly as long as the bindings registry: Bindings_Init
// starts it and Bindings_End ends it. Every operation tolerates a missing
// registry (false, nothing, or an empty result).
//
// Exposer callbacks run inside the registry's loops: an exposer must not add
// or remove exposers or attachments from within them. Main thread only.

#include "dtl/pair.h"
#include "dtl/vector.h"
#include "vyn/bindings/BindedCtrl.h"
#include "vyn/bindings/BindedObj.h"

namespace qor {

// An attached object and the three names it was attached under.
struct TAttachedInstance {
    vynBindedObj mObj;
    vyn::TBindName mName1;
    vyn::TBindName mName2;
    vyn::TBindName mName3;
};

class vynExpose {
public:
    // An inspection front end. The registry does not own exposers.
    class IExposer {
    public:
        // An object was attached (also: for every attached object when the
        // exposer is added).
        virtual void OnAttachObject(const vynBindedObj& obj, const vyn::TBindName& name1, const vyn::TBindName& name2,
                                    const vyn::TBindName& name3) = 0;
        // An object is detached (also: for every attached object when the
        // exposer is removed or the exposers are cleaned, and when all objects
        // are detached).
        virtual void OnDettachObject(const vynBindedObj& obj) = 0;

    protected:
        ~IExposer() = default;
    };

    struct TExposeManager {
        dtl::svector<dtl::pair<vyn::TBindName, IExposer*>> mExposers; // in order of registration
        dtl::svector<TAttachedInstance> mAttached;                    // in order of attachment
        dtl::svector<vynBindedCtrl> mControllers;                     // in order of creation
        vynBindedObj mSelected;                                       // empty: nothing selected
    };

    // The one registry, null outside Init .. End.
    static TExposeManager* sExposeManager;

    // Creates the registry unless it exists; false only when its memory
    // cannot be had.
    [[nodiscard]] static bool Init();
    // Tells every exposer to detach every attached object, drops exposers,
    // attachments, selection and controllers, and frees the registry.
    static void End();

    // Registers an exposer under a name (without looking for an earlier pair)
    // and tells it about every attached object. False without a registry, for
    // a null exposer or the empty name.
    [[nodiscard]] static bool AddExposer(const vyn::TBindName& name, IExposer* exposer);
    // Tells the exposer to detach every attached object and removes every pair
    // of that name and exposer. False when there is no such pair.
    [[nodiscard]] static bool RemoveExposer(const vyn::TBindName& name, IExposer* exposer);
    static bool ExistExposer(const vyn::TBindName& name);
    // Tells every exposer to detach every attached object, then drops all
    // exposers; the attachments stay.
    [[nodiscard]] static bool CleanExposers();

    // Tells every exposer, then records the attachment (the same object may be
    // attached several times).
    static void AttachObject(const vynBindedObj& obj, const vyn::TBindName& name1, const vyn::TBindName& name2,
                             const vyn::TBindName& name3);
    // Tells every exposer (whether or not obj is attached), then removes every
    // attachment of an equal object. The selection does not change.
    static void DettachObject(const vynBindedObj& obj);
    // Tells every exposer about every attachment, empties the selection and
    // removes all attachments.
    static void DettachAll();

    // Makes obj the selected object and runs its action "_OnSelected" with an
    // empty table. Nobody else is told.
    static void SetSelectedObj(const vynBindedObj& obj);
    static vynBindedObj GetSelectedObj();

    // The valid controller of that name when there is one; otherwise a new
    // controller (name, obj) when obj is valid; otherwise the handle found
    // (possibly empty). Empty without a registry.
    static vynBindedCtrl AddControler(const vyn::TBindName& name, const vynBindedObj& obj);
    // The first controller of that name, or the empty handle.
    static vynBindedCtrl FindControler(const vyn::TBindName& name);
    // Removes every controller of that name (members are not told). True when
    // one was removed.
    [[nodiscard]] static bool RemoveControler(const vyn::TBindName& name);

    // Number of attachments (0 without a registry); for inspection and tests.
    static unsigned int GetAttachedCount();
};

} // namespace qor
