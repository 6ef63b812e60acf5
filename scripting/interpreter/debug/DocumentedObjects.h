#pragma once

#include "toolkit/debug/DebugInformation.h"

namespace mivo
{
/** The graphics object "g" of paint routines, listed so that autocomplete knows it. */
class ManualGraphicsObject : public DebugableObjectBase
{
public:
    juce::Identifier getObjectName() const override { return "Graphics"; }
    juce::Identifier getInstanceName() const override { return "g"; }
    bool isShownInWatchTable() const override { return false; }
};

/** The mouse-event object "event" of mouse callbacks with its 20 documented properties. */
class ManualEventObject : public DebugableObjectBase
{
public:
    juce::Identifier getObjectName() const override { return "event"; }
    juce::Identifier getInstanceName() const override { return "event"; }
    int getTypeNumber() const override { return 2; }
    bool isShownInWatchTable() const override { return false; }
    int getNumChildren() const override;
    void collectPropertyNames(juce::Array<juce::Identifier>& names) const override;
    DebugInformationBase* getChild(int index) override;
    DebugInformationBase* getChildByName(const juce::Identifier& id) override;

    /** The mouse-event property names in the order the mouse callback writes them. */
    static const juce::StringArray& getMouseEventPropertyNames();

    static DebugInformationBase* createPropertyInfo(const juce::String& name, const juce::String& valueType, const juce::String& description);
};
} // namespace mivo
