/*
 * Builds the suggestions of the script editor's autocomplete: keywords, include lines, API calls,
 * constants, debug entries and paint overrides. Each constructor composes the full code text with
 * its description, priority and colour, most of them with a documentation link too. The matching
 * methods then compare that text with what was typed, and tokens with a dot parent insert just the
 * part after the dot when the input already has one. Function bodies in the templates contain a
 * tab followed by a single blank, which the selection methods look up to find where the user goes
 * on typing.
 */
#include "scripting/interpreter/autocomplete/AutocompleteTokens.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"

namespace mivo
{
namespace
{
// The blank between the tab and the line break is the mark that blankAfterTab() searches for; a
// body without it gets no selection.
const juce::String functionTemplateBody("\n{\n\t \n}");

// Selects the one blank in an empty function body, so that typing replaces it. In
// "function(g)\n{\n\t \n}" the tab is at 14, which gives the range 15 to 16. Code without such a
// body gives no range.
juce::Array<juce::Range<int>> blankAfterTab(const juce::String& code)
{
    const int c = code.indexOf("\t \n");

    if (c < 0)
        return {};

    return { juce::Range<int>(c + 1, c + 2) };
}

juce::String backticked(const juce::String& s)
{
    return "`" + s + "`";
}
} // namespace

const juce::StringArray& getScriptKeywords()
{
    static const juce::StringArray keywords { "var", "if", "else", "do", "null", "while", "for", "break", "continue", "undefined",
                                              "function", "return", "true", "false", "new", "typeof", "switch", "case", "default",
                                              "reg", "in", "inline", "const", "global", "local", "include", "readLock",
                                              "writeLock", "extern", "namespace", "isDefined" };
    return keywords;
}

// Decides whether createMethodCallCode() uses its template tables. A name part is enough for the
// first group, so "setOnBeatChange" counts through "setOn", but the four array methods must match
// as a whole.
bool isCallbackMethod(const juce::ValueTree& method)
{
    const auto name = method["name"].toString();

    for (auto* part : { "Callback", "setPaintRoutine", "setErrorFunction", "setOn" })
        if (name.contains(part))
            return true;

    return name == "find" || name == "filter" || name == "map" || name == "some";
}

// Replaces callback arguments by empty functions with fitting parameter names. For an object p and
// the method setPaintRoutine with "(var paintFunction)", the result is
// "p.setPaintRoutine(function(g)\n{\n\t \n});". The argument text must bring its own parentheses,
// as none are added. The object name must not be empty, since a juce::Identifier cannot be.
juce::String createMethodCallCode(const juce::Identifier& objectName, const juce::ValueTree& method)
{
    struct Template
    {
        const char* name;
        const char* parameters;
    };

    // Keyed by argument name. The replacement also needs "var " in front of the name, so an
    // argument declared with another type stays as it is.
    static const Template argumentTemplates[] = {
        { "timerCallback", "" },
        { "paintFunction", "g" },
        { "mouseCallbackFunction", "event" },
        { "loadingCallback", "isPreloading" },
        { "loadCallback", "obj" },
        { "saveCallback", "" },
        { "loadingFunction", "" },
        { "displayFunction", "displayValue" },
        { "contentFunction", "changedIndex" },
        { "testFunction", "currentValue, index, arr" },
        { "errorCallback", "state, message" },
        { "playbackCallback", "timestamp, playState" },
        { "updateCallback", "index, value" },
        { "presetPreCallback", "presetData" },
        { "presetPostCallback", "presetFile" },
        { "newProcessFunction", "fftData, startIndex" },
        { "backgroundTaskFunction", "thread" },
        { "newFinishCallback", "isFinished, wasCancelled" },
    };

    // Keyed by method name, for setters whose callback argument is just called f and so says
    // nothing about its parameters.
    static const Template methodTemplates[] = {
        { "setOnBeatChange", "beatIndex, isNewBar" },
        { "setOnSignatureChange", "nom, denom" },
        { "setOnTempoChange", "newTempo" },
        { "setOnTransportChange", "isPlaying" },
    };

    auto code = objectName.toString() + "." + method["name"].toString();
    auto args = method["arguments"].toString();

    // Other methods keep their argument list, except for a plain "var callback", and end without a
    // semicolon.
    if (! isCallbackMethod(method))
        return code + args.replace("var callback", "function()\n{\t \n}");

    for (const auto& t : argumentTemplates)
        if (args.contains(t.name))
            args = args.replace("var " + juce::String(t.name), "function(" + juce::String(t.parameters) + ")" + functionTemplateBody);

    for (const auto& t : methodTemplates)
        if (code.contains(t.name))
            args = args.replace("var f", "function(" + juce::String(t.parameters) + ")" + functionTemplateBody);

    return code + args + ";";
}

//==============================================================================
IncludeFileToken::IncludeFileToken(const juce::File& scriptFolder, const juce::File& scriptFile)
    : Token({})
{
    // Script paths use forward slashes on every platform. A file "ui/Knob.js" below the script
    // folder becomes include("ui/Knob.js");
    auto path = scriptFile.getRelativePathFrom(scriptFolder).replaceCharacter('\\', '/');

    if (! path.startsWithChar('"'))
        path = "\"" + path;

    if (! path.endsWithChar('"'))
        path << "\"";

    tokenContent = "include(" + path + ");";
    markdownDescription = backticked(scriptFile.getFullPathName());
    priority = 100;
    colour = juce::Colour(0xFFFF00FF);
}

bool TokenWithDot::matches(const juce::String& input, const juce::String& previousToken, int lineNumber) const
{
    // The two texts are joined without adding a dot, so one of them has to carry it.
    if (dotParent.isNotEmpty())
        return matchesInput(previousToken + input, tokenContent);

    // A token without a parent starts an expression, so it is not offered behind a prefix.
    if (previousToken.isNotEmpty())
        return false;

    return Token::matches(input, previousToken, lineNumber);
}

juce::String TokenWithDot::getCodeToInsert(const juce::String& input) const
{
    if (dotParent.isEmpty() || ! input.containsChar('.'))
        return tokenContent;

    // Cuts at the last dot because the parent's name may contain dots itself:
    // "Ns.knob.setValue(x)" leaves "setValue(x)". Text behind the method name must therefore be
    // free of dots, or the cut falls too late.
    return tokenContent.fromLastOccurrenceOf(".", false, false);
}

TemplateToken::TemplateToken(const juce::String& variableName, const juce::ValueTree& method)
    : TokenWithDot(createMethodCallCode(juce::Identifier(variableName), method), variableName)
{
    markdownDescription = method["description"].toString();
    // The name g is the one the paint templates give their graphics parameter.
    priority = variableName == "g" ? 100 : 110;
    colour = juce::Colour(0xFFAAAA66);
}

KeywordToken::KeywordToken(const juce::String& keyword) : Token(keyword)
{
    markdownDescription = "MivoScript keyword";
    priority = 50;
    colour = juce::Colour(0x88EE55CC);
}

bool KeywordToken::matches(const juce::String& input, const juce::String& previousToken, int) const
{
    return previousToken.isEmpty() && matchesInput(input, tokenContent);
}

ObjectConstantToken::ObjectConstantToken(const DebugInformationBase& owner, const juce::Identifier& id, const juce::var& value)
    : TokenWithDot(owner.getNameText() + "." + id.toString(), owner.getNameText())
{
    markdownDescription = "Constant value: " + backticked(value.toString());
    priority = 99;
    colour = juce::Colour(0xFF88EECC);
}

// Takes the argument list over unchanged; unlike ObjectMethodToken, it puts no function bodies in.
ApiToken::ApiToken(const juce::Identifier& classId, const juce::ValueTree& method)
    : TokenWithDot(classId.toString() + "." + method["name"].toString() + method["arguments"].toString(), classId.toString())
{
    markdownDescription = method["description"].toString();
    priority = 100;
    colour = juce::Colour(0xFF66AACC);
    link = "scripting/scripting-api/" + MarkdownLinkRecord::normaliseName(classId.toString()) + "#"
         + MarkdownLinkRecord::normaliseName(method["name"].toString()) + "/";
}

// The owner must not be null, as its name is read while the base is built. The link takes the
// class name from the parent node of the method, because the owner's name is the variable's; the
// method tree must therefore still hang in its class tree.
ObjectMethodToken::ObjectMethodToken(const juce::ValueTree& method, DebugInformationBase::Ptr owner)
    : TokenWithDot(createMethodCallCode(juce::Identifier(owner->getNameText()), method), owner->getNameText()), methodTree(method),
      ownerEntry(owner)
{
    markdownDescription = method["description"].toString();
    priority = 100;
    colour = juce::Colour(0xFFEE88CC);
    link = "scripting/scripting-api/" + MarkdownLinkRecord::normaliseName(method.getParent().getType().toString()) + "#"
         + MarkdownLinkRecord::normaliseName(method["name"].toString()) + "/";
}

juce::Array<juce::Range<int>> ObjectMethodToken::getSelectionRange(const juce::String& input) const
{
    // Searches the text that is really inserted, so the range fits whether or not the object name
    // was cut off. Methods without a function body have no mark and fall back to the base
    // selection.
    auto ranges = blankAfterTab(getCodeToInsert(input));
    return ranges.isEmpty() ? Token::getSelectionRange(input) : ranges;
}

// The entry must not be null, but the parent may be: the token then has no dot parent and matches
// only without a prefix.
DebugInformationToken::DebugInformationToken(DebugInformationBase::Ptr e, const juce::ValueTree& tree, juce::Colour c,
                                             DebugInformationBase::Ptr parent)
    : TokenWithDot(e->getInsertText(), parent != nullptr ? parent->getNameText() : juce::String()), entry(e), apiTree(tree)
{
    if (parent != nullptr)
        tokenContent = DebugInformation::replaceParentPlaceholder(tokenContent, parent->getNameText());

    colour = c;
    priority = 110;

    const auto t = entry->getTypeText();
    // The empty test comes first because no juce::Identifier may be made from an empty text.
    const bool global = t.isNotEmpty() && ScriptValueHelpers::getGlobalApiClassNames().contains(juce::Identifier(t));

    if (t.isNotEmpty())
    {
        const auto name = MarkdownLinkRecord::normaliseName(t);
        // Adds a slash only when the normalised name does not start with one, so exactly one joins
        // the two parts.
        link = "/scripting/scripting-api" + juce::String(name.startsWithChar('/') ? "" : "/") + name;
    }

    if (global)
        markdownDescription = "Global API class " + backticked(t) + "  \n> Press F1 to open the documentation";
    else
    {
        markdownDescription = "**Type:** " + backticked(entry->getDataTypeText()) + "  \n";
        const auto d = entry->getDescription().getText();

        if (d.isNotEmpty())
            markdownDescription << d;
    }
}

LookAndFeelToken::LookAndFeelToken(const juce::Identifier& objectId, const juce::String& functionName)
    : TokenWithDot(objectId.toString() + ".registerFunction(\"" + functionName + "\", function(g, obj)\n{\n\t \n});", objectId.toString())
{
    markdownDescription = "Override the paint routine for " + backticked(functionName) + ".  \n> Press F1 for additional information.";
    priority = 0;
    colour = juce::Colour(0xFFFFF5EE);
    link = "/glossary/custom_lookandfeel#" + MarkdownLinkRecord::normaliseName(functionName);
}

juce::Array<juce::Range<int>> LookAndFeelToken::getSelectionRange(const juce::String& input) const
{
    // Needs no fallback, as the constructor puts a function body with the mark into every one of
    // these tokens.
    return blankAfterTab(getCodeToInsert(input));
}
} // namespace mivo
