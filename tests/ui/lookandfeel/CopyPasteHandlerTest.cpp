/*
 * Checks that finding a handler for a component goes through one replaceable global function, and
 * gives null while none is set.
 */
#include "ui/lookandfeel/CopyPasteHandler.h"

#include <gtest/gtest.h>

namespace mivo
{
TEST(CopyPasteHandler, LookupIsEmptyUntilInstalled)
{
    juce::Component c;
    EXPECT_EQ(findCopyPasteHandler(&c), nullptr);

    struct H : public CopyPasteTargetHandler
    {
        void setCopyPasteTarget(CopyPasteTarget* t) override { last = t; }
        CopyPasteTarget* last = nullptr;
    };

    H h;
    getCopyPasteHandlerLookup() = [&h](juce::Component*) -> CopyPasteTargetHandler* { return &h; };
    EXPECT_EQ(findCopyPasteHandler(&c), &h);
    // The lookup is global and holds a reference to the local h, so it must be cleared before h
    // goes away.
    getCopyPasteHandlerLookup() = nullptr;
    EXPECT_EQ(findCopyPasteHandler(&c), nullptr);
}
} // namespace mivo
