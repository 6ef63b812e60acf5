/*
 * Records the names callRecursive hands to its callback and compares the list and the returned
 * flag with a table of stopping points.
 */
#include "scripting/view/support/WidgetWalk.h"

#include <gtest/gtest.h>

using namespace mivo;

TEST(WidgetWalk, VisitsDepthFirstAndStopsAtTheFirstTrue)
{
    // root - a - a1, a2 ; root - b
    juce::Component root, a, a1, a2, b;
    root.setName("root");
    a.setName("a");
    a1.setName("a1");
    a2.setName("a2");
    b.setName("b");
    root.addChildComponent(a);
    root.addChildComponent(b);
    a.addChildComponent(a1);
    a.addChildComponent(a2);

    struct Case
    {
        const char* stopAt; // empty: never
        bool result;
        const char* visited;
    };

    const Case cases[] = {
        { "", false, "root a a1 a2 b" },
        { "a1", true, "root a a1" },
        { "root", true, "root" },
        { "b", true, "root a a1 a2 b" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stopAt);
        juce::StringArray visited;
        const bool result = callRecursive(&root, [&](juce::Component* x) {
            // Added before the answer is given, so the stopping component is listed too: stopping
            // at a1 yields "root a a1", without a2 or b.
            visited.add(x->getName());
            return x->getName() == c.stopAt;
        });

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(visited.joinIntoString(" "), c.visited);
    }

    // This callback would answer true, so the false result comes from the null root.
    EXPECT_FALSE(callRecursive(nullptr, [](juce::Component*) { return true; }));
}
