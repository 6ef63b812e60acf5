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

juce::String Markdown2HtmlConverter::getRunText(const juce::AttributedString& text, int runIndex)
{
    const auto range = text.getAttribute(runIndex).range;
    const auto run = escapeText(text.getText().substring(range.getStart(), range.getEnd()));
    return run.containsChar('\n') ? run.replace("\n", "<br>") : run;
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

    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& f = text.getAttribute(i).font;
        const auto run = getRunText(text, i);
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
