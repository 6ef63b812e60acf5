#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A component mix-in for things that can be copied and pasted: taking the focus makes it the
    current target of the copy-and-paste handler and marks it selected. */
class CopyPasteTarget
{
public:
    static constexpr juce::uint32 outlineColour = 0x4C90FFB1;

    virtual ~CopyPasteTarget();

    virtual juce::String getObjectTypeName() = 0;
    virtual void copyAction() = 0;
    virtual void pasteAction() = 0;

    /** Asks the process-wide handler (if one is installed) for this component's handler and
        becomes its current target. Does nothing without a handler. */
    void takeCopyPasteFocus();

    /** While selected, a 1-pixel outline around the component's bounds. */
    void paintSelectionOutline(juce::Graphics& g);
    void paintOutlineIfSelected(juce::Graphics& g) { paintSelectionOutline(g); }

    bool isSelected() const noexcept { return selected; }
    void setSelected(bool shouldBeSelected);

private:
    bool selected = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(CopyPasteTarget)
};
} // namespace mivo
