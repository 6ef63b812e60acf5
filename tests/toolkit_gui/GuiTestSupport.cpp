#include "toolkit_gui/GuiTestSupport.h"

#include "tools/vst3host/WindowManagerAtoms.h"

namespace
{
// Static initialisation runs before the test main starts JUCE.
const mivo::host::WindowManagerAtoms atoms;
} // namespace
