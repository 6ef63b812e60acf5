#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode
{
class NodeContainer;

/** The component a container shows left of its knobs: the macro toolbar of ordinary containers,
    the clone and block-size rows of the containers with a variable structure, an empty one for
    the dynamic oversampling container and none for the fixed ones. Owned by the caller. */
juce::Component* createContainerToolbar (NodeContainer& container);
} // namespace scriptnode
