/*
 * Reads and writes parameters through getter and setter callbacks, and saves them as one "Preset"
 * tree with a property per parameter id. Setting an attribute calls the setter at once and the
 * connections later, through an async update.
 */
#include "controller/services/RawMainProcessor.h"

namespace mivo::raw
{
juce::ValueTree MainProcessor::ParameterBase::exportAsValueTree() const
{
    juce::ValueTree v("Control");
    v.setProperty("id", parameterId.toString(), nullptr);
    v.setProperty("value", getData(), nullptr);
    return v;
}

void MainProcessor::ParameterBase::restoreFromValueTree(const juce::ValueTree& v)
{
    // A tree with another id leaves the value unchanged.
    if (v["id"].toString() == parameterId.toString())
        setData(v["value"]);
}

juce::var MainProcessor::ParameterBase::getData() const
{
    return getter ? juce::var(getter()) : juce::var();
}

void MainProcessor::ParameterBase::setData(const juce::var& value)
{
    if (setter)
        setter((float) value);
}

void MainProcessor::ParameterBase::setValueAsync(float newValue)
{
    // Stored before the trigger; several changes before the update reach the connections as one
    // call with the last value.
    lastValue.store(newValue);
    triggerAsyncUpdate();
}

void MainProcessor::ParameterBase::handleAsyncUpdate()
{
    const float v = lastValue.load();

    for (auto& c : connections)
        c(v);
}

MainProcessor::~MainProcessor()
{
    parameters.clear();
    masterReference.clear();
}

MainProcessor::ParameterBase* MainProcessor::addParameter(ParameterBase* p)
{
    return parameters.add(p);
}

float MainProcessor::getAttribute(int index) const
{
    if (auto* p = parameters[index])
        return (float) p->getData();

    // An index without a parameter reads as 0.
    return 0.0f;
}

void MainProcessor::setInternalAttribute(int index, float newValue)
{
    if (auto* p = parameters[index])
    {
        p->setData(newValue);
        p->setValueAsync(newValue);
    }
}

juce::ValueTree MainProcessor::exportAsValueTree() const
{
    juce::ValueTree v("Preset");

    for (auto* p : parameters)
        v.setProperty(p->getId(), p->getData(), nullptr);

    return v;
}

void MainProcessor::restoreFromValueTree(const juce::ValueTree& v)
{
    // A missing property or an invalid tree gives a void var, which the setter receives as 0.
    // Connections are not called.
    for (auto* p : parameters)
        p->setData(v.isValid() ? v[p->getId()] : juce::var());
}
} // namespace mivo::raw
