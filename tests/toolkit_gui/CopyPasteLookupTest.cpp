// The copy-paste handler a component finds through the lookup the interface installs.

#include "ui/lookandfeel/CopyPasteHandler.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
TEST(EngineMixins, CopyPasteLookupIsEmptyUntilInstalled)
{
    juce::Component c;
    EXPECT_EQ(findCopyPasteHandler(&c), nullptr);

    struct H : public CopyPasteTargetHandler
    {
        void setCopyPasteTarget(CopyPasteTarget* t) override { last = t; }
        CopyPasteTarget* last = nullptr;
    };

    H h;
    // The assignment goes through the returned reference into the slot that findCopyPasteHandler
    // reads. The lambda holds h by reference, so the slot must be emptied again before h is
    // destroyed, which also leaves it empty for later tests.
    getCopyPasteHandlerLookup() = [&h](juce::Component*) -> CopyPasteTargetHandler* { return &h; };
    EXPECT_EQ(findCopyPasteHandler(&c), &h);
    getCopyPasteHandlerLookup() = nullptr;
    EXPECT_EQ(findCopyPasteHandler(&c), nullptr);
}
} // namespace mivo
