/*
 * Scans a preset folder for tags and answers which files carry every tag of a chosen set. A new
 * root or a call of markDirty only sets a flag; the disk is read in rebuild, which buildIfNeeded
 * runs when forced or dirty. A new selection, and a rebuild once a selection was made, recomputes
 * the entry flags and a sorted list of path hashes, so matchesSelection can search that list
 * without looking at tags.
 */
#include "controller/presets/PresetTagCache.h"

#include "presets/UserPresetIO.h"

#include <algorithm>

namespace mivo
{
void PresetTagCache::setRootDirectory(const juce::File& newRoot)
{
    const juce::ScopedLock sl(lock);

    if (newRoot != root)
    {
        root = newRoot;
        dirty = true;
    }
}

juce::File PresetTagCache::getRootDirectory() const
{
    const juce::ScopedLock sl(lock);
    return root;
}

bool PresetTagCache::buildIfNeeded(bool force)
{
    if (force || isDirty())
    {
        rebuild();
        return true;
    }

    return false;
}

void PresetTagCache::rebuild()
{
    // Collected in a local array without the lock, so the slow scan does not hold up queries; they
    // see the old entries until the swap.
    juce::Array<Entry> newEntries;
    auto folder = getRootDirectory();

    if (folder.isDirectory())
    {
        auto files = folder.findChildFiles(juce::File::findFiles, true, juce::String("*") + UserPresetIO::fileExtension);
        UserPresetIO::filterPresetFiles(nullptr, files);

        for (const auto& f : files)
        {
            Entry e;
            // The hash of the full path is the key, so getTags and matchesSelection must be asked
            // with a hash made the same way.
            e.hash = f.getFullPathName().hashCode64();

            for (auto t : UserPresetIO::getTags(f))
            {
                // A file may hold "a;;b" or a trailing ";": an empty identifier is no tag.
                t = t.trim();

                if (t.isNotEmpty())
                    e.tags.addIfNotAlreadyThere(juce::Identifier(t));
            }

            newEntries.add(std::move(e));
        }
    }

    const juce::ScopedLock sl(lock);
    entries.swapWith(newEntries);
    dirty = false;

    // A fresh cache leaves its flags clear until the browser chooses tags.
    if (selectionSet)
        applySelection();
}

bool PresetTagCache::isDirty() const
{
    const juce::ScopedLock sl(lock);
    return dirty;
}

void PresetTagCache::markDirty()
{
    const juce::ScopedLock sl(lock);
    dirty = true;
}

juce::Array<PresetTagCache::Entry> PresetTagCache::getEntries() const
{
    const juce::ScopedLock sl(lock);
    return entries;
}

int PresetTagCache::getNumEntries() const
{
    const juce::ScopedLock sl(lock);
    return entries.size();
}

juce::Array<juce::Identifier> PresetTagCache::getTags(const juce::File& presetFile) const
{
    const auto hash = presetFile.getFullPathName().hashCode64();
    const juce::ScopedLock sl(lock);

    for (const auto& e : entries)
        if (e.hash == hash)
            return e.tags;

    return {};
}

void PresetTagCache::setSelection(const juce::Array<juce::Identifier>& selectedTags)
{
    const juce::ScopedLock sl(lock);
    selection = selectedTags;
    selectionSet = true;
    applySelection();
}

bool PresetTagCache::matchesSelection(juce::int64 pathHash) const
{
    const juce::ScopedLock sl(lock);
    int low = 0, high = matchingHashes.size();

    // Finds the first hash not below the wanted one. With 3, 7, 9 a search for 8 ends at index 2,
    // where 9 is no match; one for 10 ends at 3, so the size is checked before the element.
    while (low < high)
    {
        const auto mid = (low + high) / 2;

        if (matchingHashes.getUnchecked(mid) < pathHash)
            low = mid + 1;
        else
            high = mid;
    }

    return low < matchingHashes.size() && matchingHashes.getUnchecked(low) == pathHash;
}

// The caller must hold the lock.
void PresetTagCache::applySelection()
{
    matchingHashes.clearQuick();

    for (auto& e : entries)
    {
        e.flag = true;

        for (const auto& t : selection)
            e.flag = e.flag && e.tags.contains(t);

        if (e.flag)
            matchingHashes.add(e.hash);
    }

    std::sort(matchingHashes.begin(), matchingHashes.end());
}
} // namespace mivo
