#pragma once
// The stock widget types of GUI layouts, for a control factory.
//
// Main thread only.

namespace qor::gui {

class CControlFactory;

// Registers the stock widget types under their layout names ("dock",
// "picture", "entrybox", ...). False when the factory's table could not
// grow.
[[nodiscard]] bool RegisterStockWidgets(CControlFactory& factory);

} // namespace qor::gui
