#pragma once

#include "toolkit/debug/DebugInformation.h"

#include <functional>

namespace mivo
{
/** Marks a panel bound to one processor: a double click on a debug entry shown inside one
    selects nothing. The floating tiles' processor panels derive from it. */
class ProcessorConnectedPanel
{
public:
    virtual ~ProcessorConnectedPanel() = default;
};

/** A script object that the interface editor can select (the script components). */
class EditorSelectableObject
{
public:
    virtual ~EditorSelectableObject() = default;

    /** Empties the editor's component selection, then selects this component. */
    virtual void selectAsOnlyComponent() = 0;
};

/** An entry with a type code of the script engine (0 register ... 8 namespace) and an
    optional value the entry stands for.
*/
class DebugInformation : public DebugInformationBase
{
public:
    enum Type
    {
        RegisterVariable = 0,
        Variables,
        Constant,
        InlineFunction,
        Globals,
        Callback,
        ApiClass,
        ExternalFunction,
        Namespace,
        numTypes
    };

    explicit DebugInformation(int typeCode) : type(typeCode) {}

    /** The value the entry shows; void by default. */
    virtual juce::var getValueCopy() const { return {}; }

    int getTypeNumber() const override { return type; }
    juce::String getDataTypeText() const override { return getVarTypeName(getValueCopy()); }
    juce::String getTypeText() const override { return getTextForTypeCode(type); }
    juce::String getInsertText() const override { return getNameText(); }
    juce::AttributedString getDescription() const override { return {}; }

    /** Selects a script component in the interface editor, unless the click came from inside
        a processor panel. */
    void handleDoubleClick(const juce::MouseEvent& e, juce::Component* component) override;

    /** The object's popup; without one, a viewer of a plain object or array value. */
    juce::Component* createPopupComponent(const juce::MouseEvent& e, juce::Component* parent) override;

    /** Makes the component that shows a value as JSON text (the ui layer's JSON editor), named
        by the title and of the size given. */
    using ViewerFactory = std::function<juce::Component*(const juce::var& value, const juce::String& title, int width, int height)>;

    /** The viewer factory the ui layer installs; empty until then, and no viewer opens. */
    static ViewerFactory& getViewerFactory();

    static constexpr int viewerSize = 500;

    /** A viewerSize square viewer of the viewer copy, named "Show Array: " or "Show Object: " and
        the name; null without a factory. */
    static juce::Component* createViewerPopup(const juce::var& value, const juce::String& name);

    /** Tells whether a view lies inside a processor panel (the ui layer installs it, as views
        and their parents are its own); empty until then, and no view does. */
    using PanelCheck = std::function<bool(juce::Component* view)>;
    static PanelCheck& getProcessorPanelCheck();

    /** "Register", "Variables", ... for the codes 0 to 8; empty for 6 and anything else. */
    static juce::String getTextForTypeCode(int typeCode);

    static juce::String getVarTypeName(const juce::var& value);

    /** The one-line value text of the watch table. */
    static juce::String getVarValueText(const juce::var& value);

    /** "[1, 2, 3, 4, (...)]": at most four elements; an array that contains itself shows "(...)". */
    static juce::String getArrayPreviewText(const juce::var& array);
    static juce::String getArrayPreviewText(const juce::Array<juce::var>& array);

    /** A copy that a JSON viewer can show: buffers and debuggable objects become texts; a value
        that contains itself is cut off with "(...)". */
    static juce::var createViewerCopy(const juce::var& value);

    /** The parent's text followed by what stands after the last "%PARENT%"; a text without the
        placeholder stays as it is. */
    static juce::String replaceParentPlaceholder(const juce::String& text, const juce::String& parentText);

    /** The first entry, depth first, whose object is object; null when none is. */
    static Ptr findEntryForObject(Ptr entry, const DebugableObjectBase* object);

protected:
    const int type;
};

/** An entry over a debuggable object that the list names by id, optionally inside a namespace. */
class DebugableObjectInformation : public DebugInformation
{
public:
    DebugableObjectInformation(DebugableObjectBase* object, const juce::Identifier& id, int type,
                               const juce::Identifier& namespaceId = {}, const juce::String& descriptionText = {});

    int getNumChildren() const override;
    Ptr getChild(int index) override;
    juce::String getNameText() const override;
    juce::String getTypeText() const override;
    juce::String getValueText() const override;
    bool isShownInWatchTable() const override;
    juce::AttributedString getDescription() const override { return description; }
    const DebugableObjectBase* getObject() const override { return obj.get(); }
    DebugableObjectBase* getObject() override { return obj.get(); }

    const juce::Identifier id;
    const juce::Identifier namespaceId;

private:
    juce::AttributedString description;
    juce::WeakReference<DebugableObjectBase> obj;
};

/** An entry over one property of a dynamic object; reads the property anew on every call. */
class DynamicObjectDebugInformation : public DebugInformation
{
public:
    DynamicObjectDebugInformation(juce::DynamicObject::Ptr object, const juce::Identifier& id, int type);

    juce::var getValueCopy() const override;
    juce::String getNameText() const override { return id.toString(); }
    juce::String getTypeText() const override;
    juce::String getValueText() const override;
    bool isShownInWatchTable() const override;
    juce::AttributedString getDescription() const override { return {}; }
    DebugableObjectBase* getObject() override;
    const DebugableObjectBase* getObject() const override { return nullptr; }

    const juce::Identifier id;

private:
    juce::DynamicObject::Ptr object;
    std::unique_ptr<DynamicDebugableObjectWrapper> wrapper;
};

/** An entry whose value a stored function computes: registers, constants, elements of
    arrays, objects and buffers. Children are made on demand and refer to it weakly.
*/
class LambdaValueInformation : public DebugInformation
{
public:
    using ValueFunction = std::function<juce::var()>;

    LambdaValueInformation(ValueFunction valueFunction, const juce::Identifier& id, const juce::Identifier& namespaceId,
                           int type, DebugableObjectBase::SourceLocation location, const juce::String& descriptionText = {});
    ~LambdaValueInformation() override;

    juce::String getNameText() const override;
    juce::String getTypeText() const override;
    juce::String getValueText() const override;
    juce::var getValueCopy() const override;
    bool isOfferedForAutocomplete() const override;
    DebugableObjectBase* getObject() override;
    const DebugableObjectBase* getObject() const override { return nullptr; }
    DebugableObjectBase::SourceLocation getLocation() const override { return location; }
    juce::AttributedString getDescription() const override { return description; }
    int getNumChildren() const override;
    Ptr getChild(int index) override;

    const juce::Identifier id;
    const juce::Identifier namespaceId;

private:
    void refreshIfUndefined() const;

    mutable juce::var cachedValue;
    DebugableObjectBase::SourceLocation location;
    juce::AttributedString description;
    ValueFunction valueFunction;

    JUCE_DECLARE_WEAK_REFERENCEABLE(LambdaValueInformation)
};

/** "Description: " text and "Parameters: " names, as the watch table's info box shows them. */
juce::AttributedString createFunctionDescription(const juce::String& description, const juce::Array<juce::Identifier>& parameterNames);

/** The colour a script value denotes: integers are ARGB, texts hexadecimal with or without
    "0x"; anything else is transparent black. */
juce::Colour colourFromScriptValue(const juce::var& value);

/** A white description text in the regular interface face at height 13; empty for an empty text. */
juce::AttributedString createEntryDescription(const juce::String& text);
} // namespace mivo
