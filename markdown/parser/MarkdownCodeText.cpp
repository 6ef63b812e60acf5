/*
 * Writes a fenced code block as HTML, either as a returned text or appended to a byte buffer. Both
 * ways choose a class name from the syntax and escape the code, while floatingTile blocks take a
 * path of their own.
 */
#include "markdown/parser/MarkdownCodeText.h"

#include "markdown/parser/Markdown2HtmlConverter.h"

namespace mivo
{
MarkdownParser::CodeText::CodeText(MarkdownParser* p, int line, int s, const juce::String& c) : Element(p, line), code(c), syntax(s) {}

juce::String MarkdownParser::CodeText::createHtml(int syntaxType, const juce::String& text)
{
    using H = Markdown2HtmlConverter;

    if (syntaxType == floatingTile)
        return H::wrapInTag(H::wrapInTag({}, "img", "src=\"" + MarkdownLinkRecord().toString(MarkdownLinkRecord::HtmlPath) + "\""), "p");

    return createPreCodeHtml(syntaxType, text);
}

juce::String MarkdownParser::CodeText::createPreCodeHtml(int syntaxType, const juce::String& text)
{
    // Every syntax other than xml and cpp, none included, is marked as JavaScript. appendHtml
    // repeats this choice and the markup around it, so a change here has to be made there too.
    const char* className = syntaxType == xml ? "language-xml" : (syntaxType == cpp ? "language-clike" : "language-javascript");
    juce::String s;
    s << "<pre><code class=\"" << className << " line-numbers\">" << Markdown2HtmlConverter::escapeText(text) << "</code></pre>\n";
    return s;
}

void MarkdownParser::CodeText::appendHtml(std::string& html) const
{
    if (syntax == floatingTile)
    {
        Element::appendHtml(html);
        return;
    }

    html += "<pre><code class=\"";
    html += syntax == xml ? "language-xml" : (syntax == cpp ? "language-clike" : "language-javascript");
    html += " line-numbers\">";
    Markdown2HtmlConverter::appendEscapedText(html, code);
    html += "</code></pre>\n";
}
} // namespace mivo
