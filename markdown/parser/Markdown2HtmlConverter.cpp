#include "markdown/parser/Markdown2HtmlConverter.h"

namespace mivo
{
juce::String Markdown2HtmlConverter::escapeText(const juce::String& text)
{
    if (! text.containsAnyOf("&<>"))
        return text;

    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
}

juce::String Markdown2HtmlConverter::escapeAttribute(const juce::String& text)
{
    return escapeText(text).replace("\"", "&quot;");
}

namespace
{
juce::String runTextToHtml(juce::String::CharPointerType start, juce::String::CharPointerType end)
{
    const auto run = Markdown2HtmlConverter::escapeText(juce::String(start, end));
    return run.containsChar('\n') ? run.replace("\n", "<br>") : run;
}
} // namespace

juce::String Markdown2HtmlConverter::getRunText(const juce::AttributedString& text, int runIndex)
{
    const auto range = text.getAttribute(runIndex).range;
    auto start = text.getText().getCharPointer();
    start += range.getStart();
    auto end = start;
    end += range.getLength();
    return runTextToHtml(start, end);
}

juce::String Markdown2HtmlConverter::wrapInTag(const juce::String& text, const juce::String& tag, const juce::String& attributes)
{
    juce::String s;
    s.preallocateBytes(text.getNumBytesAsUTF8() + 2 * (size_t) tag.length() + (size_t) attributes.length() + 8);
    s << "<" << tag;

    if (attributes.isNotEmpty())
        s << " " << attributes;

    s << ">" << text << "</" << tag << ">\n";
    return s;
}

juce::String Markdown2HtmlConverter::textToHtml(const juce::AttributedString& text, int& linkCounter)
{
    // Written into one string with room for the tags, not tag by tag through temporaries.
    juce::String html;
    html.preallocateBytes(text.getText().getNumBytesAsUTF8() + (size_t) text.getNumAttributes() * 32);

    auto start = text.getText().getCharPointer();
    int position = 0;

    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& attribute = text.getAttribute(i);
        const auto& f = attribute.font;

        // The runs follow each other, so one pointer walks them all.
        start += juce::jmax(0, attribute.range.getStart() - position);
        auto end = start;
        end += attribute.range.getLength();
        position = attribute.range.getEnd();
        const auto run = runTextToHtml(start, end);
        start = end;

        const char* tag = nullptr;

        if (f.isUnderlined())
        {
            html << "<a href=\"{LINK" << linkCounter++ << "}\">" << run << "</a>\n";
            continue;
        }

        const auto style = f.getTypefaceStyle().toLowerCase();

        if (style.contains("bold"))
            tag = "b";
        else if (style.contains("italic") || style.contains("oblique"))
            tag = "i";
        else if (isMarkdownCodeFont(f))
            tag = "code";

        if (tag != nullptr)
            html << "<" << tag << ">" << run << "</" << tag << ">\n";
        else
            html << run;
    }

    return html;
}
} // namespace mivo
