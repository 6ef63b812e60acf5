#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** A link of markdown text: sorted into a type from its url, its path normalised (lower case,
    blanks as "-", a leading "/"), anchor and ":" suffix split off. */
class MarkdownLinkRecord
{
public:
    /** Stored in documentation files: the numbers must not change. */
    enum Type
    {
        Invalid = 0,
        UnresolvedPage = 2,
        PageFile,
        Directory,
        Anchor,
        WebLink,
        IconImage,
        BitmapImage,
        SvgImage,
        NumTypes
    };

    enum TextForm
    {
        FullUrl = 0,
        UrlWithAnchor,
        LastSegment,
        UrlOnly,
        UrlSubPath,
        AnchorWithHash,
        AnchorText
    };

    MarkdownLinkRecord() = default;
    MarkdownLinkRecord(const juce::File& root, const juce::String& url);

    /** Parsed without a root; the type is replaced unless it is NumTypes. */
    MarkdownLinkRecord(const juce::String& url, Type type);

    bool operator==(const MarkdownLinkRecord& other) const { return toString(FullUrl) == other.toString(FullUrl); }
    bool isSamePage(const MarkdownLinkRecord& other) const { return toString(UrlOnly) == other.toString(UrlOnly); }

    juce::String toString(TextForm form) const;

    Type getType() const noexcept { return type; }
    void setType(Type t) noexcept { type = t; }
    const juce::String& getExtraText() const noexcept { return extraText; }

    /** A size in the extra text ("64px" or a negative fraction such as "-0.5") narrows the
        width: pixels for a positive size, that part of the width for a negative one. */
    void applySizeToWidth(float& width) const;

    /** A url starting with "http" unchanged; any other normalised with a leading "/". */
    static juce::String getSanitizedUrl(const juce::String& url);

    static juce::String sanitizeLinkName(const juce::String& text);
    static juce::String normaliseName(const juce::String& text);
    static juce::String normaliseUrlPath(const juce::String& text);
    static bool hasImageExtension(const juce::String& text);

private:
    juce::File root;
    Type type = Invalid;
    juce::String sourceUrl, url, anchor, extraText;
};
} // namespace mivo
