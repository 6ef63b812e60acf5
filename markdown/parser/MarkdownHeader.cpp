/*
 * Looks up values in a page's header, splits page text into header and body, reads size texts and
 * writes stub pages. The key lookups all end in getKeyValues, so the first entry with a key
 * decides for every getter. Both splitting functions cut behind the last "---\n", and the stub is
 * written so that they can split it again.
 */
#include "markdown/parser/MarkdownHeader.h"

#include "markdown/parser/MarkdownLinkRecord.h"

#include <cstring>

namespace mivo
{
juce::StringArray MarkdownHeader::getKeyValues(const juce::String& key) const
{
    for (const auto& item : items)
        if (item.key == key)
            return item.values;

    return {};
}

juce::String MarkdownHeader::getFirstKeyValue(const juce::String& key) const
{
    // An index outside a StringArray gives an empty text, so an absent key and a key without
    // values look the same to callers.
    return getKeyValues(key)[0];
}

juce::Colour MarkdownHeader::getColour() const
{
    const auto value = getFirstKeyValue("colour");

    if (value.isEmpty())
        return juce::Colour(0x00000000u);

    // The digits after the "#" include alpha: "#ff102030" is an opaque colour.
    return juce::Colour((juce::uint32) value.substring(1).getHexValue32());
}

juce::String MarkdownHeader::getHeaderText(const juce::String& text)
{
    if (! text.contains("---"))
        return {};

    const auto last = text.lastIndexOf("---\n");

    if (last < 0)
        return text;

    // The mark is four characters long: in "---\na: b\n---\nText" it is last found at 9, so the
    // header is the first 13 characters.
    return text.substring(0, last + 4);
}

juce::String MarkdownHeader::getContentWithoutHeader(const juce::String& text)
{
    const auto last = text.lastIndexOf("---\n");
    return last < 0 ? text : text.substring(last + 4);
}

double parseSizeValue(const juce::String& text)
{
    // The number before the mark, read from a copy on the stack: the same digits as the text
    // cut at the mark, without a text made for every image that is written.
    const auto numberBefore = [&text](const char* mark)
    {
        const auto* start = text.toRawUTF8();
        const auto length = (size_t) (std::strstr(start, mark) - start);
        // Holds up to 63 bytes and the closing zero; longer texts take the slower way below.
        char digits[64];

        if (length >= sizeof(digits))
            return text.upToFirstOccurrenceOf(mark, false, false).getDoubleValue();

        std::memcpy(digits, start, length);
        digits[length] = 0;
        return juce::CharPointer_UTF8(digits).getDoubleValue();
    };

    // The sign tells callers a share from a pixel count, so both must be tested for before a plain
    // number is read.
    if (text.containsChar('%'))
        return -numberBefore("%") / 100.0;

    if (text.contains("px"))
        return numberBefore("px");

    return text.getDoubleValue();
}

juce::File createEmptyMarkdownPage(const juce::File& folder, const juce::String& name, const juce::String& summary)
{
    // A readme is titled after its folder: in "my-synth" it gets the keyword "My-synth" with the
    // dash as a blank, "My Synth".
    const auto keyword = name.toLowerCase() == "readme" ? MarkdownLinkRecord::titleCase(folder.getFileName()) : name;
    const auto file = folder.getChildFile(name + ".md");

    if (file.existsAsFile())
        return file;

    juce::String text;
    text << "---\n";
    text << "keywords: " << keyword << "\n";
    text << "summary:  " << (summary.isEmpty() ? juce::String("[Enter summary]") : summary) << "\n";
    text << "author:   " << "Documentation team" << "\n";
    text << "modified: " << juce::Time::getCurrentTime().formatted("%d.%m.%Y") << "\n";
    text << "---\n";
    text << "  \n";
    text << "![warning](/images/icon_warning:64px)  \n";
    text << "> Oops, this document has not been created yet. Luckily, you can help out. If you want to learn how to "
            "contribute to the documentation, please visit [this site](glossary/contributing#contributing) to learn more.  \n";

    file.getParentDirectory().createDirectory();
    // Line ends are forced to "\n" because the header is found by "---\n".
    file.replaceWithText(text, false, false, "\n");
    return file;
}
} // namespace mivo
