#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mivo
{
class CopyPasteTarget;

/** Makes a copy-paste target the current one. */
class CopyPasteTargetHandler
{
public:
    virtual ~CopyPasteTargetHandler() = default;
    virtual void setCopyPasteTarget(CopyPasteTarget* target) = 0;
};

/** The process-wide lookup from a component to its copy-paste handler. Nothing in the plug-in
    installs one: while it is empty, targets do nothing. */
using CopyPasteHandlerLookup = std::function<CopyPasteTargetHandler*(juce::Component*)>;

CopyPasteHandlerLookup& getCopyPasteHandlerLookup();

/** The handler for a component, or null when no lookup is installed. */
CopyPasteTargetHandler* findCopyPasteHandler(juce::Component* c);
} // namespace mivo
