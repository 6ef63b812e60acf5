#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** The YAML header of a page: keys with their lists of values, in the order written. Keys are
    compared exactly; the first entry with a key counts. */
struct MarkdownHeader
{
    struct Item
    {
        juce::String key;
        juce::StringArray values;
    };

    juce::StringArray getKeyValues(const juce::String& key) const;
    juce::String getFirstKeyValue(const juce::String& key) const;
    juce::StringArray getKeywords() const { return getKeyValues("keywords"); }
    juce::String getKeyword() const { return getFirstKeyValue("keywords"); }
    juce::String getDescription() const { return getFirstKeyValue("summary"); }
    juce::String getIcon() const { return getFirstKeyValue("icon"); }

    /** The "colour" value after its "#" as hexadecimal ARGB; transparent when absent. */
    juce::Colour getColour() const;

    /** Up to and including the last "---\n"; empty without any "---". */
    static juce::String getHeaderText(const juce::String& text);

    /** After the last "---\n"; the whole text without one. */
    static juce::String getContentWithoutHeader(const juce::String& text);

    juce::Array<Item> items;
};

/** "64px" gives 64, "50%" gives -0.5 (a share of the width), "120" gives 120, "" gives 0. */
double parseSizeValue(const juce::String& text);

/** The page name + ".md" in folder; written as a stub with a header when it does not exist,
    returned untouched when it does. */
juce::File createEmptyMarkdownPage(const juce::File& folder, const juce::String& name, const juce::String& summary);

inline juce::File createNewMarkdownFile(const juce::File& folder, const juce::String& name, const juce::String& summary)
{
    return createEmptyMarkdownPage(folder, name, summary);
}
} // namespace mivo
