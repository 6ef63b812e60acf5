#pragma once

#include "scripting/interpreter/debug/ApiProviderBase.h"

namespace mivo::test
{
/** A debug entry with fixed texts and child entries, standing in for a script variable. */
struct FakeDebugEntry : public SettableDebugInfo
{
    using Ptr = juce::ReferenceCountedObjectPtr<FakeDebugEntry>;

    FakeDebugEntry(const juce::String& entryName, const juce::String& valueText, int type = 1,
                   const juce::String& dataType = "double")
    {
        name = entryName;
        value = valueText;
        typeNumber = type;
        dataTypeText = dataType;
        // Inserting the entry puts its plain name into the text.
        insertText = entryName;
    }

    // The array keeps a counted reference, so a child made with new needs no other owner. The
    // returned pointer allows further setup.
    FakeDebugEntry* addChild(FakeDebugEntry* c)
    {
        children.add(c);
        return c;
    }

    int getNumChildren() const override { return children.size(); }
    // An index out of range gives null, as the JUCE array does.
    DebugInformationBase::Ptr getChild(int index) override { return children[index].get(); }
    const DebugableObjectBase* getObject() const override { return object; }
    DebugableObjectBase* getObject() override { return object; }

    juce::ReferenceCountedArray<FakeDebugEntry> children;
    // Not owned: the object has to outlive each use of the entry.
    DebugableObjectBase* object = nullptr;
};

/** A debuggable object with fixed function and constant names. */
struct FakeDebugObject : public DebugableObjectBase
{
    explicit FakeDebugObject(const juce::String& objectName) : id(objectName) {}

    juce::Identifier getObjectName() const override { return id; }
    juce::String getCategory() const override { return category; }

    void collectFunctionNames(juce::Array<juce::Identifier>& names) const override
    {
        for (const auto& f : functions)
            names.add(juce::Identifier(f));
    }

    void collectPropertyNames(juce::Array<juce::Identifier>& names) const override
    {
        for (const auto& c : constants)
            names.add(juce::Identifier(c));
    }

    // The index counts in the order of the constants, so both lists have to be filled in parallel.
    // A missing value comes back as a void var.
    juce::var getPropertyValue(int index) const override { return constantValues[index]; }

    juce::Identifier id;
    juce::String category;
    juce::StringArray functions, constants;
    juce::Array<juce::var> constantValues;
};

/** A provider over a fixed list of entries. */
struct FakeProvider : public ApiProviderBase
{
    int getNumDebugEntries() const override { return entries.size(); }
    DebugInformationBase::Ptr getDebugEntry(int index) const override { return entries[index].get(); }

    // The default helper takes letter and colour in the opposite order.
    void getColourAndLetter(int typeCode, juce::Colour& colour, char& letter) const override
    {
        getDefaultColourAndLetter(typeCode, letter, colour);
    }

    FakeDebugEntry* add(FakeDebugEntry* e)
    {
        entries.add(e);
        return e;
    }

    juce::ReferenceCountedArray<FakeDebugEntry> entries;
};

/** The holder of a script editor or watch table: a fake provider and an API tree. */
struct FakeScriptHolder : public ApiProviderBase::Holder
{
    // Clearing withProvider imitates a holder that has no provider.
    ApiProviderBase* getProviderBase() override { return withProvider ? &provider : nullptr; }
    juce::ValueTree getApiTree() override { return apiTree; }
    int getCodeFontSize() const override { return 14; }

    /** An API class node with one method node per name, as the documentation tree holds them. */
    void addApiClass(const juce::String& className, const juce::StringArray& methods)
    {
        // For "Console" with "print" the result is a Console node with one method child: name
        // "print", arguments "()", description "Returns print.". Adding a class name twice gives
        // two nodes.
        juce::ValueTree c { juce::Identifier(className) };

        for (const auto& m : methods)
        {
            juce::ValueTree method("method");
            method.setProperty("name", m, nullptr);
            method.setProperty("arguments", "()", nullptr);
            method.setProperty("description", "Returns " + m + ".", nullptr);
            c.appendChild(method, nullptr);
        }

        apiTree.appendChild(c, nullptr);
    }

    FakeProvider provider;
    juce::ValueTree apiTree { "Api" };
    bool withProvider = true;
};
} // namespace mivo::test
