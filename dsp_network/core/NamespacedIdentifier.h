#pragma once

#include <juce_core/juce_core.h>

namespace scriptnode
{
/** A node path such as "container::chain": namespaces and the final identifier. */
class NamespacedIdentifier
{
public:
    NamespacedIdentifier() = default;
    explicit NamespacedIdentifier(const juce::Identifier& finalId) : id(finalId) {}

    /** Splits at "::": every part but the last is a namespace. Empty parts are skipped. */
    static NamespacedIdentifier fromString(const juce::String& text);

    juce::String toString() const;

    void setId(const juce::String& newId) { id = newId.isEmpty() ? juce::Identifier() : juce::Identifier(newId); }
    const juce::Identifier& getIdentifier() const noexcept { return id; }
    const juce::Array<juce::Identifier>& getNamespaces() const noexcept { return namespaces; }

    bool isValid() const noexcept { return id.isValid(); }

    bool operator==(const NamespacedIdentifier& other) const { return id == other.id && namespaces == other.namespaces; }
    bool operator!=(const NamespacedIdentifier& other) const { return ! (*this == other); }

private:
    juce::Array<juce::Identifier> namespaces;
    juce::Identifier id;
};
} // namespace scriptnode
