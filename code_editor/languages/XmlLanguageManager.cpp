#include "code_editor/languages/XmlLanguageManager.h"

namespace mcl
{
namespace
{
struct Tag
{
    juce::String name;
    bool isClosing = false;
    bool isSelfClosing = false;
    int line = 0;
};

juce::Array<Tag> scanTags(const juce::CodeDocument& doc)
{
    juce::Array<Tag> tags;
    juce::CodeDocument::Iterator it(doc);
    Tag current;
    bool collecting = false;
    bool processingInstruction = false;

    while (!it.isEOF())
    {
        const int line = it.getLine();
        const auto c = it.nextChar();

        if (c == 0)
            break;

        if (c == '"' || c == '\'')
        {
            // a quoted attribute value may hold any of the tag characters
            while (!it.isEOF() && it.nextChar() != c)
            {
            }
        }
        else if (c == '/')
        {
            current.isClosing = true;
            current.isSelfClosing = current.name.isNotEmpty();
        }
        else if (c == '<')
        {
            current = {};
            current.line = line;
            collecting = true;
            processingInstruction = it.peekNextChar() == '?';
        }
        else if (c == '>')
        {
            collecting = false;
            if (!processingInstruction)
                tags.add(current);
        }
        else if (c == ' ' || c == '\t')
        {
            collecting = false;
        }
        else if (collecting && juce::CharacterFunctions::isLetterOrDigit(c))
        {
            current.name << juce::String::charToString(c);
        }
    }
    return tags;
}
} // namespace

FoldableLineRange::List XmlLanguageManager::createLineRange(const juce::CodeDocument& doc)
{
    const auto tags = scanTags(doc);
    FoldableLineRange::List result;
    FoldableLineRange::WeakPtr current;

    for (int i = 0; i < tags.size(); ++i)
    {
        const auto& t = tags.getReference(i);

        if (t.isSelfClosing)
        {
            const int end = i + 1 < tags.size() ? juce::jmax(t.line, tags[i + 1].line - 1) : t.line;
            if (end > t.line && current != nullptr)
                current->addChild(new FoldableLineRange(doc, {t.line, end}));
            continue;
        }

        if (t.isClosing)
        {
            if (current != nullptr)
                current = current->getParent();
            continue;
        }

        int depth = 1;
        int closingLine = -1;
        for (int j = i + 1; j < tags.size(); ++j)
        {
            const auto& other = tags.getReference(j);
            if (other.isSelfClosing || other.name != t.name)
                continue;
            depth += other.isClosing ? -1 : 1;
            if (depth == 0)
            {
                closingLine = other.line;
                break;
            }
        }

        if (closingLine == -1)
            continue;

        FoldableLineRange::Ptr r = new FoldableLineRange(doc, {t.line, juce::jmax(t.line, closingLine)});
        if (current != nullptr)
            current->addChild(r);
        else
            result.add(r);
        current = r.get();
    }
    return result;
}

void XmlLanguageManager::processFoldTitle(juce::String& lineText)
{
    auto text = lineText;
    if (!text.trim().endsWith("/>"))
        text = text.replace(">", "/>");

    auto xml = juce::XmlDocument::parse(text);
    if (xml == nullptr)
    {
        lineText = text;
        return;
    }

    juce::String title = "<" + xml->getTagName();
    for (auto attribute : {"FileName", "ID", "id", "name", "file"})
    {
        if (xml->hasAttribute(attribute))
        {
            title << " (" << xml->getStringAttribute(attribute) << ")";
            break;
        }
    }
    lineText = title + ">";
}
} // namespace mcl
