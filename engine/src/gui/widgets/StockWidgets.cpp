/*
 * Ties control names to the functions that make the controls, in the factory the caller passes in;
 * it keeps no state of its own.
 */
#include "gui/widgets/StockWidgets.h"

#include "gui/base/ControlFactory.h"
#include "gui/guiGID.h"
#include "gui/widgets/CDock.h"
#include "gui/widgets/CLabelMenu.h"
#include "gui/widgets/CPicture.h"
#include "gui/widgets/CTextButton.h"
#include "gui/widgets/CTextEntryBox.h"
#include "gui/widgets/CTextLabel.h"

namespace qor::gui {

bool RegisterStockWidgets(CControlFactory& factory)
{
    using HStrNS = CControlFactory::HStrNS;
    // Each call stands left of the &&, so it runs even after an earlier one failed; one refused
    // name does not keep the others out.
    bool ok = true;
    ok = factory.RegisterControl(HStrNS("picture"), &CreatePicture) && ok;
    ok = factory.RegisterControl(HStrNS(gid_label), &CreateTextLabel) && ok;
    ok = factory.RegisterControl(HStrNS(gid_labelmenu), &CreateLabelMenu) && ok;
    ok = factory.RegisterControl(gid_dock, &CreateDock) && ok;
    ok = factory.RegisterControl(HStrNS(gid_button), &CreateTextButton) && ok;
    ok = factory.RegisterControl(HStrNS("entrybox"), &CreateEntryBox) && ok;
    return ok;
}

} // namespace qor::gui
