#pragma once
// A dummy: a named placement point (document type "Primitive") with a plain
// node that joins the hierarchy of the frame it is linked under.

#include "gfx/api/CScnFrame.h"

namespace qor::gfx {

class CScnDummy : public CScnFrame {
public:
    CScnDummy() : CScnFrame(eFrameType_Dummy, 0) {}
    ~CScnDummy() override;

    // Creates the dummy's plain node named name, links it under parent when
    // given and runs the frame initialisation. False when the node could not
    // be allocated or a child was refused.
    [[nodiscard]] bool Init(const THStr& name, const res::CResLock& doc, CHierarchyNode* parent, CWorld* world,
                            bool skipVisuals);
};

} // namespace qor::gfx
