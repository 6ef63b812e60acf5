#include "code_editor/languages/XmlLanguageManager.h"

#include "toolkit/text/CheckedText.h"

#include <unordered_map>
#include <vector>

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

    // An opening tag closes at the first closing tag of its name where the tags of that name
    // balance: one stack of open tags per name finds them all in a single pass.
    std::vector<int> closingLines((size_t) tags.size(), -1);
    {
        std::unordered_map<juce::String, std::vector<int>> openByName;

        for (int i = 0; i < tags.size(); ++i)
        {
            const auto& t = tags.getReference(i);

            if (t.isSelfClosing)
                continue;

            auto& open = openByName[t.name];

            if (! t.isClosing)
                open.push_back(i);
            else if (! open.empty())
            {
                closingLines[(size_t) open.back()] = t.line;
                open.pop_back();
            }
        }
    }

    FoldableLineRange::List result;
    FoldableLineRange::WeakPtr current;
    int depth = 0;
    int uncountedOpen = 0;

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
            if (uncountedOpen > 0)
                --uncountedOpen;
            else if (current != nullptr)
            {
                current = current->getParent();
                --depth;
            }
            continue;
        }

        const int closingLine = closingLines[(size_t) i];

        if (closingLine == -1)
            continue;

        // Past the depth bound an element folds with the one around it.
        if (depth >= FoldableLineRange::maxNestingDepth)
        {
            ++uncountedOpen;
            continue;
        }

        FoldableLineRange::Ptr r = new FoldableLineRange(doc, {t.line, juce::jmax(t.line, closingLine)});
        if (current != nullptr)
            current->addChild(r);
        else
            result.add(r);
        current = r.get();
        ++depth;
    }
    return result;
}

void XmlLanguageManager::processFoldTitle(juce::String& lineText)
{
    auto text = lineText;
    if (!text.trim().endsWith("/>"))
        text = text.replace(">", "/>");

    // Only the first element names the title; the line is any text of an opened file, so it
    // goes through the checked parser (deep nesting, processing instructions).
    auto xml = mivo::CheckedText::parseXml(text.upToFirstOccurrenceOf("/>", true, false));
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
