/*
 * Forwards C text to the process-wide table, null pointers included.
 */
#include "toolkit/identifiers/LiteralIdentifiers.h"

namespace mivo
{
juce::Identifier LiteralIdentifiers::get(const char* text)
{
    return IdentifierTable::get(text);
}
} // namespace mivo
