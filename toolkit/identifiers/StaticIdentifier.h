#pragma once

#include "toolkit/identifiers/IdentifierTable.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <vector>

namespace mivo
{
/** The identifiers of the texts, in their order, each from the identifier table. */
inline std::vector<juce::Identifier> identifiersFromTable(std::initializer_list<const char*> texts)
{
    std::vector<juce::Identifier> ids;
    ids.reserve(texts.size());

    for (const auto* text : texts)
        ids.push_back(IdentifierTable::get(text));

    return ids;
}
} // namespace mivo

/** An identifier made once where it is used: code that runs for every object of a kind (script
    components come by the hundred) asks for it only for the first object, and then from the
    identifier table, where the module's own names are found without the string pool's search. */
#define MIVO_STATIC_ID(text) \
    ([]() -> const juce::Identifier& { static const juce::Identifier staticId = ::mivo::IdentifierTable::get(text); return staticId; }())

/** A list of such identifiers, in the given order. */
#define MIVO_STATIC_ID_LIST(...) \
    ([]() -> const std::vector<juce::Identifier>& { static const std::vector<juce::Identifier> staticIds = ::mivo::identifiersFromTable({ __VA_ARGS__ }); return staticIds; }())
