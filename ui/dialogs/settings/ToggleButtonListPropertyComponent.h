#pragma once

#include "ui/dialogs/settings/ToggleButtonList.h"

namespace mivo
{
/** A property-panel row that edits a multiple-choice setting kept as a bit mask in a value:
    bit i set means choice i is on. A negative stored number keeps its sign and its magnitude
    is the mask. */
class ToggleButtonListPropertyComponent : public juce::PropertyComponent,
                                          public ToggleButtonList::Listener
{
public:
    ToggleButtonListPropertyComponent(const juce::String& name, const juce::Value& value, const juce::StringArray& choices);
    ~ToggleButtonListPropertyComponent() override;

    void refresh() override;
    void resized() override;

    void toggleButtonWasClicked(ToggleButtonList* list, int index, bool value) override;
    void periodicCheckCallback(ToggleButtonList*) override {}

    ToggleButtonList& getList() noexcept { return list; }

private:
    void readSelection();

    ToggleButtonList list;
    juce::Value value;
    juce::BigInteger selection;
    juce::StringArray choices;
};
} // namespace mivo
