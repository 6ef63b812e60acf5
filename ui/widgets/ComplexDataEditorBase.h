#pragma once

#include "toolkit/complex_data/ComplexDataUIBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
/** The base of the data objects' editors: binds an object and keeps the editor's own
    look-and-feel alive as long as its component uses it. */
class ComplexDataUIBase::EditorBase
{
public:
    virtual ~EditorBase();

    virtual void bindDataObject(ComplexDataUIBase* data) = 0;

    /** Name used by some editors. */
    void setComplexDataUIBase(ComplexDataUIBase* data) { bindDataObject(data); }

    virtual void applyEditorLookAndFeel(juce::LookAndFeel* lookAndFeel, bool shouldOwn);
    void setSpecialLookAndFeel(juce::LookAndFeel* l, bool shouldOwn) { applyEditorLookAndFeel(l, shouldOwn); }

    juce::LookAndFeel* getSpecialLookAndFeel() const noexcept { return currentLookAndFeel; }

private:
    std::unique_ptr<juce::LookAndFeel> ownedLookAndFeel;
    juce::LookAndFeel* currentLookAndFeel = nullptr;
    juce::Component::SafePointer<juce::Component> lookAndFeelUser;
};
} // namespace mivo
