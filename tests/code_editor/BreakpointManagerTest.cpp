/*
 * Drives a breakpoint manager through adding, replacing, removing and clearing, and checks that
 * the list stays sorted by row and that listeners hear only of real changes.
 */
#include "code_editor/document/BreakpointManager.h"

#include <gtest/gtest.h>

namespace mcl::test
{
namespace
{
TEST(BreakpointManager, KeepsOneBreakpointPerRowAndTellsLiveListeners)
{
    struct Listener : BreakpointManager::Listener
    {
        void breakpointsChanged(BreakpointManager&) override { ++changes; }
        int changes = 0;
    };
    BreakpointManager manager;
    Listener listener;
    manager.addListener(&listener);
    manager.setBreakpoint({4, true, ""});
    manager.setBreakpoint({2, true, "x > 2"});
    manager.setBreakpoint({4, false, ""});
    // Repeats what row 4 already holds, so four calls give three notifications.
    manager.setBreakpoint({4, false, ""});
    ASSERT_EQ(manager.getBreakpoints().size(), 2);
    EXPECT_EQ(manager.getBreakpoints()[0].row, 2);
    EXPECT_FALSE(manager.getBreakpoint(4)->enabled);
    EXPECT_EQ(listener.changes, 3);
    EXPECT_TRUE(manager.removeBreakpoint(2));
    EXPECT_FALSE(manager.removeBreakpoint(2));
    EXPECT_EQ(manager.getBreakpoint(2), nullptr);
    {
        Listener gone;
        manager.addListener(&gone);
    }
    // Must pass over the destroyed listener, which never removed itself. Removing row 2 was the
    // fourth change and this is the fifth; the failed removal added none.
    manager.clear();
    EXPECT_EQ(listener.changes, 5);
}
} // namespace
} // namespace mcl::test
