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
    juce::String html;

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
        const auto style = f.getTypefaceStyle().toLowerCase();

        if (f.isUnderlined())
            html << wrapInTag(run, "a", "href=\"{LINK" + juce::String(linkCounter++) + "}\"");
        else if (style.contains("bold"))
            html << wrapInTag(run, "b");
        else if (style.contains("italic") || style.contains("oblique"))
            html << wrapInTag(run, "i");
        else if (isMarkdownCodeFont(f))
            html << wrapInTag(run, "code");
        else
            html << run;
    }

    return html;
}
} // namespace mivo
