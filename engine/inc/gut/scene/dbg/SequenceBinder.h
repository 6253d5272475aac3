#pragma once
// Inspection bindings of the scene manager's sequences and their shots: the
// sequence table lists its sequences, offers "Add sequence" and one action
// per sequence that plays or stops it; a sequence shows "Loop" and "Shots"
// and offers "Play", "Stop", "Prepare" and "Remove"; a shot table offers
// "Add shot"; a shot shows its "Actions" (an action list) and offers "Play".

#include "vyn/bindings/bindings.h"

namespace qor {

class CPropTable;

struct CSequenceBinder {
    static bool GetListProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool GetListActions(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool DoListAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                             const vyn::TBindName& action);
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

struct CShotBinder {
    static bool GetListProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool GetListActions(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool DoListAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                             const vyn::TBindName& action);
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

bool DefaultSceneSequenceBindings(bool add);

} // namespace qor
