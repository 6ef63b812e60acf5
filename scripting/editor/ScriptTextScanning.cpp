#include "scripting/editor/ScriptTextScanning.h"

#include <regex>

namespace mivo
{
namespace
{
// A position knows its document only privately, so lines are read by walking a copy.
juce::String getLineText(const juce::CodeDocument::Position& anyPos, int line)
{
    auto p = anyPos;
    p.setLineAndIndex(line, 0);
    const auto lineStart = p;
    juce::String text;

    for (; p.getLineNumber() == lineStart.getLineNumber(); p.moveBy(1))
    {
        const auto c = p.getCharacter();

        if (c == 0)
            break;

        text += juce::String::charToString(c);

        if (c == '\n')
            break;
    }

    return text;
}
} // namespace

bool ScriptTextScanning::isTokenCharacter(juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit(c) || c == '"' || c == '.' || c == '[' || c == ']' || c == '_';
}

void ScriptTextScanning::getTokenRange(const Position& pos, Position& start, Position& end)
{
    end = pos;

    while (isTokenCharacter(end.getCharacter()))
        end.moveBy(1);

    start = end;

    while (start.getIndexInLine() > 0 && isTokenCharacter(start.movedBy(-1).getCharacter()))
        start.moveBy(-1);
}

juce::Range<int> ScriptTextScanning::getArgumentRange(const Position& pos)
{
    auto p = pos.movedBy(-1);

    if (pos.getPosition() > 0 && p.getCharacter() == ')')
    {
        const auto e = p.getPosition();
        p.moveBy(-1);

        if (p.getCharacter() == '(')
            return {};

        while (p.getCharacter() != '(' && p.getIndexInLine() != 0)
            p.moveBy(-1);

        const auto start = p.getPosition() + 1;
        return { start, juce::jmax(e, start) };
    }

    if (pos.getPosition() > 0 && p.getCharacter() == '\n')
    {
        while (p.getCharacter() != '\t' && p.getPosition() != 0)
            p.moveBy(-1);

        return juce::Range<int>::emptyRange(p.getPosition() + 1);
    }

    return {};
}

juce::String ScriptTextScanning::getCurrentNamespace(const Position& pos)
{
    juce::String name;
    int namespaceLine = -1;

    for (int line = pos.getLineNumber(); line >= 0; --line)
    {
        const auto text = getLineText(pos, line);

        if (!text.startsWith("namespace"))
            continue;

        static const std::regex pattern(R"(namespace\s+(\S*))");
        const auto s = text.toStdString();
        std::smatch match;

        if (std::regex_search(s, match, pattern) && match.size() > 1)
        {
            name = juce::String(match[1].str());
            namespaceLine = line;
            break;
        }
    }

    if (namespaceLine < 0)
        return {};

    int count = 0;

    auto p = pos;
    p.setLineAndIndex(namespaceLine, 0);

    for (; p.getPosition() < pos.getPosition(); p.moveBy(1))
    {
        const auto c = p.getCharacter();

        if (c == '{')
            ++count;
        else if (c == '}' && --count == 0)
            break;
    }

    return count > 0 ? name : juce::String();
}

juce::Range<int> ScriptTextScanning::getJSONBlockRange(const juce::CodeDocument& doc, const juce::String& id)
{
    const juce::String startMarker = "// [JSON " + id + "]";
    const juce::String endMarker = "// [/JSON " + id + "]";
    const auto text = doc.getAllContent();
    const auto s = text.indexOf(startMarker);
    const auto e = text.indexOf(endMarker);

    if (s < 0 || e < 0)
        return {};

    return { s, juce::jmax(s, e + endMarker.length()) };
}

int ScriptTextScanning::getBraceCount(const juce::String& line)
{
    int count = 0;

    for (auto p = line.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '{')
            ++count;
        else if (c == '}')
            --count;
        else if (c == '"' || c == '\'')
        {
            ++p;

            while (!p.isEmpty() && *p != c)
                ++p;

            if (p.isEmpty())
                break;
        }
        else if (c == '/' && p[1] == '/')
            break;
    }

    return count;
}

juce::String ScriptTextScanning::getLeadingWhitespace(const juce::String& line)
{
    const auto text = line.removeCharacters("\r\n");
    auto p = text.getCharPointer();
    const auto start = p;

    while (*p == ' ' || (*p >= 9 && *p <= 13))
        ++p;

    return juce::String(start, p);
}

bool ScriptTextScanning::getIndentForCurrentBlock(const Position& pos, const juce::String& tab,
                                                  juce::String& blockIndent, juce::String& lineIndent)
{
    int braces = 0;
    bool found = false;

    for (int line = pos.getLineNumber(); line > 0;)
    {
        --line;
        const auto text = getLineText(pos, line);
        const auto trimmed = text.trimStart();
        braces += getBraceCount(trimmed);

        if (braces > 0)
        {
            blockIndent = getLeadingWhitespace(text);

            if (!found)
                lineIndent = blockIndent + tab;

            return true;
        }

        if (!found && trimmed.isNotEmpty())
        {
            found = true;
            lineIndent = getLeadingWhitespace(text);
        }
    }

    return false;
}
} // namespace mivo
