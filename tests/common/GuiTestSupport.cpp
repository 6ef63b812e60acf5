// The window areas' support library: it only carries their precompiled header and links the
// interface library with the engine.
#include <juce_gui_basics/juce_gui_basics.h>
