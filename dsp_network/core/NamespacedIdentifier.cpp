/*
 * Converts node paths between text and identifiers; a round trip drops empty parts, so "::a::"
 * comes back as "a".
 */
#include "dsp_network/core/NamespacedIdentifier.h"

namespace scriptnode
{
NamespacedIdentifier NamespacedIdentifier::fromString(const juce::String& text)
{
    NamespacedIdentifier n;
    juce::StringArray parts;
    parts.addTokens(text, "::", "");
    // Splitting "a::b" leaves an empty part between the two colons, which must not become a
    // namespace.
    parts.removeEmptyStrings();

    if (parts.isEmpty())
        return n;

    for (int i = 0; i < parts.size() - 1; ++i)
        n.namespaces.add(juce::Identifier(parts[i]));

    n.setId(parts[parts.size() - 1]);
    return n;
}

juce::String NamespacedIdentifier::toString() const
{
    juce::String s;

    for (const auto& ns : namespaces)
        s << ns.toString() << "::";

    return s + id.toString();
}
} // namespace scriptnode
