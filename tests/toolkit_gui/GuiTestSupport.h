#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace mivo::test
{
/** True when windows can be opened (a display is set, as under xvfb-run). */
inline bool hasDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d != nullptr && *d != 0;
}
} // namespace mivo::test

#define MIVO_SKIP_WITHOUT_DISPLAY()                                            \
    if (! mivo::test::hasDisplay())                                            \
    GTEST_SKIP() << "needs a display: run under xvfb-run"
