#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** Identifiers for texts that scripts pass again and again, such as a property name given to a
    component's get or set. Making an identifier searches the whole string pool under its lock;
    a script's literal is the same string object at every call, so each thread remembers the
    identifiers of the last texts it asked for by the texts' addresses and checks the characters.
    Any thread; never allocates or locks once a text is remembered. */
class TextIdentifiers
{
public:
    /** The identifier of the text; an empty text gives a null identifier. */
    static juce::Identifier get(const juce::String& text);

    /** How many texts one thread remembers; a text whose place another one took is looked up again.
        An interface script names properties at a few hundred places, each its own string. */
    static constexpr size_t numRemembered = 256;
};
} // namespace mivo
