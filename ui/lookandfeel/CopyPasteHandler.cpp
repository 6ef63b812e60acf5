/*
 * Keeps the lookup in a function-local static, created on first use, and checks it before calling,
 * since calling an empty std::function throws.
 */
#include "ui/lookandfeel/CopyPasteHandler.h"

namespace mivo
{
CopyPasteHandlerLookup& getCopyPasteHandlerLookup()
{
    static CopyPasteHandlerLookup lookup;
    return lookup;
}

CopyPasteTargetHandler* findCopyPasteHandler(juce::Component* c)
{
    auto& lookup = getCopyPasteHandlerLookup();
    return lookup ? lookup(c) : nullptr;
}
} // namespace mivo
