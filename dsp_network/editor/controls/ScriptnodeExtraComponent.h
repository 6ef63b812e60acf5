#pragma once

#include "toolkit/notifications/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode
{
/** The colour of the box an editor sits in; a box without colour of its own gives the
    editor's default. */
juce::Colour getNodeColourOf (const juce::Component& editor, juce::Colour defaultColour);

/** The base of the small editors inside control nodes: polls the node on the pooled UI timer
    and holds only a weak reference, so an editor outliving its node paints its last state. */
template <typename T>
class ScriptnodeExtraComponent : public juce::Component,
                                 public mivo::PooledUIUpdater::SimpleTimer
{
public:
    ScriptnodeExtraComponent (T* o, mivo::PooledUIUpdater* updater) : SimpleTimer (updater), object (o) {}

    ~ScriptnodeExtraComponent() override { stop(); }

    /** The node object, or null once it is gone. */
    T* getObject() const { return object.get(); }

private:
    juce::WeakReference<T> object;
};
} // namespace scriptnode
