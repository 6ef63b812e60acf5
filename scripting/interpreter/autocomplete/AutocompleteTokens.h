#pragma once

#include "scripting/interpreter/autocomplete/TokenCollection.h"
#include "markdown/parser/MarkdownLinkRecord.h"
#include "toolkit/debug/DebugInformation.h"

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{

/** "include("path");" for a script file below the scripts folder. */
struct IncludeFileToken : public mcl::TokenCollection::Token
{
    IncludeFileToken(const juce::File& scriptFolder, const juce::File& scriptFile);
};

/** A suggestion that continues a dotted name ("Engine." + "get"). */
struct TokenWithDot : public mcl::TokenCollection::Token
{
    TokenWithDot(const juce::String& content, const juce::String& parent) : Token(content), dotParent(parent) {}

    bool matches(const juce::String& input, const juce::String& previousToken, int lineNumber) const override;
    juce::String getCodeToInsert(const juce::String& input) const override;

    juce::String dotParent;
};

/** A method called on a conventional variable name, such as the graphics object "g" of paint routines. */
struct TemplateToken : public TokenWithDot
{
    TemplateToken(const juce::String& variableName, const juce::ValueTree& method);
};

struct KeywordToken : public mcl::TokenCollection::Token
{
    explicit KeywordToken(const juce::String& keyword);
    bool matches(const juce::String& input, const juce::String& previousToken, int lineNumber) const override;
};

/** A constant of a script object: "owner.id" with its value in the description. */
struct ObjectConstantToken : public TokenWithDot
{
    ObjectConstantToken(const mivo::DebugInformationBase& owner, const juce::Identifier& id, const juce::var& value);
};

/** A method of an API class from the documentation tree ("name", "arguments", "description"). */
struct ApiToken : public TokenWithDot
{
    ApiToken(const juce::Identifier& classId, const juce::ValueTree& method);
    juce::String getLink() const override { return link; }
    juce::String link;
};

/** A method of a script object, with a function template for callback arguments. */
struct ObjectMethodToken : public TokenWithDot
{
    ObjectMethodToken(const juce::ValueTree& method, mivo::DebugInformationBase::Ptr owner);
    juce::Array<juce::Range<int>> getSelectionRange(const juce::String& input) const override;
    juce::String getLink() const override { return link; }

    juce::String link;
    juce::ValueTree methodTree;
    mivo::DebugInformationBase::Ptr ownerEntry;
};

/** An entry of the debug list (or a child of one) offered by its insert text. */
struct DebugInformationToken : public TokenWithDot
{
    DebugInformationToken(mivo::DebugInformationBase::Ptr entry, const juce::ValueTree& apiTree, juce::Colour colour,
                          mivo::DebugInformationBase::Ptr parent = nullptr);
    juce::String getLink() const override { return link; }

    juce::String link;
    mivo::DebugInformationBase::Ptr entry;
    juce::ValueTree apiTree;
};

/** "obj.registerFunction("name", function(g, obj) ...)" for a look-and-feel hook. */
struct LookAndFeelToken : public TokenWithDot
{
    LookAndFeelToken(const juce::Identifier& objectId, const juce::String& functionName);
    juce::Array<juce::Range<int>> getSelectionRange(const juce::String& input) const override;
    juce::String getLink() const override { return link; }
    juce::String link;
};

/** The code inserted for a method call: callback arguments become function templates. */
juce::String createMethodCallCode(const juce::Identifier& objectName, const juce::ValueTree& method);
bool isCallbackMethod(const juce::ValueTree& method);

/** The 31 keywords of the language, in the order the editor lists them. */
const juce::StringArray& getScriptKeywords();
} // namespace mivo
