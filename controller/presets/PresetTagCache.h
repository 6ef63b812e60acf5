#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** The tags of every preset file below the user-preset folder, for the preset browser's tag
    filter. One object per process (reach it through juce::SharedResourcePointer), so every
    instance shares one scan. Used on the message thread; the lock only guards against an
    instance on another thread asking while the browser rebuilds. */
class PresetTagCache
{
public:
    struct Entry
    {
        juce::int64 hash = 0;
        juce::Array<juce::Identifier> tags;
        bool flag = false;
    };

    /** Marks the cache dirty when the folder differs from the stored one. */
    void setRootDirectory(const juce::File& newRoot);
    juce::File getRootDirectory() const;

    /** Rebuilds when forced or dirty; answers whether it rebuilt. */
    bool buildIfNeeded(bool force);
    void rebuild();

    bool isDirty() const;
    void markDirty();

    juce::Array<Entry> getEntries() const;
    int getNumEntries() const;

    /** The cached tags of a file; empty when the file is not in the cache. */
    juce::Array<juce::Identifier> getTags(const juce::File& presetFile) const;

    /** The browser's tag filter: every entry's flag tells whether it carries all these tags
        (an empty selection matches every entry). The selection is applied again after a rebuild. */
    void setSelection(const juce::Array<juce::Identifier>& selectedTags);

    /** Whether the file with this path hash is in the cache and matches the selection. */
    bool matchesSelection(juce::int64 pathHash) const;

private:
    void applySelection();

    juce::Array<juce::Identifier> selection;
    bool selectionSet = false;
    juce::Array<juce::int64> matchingHashes; // sorted
    mutable juce::CriticalSection lock;
    juce::File root;
    juce::Array<Entry> entries;
    bool dirty = true;
};
} // namespace mivo
