#include "toolkit_gui/GuiTestSupport.h"

#include "tools/vst3host/WindowManagerAtoms.h"

namespace
{
// Static initialisation runs before the test main starts JUCE.
const mivo::host::WindowManagerAtoms atoms;
} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The leak check walks each thread's dynamic thread-local blocks as the sanitizer recorded them
// from __tls_get_addr; the threads a web view's libraries start leave records the walk crashes on
// (a block range that is no memory), so the check ends in its own fault instead of a report.
// Without the records the blocks are not walked; every other root still is. ASAN_OPTIONS given
// to a run override this.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif
