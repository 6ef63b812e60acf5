#pragma once

#include <juce_core/juce_core.h>

namespace mivo::SafePaths
{
/** Joins a relative path from outside (a script, a stored reference, a data file) to a folder and
    gives the file only when it stays inside that folder; otherwise an empty juce::File.

    Absolute paths, "~" and ".." steps that climb out are refused; both "/" and "\\" separate.
    The folder itself is not an acceptable result, and an empty folder accepts nothing. */
juce::File getChildFileInside(const juce::File& folder, const juce::String& relativePath);

/** True when the file lies below the folder after "." and ".." steps are resolved. */
bool isInside(const juce::File& file, const juce::File& folder);

/** True for a name that can be used as one file or folder name below a folder: not empty after
    trimming, no separators, not "." or "..", no leading "~", no control characters. */
bool isSafeEntryName(const juce::String& name);

/** The file that holds what a name names: the name with the extension after it. The dots of a
    name are its own ("The Black Pearl 1.0" is held by "The Black Pearl 1.0.xml"), so nothing of
    the name is replaced; a name that ends in the extension already is its own file. The
    extension may be given with or without its dot; an empty file stays empty. */
juce::File withExtensionAdded(const juce::File& named, const juce::String& extension);
} // namespace mivo::SafePaths
