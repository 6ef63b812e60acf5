#pragma once

#include "markdown/parser/MarkdownParser.h"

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
};
} // namespace mivo
