/*
 * Looks up registered node types by index and builds the chosen one inside an opaque node; an
 * index outside the list gives an empty entry, false or 0.
 */
#include "dsp_network/core/CompiledNodeFactory.h"

namespace scriptnode::dll
{
StaticLibraryHostFactory::Entry StaticLibraryHostFactory::getEntryCopy(int index) const
{
    if (juce::isPositiveAndBelow(index, (int) entries.size()))
        return entries[(size_t) index];

    return {};
}

bool StaticLibraryHostFactory::initOpaqueNode(OpaqueNode* n, int index, bool polyphonicIfPossible)
{
    if (n == nullptr || ! juce::isPositiveAndBelow(index, (int) entries.size()))
        return false;

    const auto& e = entries[(size_t) index];

    // A polyphonic request falls back to the mono type when no polyphonic one is registered.
    if (polyphonicIfPossible && e.createPoly)
        e.createPoly(*n);
    else if (e.createMono)
        e.createMono(*n);
    else
        return false;

    // Set for a mono node too, as it tells what the entry offers.
    if (e.createPoly)
        n->canBePolyphonic = true;

    for (int t = 0; t < OpaqueNode::NumDataTypes; ++t)
        n->setNumDataObjects(t, e.numDataObjects[(size_t) t]);

    return true;
}

int StaticLibraryHostFactory::getNumDataObjects(int index, int dataType) const
{
    if (! juce::isPositiveAndBelow(dataType, OpaqueNode::NumDataTypes))
        return 0;

    return getEntryCopy(index).numDataObjects[(size_t) dataType];
}
} // namespace scriptnode::dll
