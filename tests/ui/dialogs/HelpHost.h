#pragma once

#include "common/TestHelpers.h"
#include "ui/lookandfeel/GlContextHolder.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/dialogs/MarkdownHelpButton.h"

#include <gtest/gtest.h>

#include <vector>

namespace mivo::test
{
/** A top-level window of the engine's kind (where help call-outs open) showing one child,
    with events through its peer. The child is owned by the caller. */
struct HelpHost : public juce::Component,
                  public TopLevelWindowWithOptionalOpenGL
{
    explicit HelpHost(juce::Component& child, int w, int h)
    {
        EXPECT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
        setBounds(20, 20, w, h);
        addAndMakeVisible(child);
        child.setTopLeftPosition(0, 0);
        addToDesktop(0);
        setVisible(true);
        pumpUntil([this] { return isShowing(); }, 2000);
        input = std::make_unique<PeerEvents>(*this);
    }

    ~HelpHost() override
    {
        input.reset();
        removeFromDesktop();
    }

    void click(juce::Component& c)
    {
        input->waitOutDoubleClick();
        input->click(input->centreOf(c));
    }

    /** The call-out box open inside this window, if any. */
    juce::CallOutBox* openBox() const
    {
        for (auto* c : getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*>(c))
                return box;

        return nullptr;
    }

    std::unique_ptr<PeerEvents> input;
};

/** Every help button below the component, in child order. */
inline void findHelpButtons(juce::Component& root, std::vector<MarkdownHelpButton*>& found)
{
    for (auto* c : root.getChildren())
    {
        if (auto* b = dynamic_cast<MarkdownHelpButton*>(c))
            found.push_back(b);

        findHelpButtons(*c, found);
    }
}

inline std::vector<MarkdownHelpButton*> findHelpButtons(juce::Component& root)
{
    std::vector<MarkdownHelpButton*> found;
    findHelpButtons(root, found);
    return found;
}
} // namespace mivo::test
