#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** A value that shares one loaded resource between all its copies (MIDI files and texts in pools). */
template <typename T>
class SharedFileReference
{
public:
    struct SharedObject : public juce::ReferenceCountedObject
    {
        T data{};
        juce::String identifier;
    };

    SharedFileReference() : object(new SharedObject()) {}

    T& getFile() noexcept { return object->data; }
    const T& getFile() const noexcept { return object->data; }

    const juce::String& getId() const noexcept { return object->identifier; }
    void setId(const juce::String& newId) { object->identifier = newId; }

    bool isSameObject(const SharedFileReference& other) const noexcept { return object == other.object; }

private:
    juce::ReferenceCountedObjectPtr<SharedObject> object;
};
} // namespace mivo
