#pragma once

#include "markdown/parser/MarkdownParser.h"

#include <cstring>
#include <string>

namespace mivo
{
/** A parser that writes its elements as HTML. Styled text becomes tagged runs, links anchors
    whose targets are numbered "{LINKn}" placeholders; text and attribute values are escaped so
    that page text can never become markup. */
class Markdown2HtmlConverter : public MarkdownParser
{
public:
    explicit Markdown2HtmlConverter(const juce::String& markdownText = {}) : MarkdownParser(markdownText) {}

    static juce::String textToHtml(const juce::AttributedString& text, int& linkCounter);

    /** textToHtml written onto the end of HTML being written. */
    static void appendTextHtml(std::string& html, const juce::AttributedString& text, int& linkCounter);
    static juce::String getRunText(const juce::AttributedString& text, int runIndex);
    static juce::String wrapInTag(const juce::String& text, const juce::String& tag, const juce::String& attributes = {});

    /** "&", "<" and ">" as entities. */
    static juce::String escapeText(const juce::String& text);

    /** escapeText plus the double quote, for a value inside double quotes. */
    static juce::String escapeAttribute(const juce::String& text);

    /** Appends "<tag>inner</tag>" and a line feed to HTML being written. */
    static void appendTag(std::string& html, const juce::String& inner, const char* tag);
    static void appendTag(std::string& html, const std::string& inner, const char* tag);

    /** Appends "<tag attributes>", then the caller writes the inner HTML and closes it with appendClosingTag. */
    static void appendOpeningTag(std::string& html, const char* tag, const juce::String& attributes = {});
    static void appendClosingTag(std::string& html, const char* tag);

    /** escapeAttribute written onto the end of HTML being written. */
    static void appendEscapedAttribute(std::string& html, const juce::String& text);

    /** escapeText written onto the end of HTML being written. */
    static void appendEscapedText(std::string& html, const juce::String& text);

    /** The bytes of a string (UTF-8) appended as they are. */
    static void appendRaw(std::string& html, const juce::String& text);

    /** The HTML written into a buffer, as a string. */
    static juce::String toHtmlString(const std::string& html);

    /** Every "{LINKn}" placeholder whose n has a target, replaced by that target; the rest is kept. */
    static juce::String replaceLinkPlaceholders(const juce::String& html, const juce::StringArray& targets);

    /** replaceLinkPlaceholders of the HTML bytes, written onto the end of out. */
    static void appendReplacingLinkPlaceholders(std::string& out, const char* html, size_t numBytes, const juce::StringArray& targets);

    /** The same with targets written by appendTarget(out, index) for the indexes below numTargets,
        for writers that have no texts for them. */
    template <typename TargetWriter>
    static void appendReplacingLinkPlaceholders(std::string& out, const char* html, size_t numBytes, int numTargets,
                                                TargetWriter&& appendTarget)
    {
        const auto* end = html + numBytes;

        for (auto* p = html;;)
        {
            const auto* hit = findLinkPlaceholder(p, end);
            out.append(p, (size_t) (hit - p));

            if (hit == end)
                return;

            const auto index = readLinkPlaceholderIndex(hit, end, numTargets);

            if (index >= 0)
            {
                appendTarget(out, index);
                p = static_cast<const char*>(std::memchr(hit, '}', (size_t) (end - hit))) + 1;
            }
            else
            {
                out.append(hit, 1);
                p = hit + 1;
            }
        }
    }

    /** escapeAttribute of UTF-8 bytes, written onto the end of HTML being written. */
    static void appendEscapedAttribute(std::string& html, const char* text, size_t numBytes);

    /** The link's HTML path, escaped as an attribute, written onto the end of HTML being written. */
    static void appendEscapedHtmlPath(std::string& html, const MarkdownLinkRecord& link);

    /** "<img src=\"path\"></img>" and a line feed for an image link (the tags of a table cell or headline). */
    static void appendImageTag(std::string& html, const MarkdownLinkRecord& link);

    /** The start of the next "{LINK" at or after p, or end. */
    static const char* findLinkPlaceholder(const char* p, const char* end);

    /** The n of a "{LINKn}" at p when it is whole, has no leading zero and n is below numTargets; else -1. */
    static int readLinkPlaceholderIndex(const char* p, const char* end, int numTargets);
};
} // namespace mivo
