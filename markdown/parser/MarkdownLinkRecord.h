#pragma once

#include <string>

#include <juce_core/juce_core.h>

#include <cstring>

namespace mivo
{
struct MarkdownHeader;

/** A link of markdown text: sorted into a type from its url, its path normalised (lower case,
    blanks as "-", a leading "/"), anchor and ":" suffix split off, and the file it names below a
    root folder found when there is one. */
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
        AnchorText,
        HtmlPath,
        MarkdownLinkText,
        MarkdownImageText,
        IconName,
        FileText,
        BodyText,
        HeaderText
    };

    enum FileKind
    {
        HtmlFile = 0,
        PageContent,
        RawPath,
        ImageFile
    };

    enum ResolveMode
    {
        FolderItself = 1,
        ReadmeForFolders = 2
    };

    MarkdownLinkRecord() = default;
    MarkdownLinkRecord(const juce::File& root, const juce::String& url);

    /** Parsed without a root; the type is replaced unless it is NumTypes. */
    MarkdownLinkRecord(const juce::String& url, Type type);

    bool operator==(const MarkdownLinkRecord& other) const { return toString(FullUrl) == other.toString(FullUrl); }
    bool operator!=(const MarkdownLinkRecord& other) const { return ! (*this == other); }
    bool isSamePage(const MarkdownLinkRecord& other) const { return toString(UrlOnly) == other.toString(UrlOnly); }

    /** The given root counts when it is an existing folder, else the record's own. */
    juce::String toString(TextForm form, const juce::File& rootToUse = {}) const;

    /** The bytes of toString(HtmlPath) appended to out, without a text made for them. */
    void appendHtmlPath(std::string& out) const;

    /** The bytes juce::String::substring(1) drops from UTF-8 text: its first character as JUCE's
        pointer steps over it, at most the bytes there are (0 for none). */
    static size_t firstCharacterBytes(const char* utf8, size_t numBytes);
    juce::File toFile(FileKind kind, const juce::File& rootToUse = {}) const;

    juce::File getRawPath(const juce::File& rootToUse = {}) const { return toFile(RawPath, rootToUse); }
    juce::File getImageFile(const juce::File& rootToUse = {}) const { return toFile(ImageFile, rootToUse); }
    juce::File getPageContent(const juce::File& rootToUse = {}) const { return toFile(PageContent, rootToUse); }

    bool fileExists(const juce::File& rootToUse = {}) const;

    /** The first keyword of the linked page's header, else the title-cased last segment. */
    juce::String getDisplayTitle() const;
    MarkdownHeader readHeader(const juce::File& rootToUse = {}) const;
    juce::String getTitleCaseName() const { return titleCase(toString(LastSegment)); }

    bool isChildOf(const MarkdownLinkRecord& parentLink) const;

    Type getType() const noexcept { return type; }
    void setType(Type t) noexcept { type = t; }
    const juce::String& getExtraText() const noexcept { return extraText; }
    const juce::String& getPayload() const noexcept { return payload; }
    const juce::File& getRoot() const noexcept { return root; }
    const juce::String& getSourceUrl() const noexcept { return sourceUrl; }

    MarkdownLinkRecord withAnchor(const juce::String& anchorText) const;
    MarkdownLinkRecord withExtraText(const juce::String& text) const;
    MarkdownLinkRecord withPayload(const juce::String& text) const;
    MarkdownLinkRecord withRoot(const juce::File& newRoot, bool reparse) const;
    MarkdownLinkRecord getChildLink(const juce::String& name) const;
    MarkdownLinkRecord getChildLinkReparsed(const juce::String& name) const;

    /** A size in the extra text ("64px", "50%" or a plain number) narrows the width: pixels for a
        positive size, that share of the width for a negative one. */
    void applySizeToWidth(float& width) const;

    /** normaliseUrlPath for paths; a web address stays as it is. */
    static juce::String getSanitizedUrl(const juce::String& url) { return url.startsWith("http") ? url : normaliseUrlPath(url); }

    static juce::String normaliseName(const juce::String& text);
    static juce::String normaliseUrlPath(const juce::String& text);
    static juce::String titleCase(const juce::String& text);
    static bool hasImageExtension(const juce::String& text);

    /** The file at a link path below root. Link paths are lower case while file names here may
        not be, so every segment that does not exist as written is matched ignoring case. */
    static juce::File resolveFileInRoot(const juce::File& root, const juce::String& path, ResolveMode mode);

    // One character to look for: found as a character, not compared as a text at every position.
    // The marks are ASCII, so their first byte in the UTF-8 text is their first character and
    // the parts are cut out without counting characters.
    static juce::String beforeColon(const juce::String& s) { return upTo(s, ':'); }
    static juce::String afterColon(const juce::String& s) { const auto* p = std::strchr(s.toRawUTF8(), ':'); return p == nullptr ? juce::String() : juce::String(juce::CharPointer_UTF8(p + 1)); }
    static juce::String beforeHash(const juce::String& s) { return upTo(s, '#'); }
    static juce::String fromHash(const juce::String& s) { const auto* p = std::strchr(s.toRawUTF8(), '#'); return p == nullptr ? juce::String() : juce::String(juce::CharPointer_UTF8(p)); }
    static juce::String upTo(const juce::String& s, char asciiMark)
    {
        const auto* start = s.toRawUTF8();
        const auto* p = std::strchr(start, asciiMark);
        return p == nullptr ? s : juce::String(juce::CharPointer_UTF8(start), juce::CharPointer_UTF8(p));
    }

private:
    const juce::File& chooseRoot(const juce::File& given) const { return given.isDirectory() ? given : root; }

    juce::File root;
    Type type = Invalid;
    juce::String sourceUrl, url, anchor, extraText, payload;
    juce::File resolvedFile;
};

/** Backslashes as "/", leading digits and blanks trimmed, "()[]" removed. */
juce::String sanitizeLinkName(const juce::String& text);

/** Components that can name their documentation page. */
class ComponentWithDocumentation
{
public:
    virtual ~ComponentWithDocumentation() = default;
    virtual MarkdownLinkRecord getDocumentationLink() const = 0;
};
} // namespace mivo
