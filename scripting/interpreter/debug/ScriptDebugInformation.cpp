#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "scripting/interpreter/debug/CycleCheck.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"

#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
namespace
{
/** The arrays and objects a recursive walk is inside of, so that a value that contains
    itself ends the walk instead of the stack. */
using Ancestors = juce::Array<const void*>;

juce::String previewOf(const juce::var& value, Ancestors& ancestors);

juce::String elementText(const juce::var& v, Ancestors& ancestors)
{
    if (v.isArray())
        return previewOf(v, ancestors);

    if (auto* d = dynamic_cast<DebugableObject*>(v.getObject()))
        return d->getNameText();

    return ScriptValueHelpers::toText(v);
}

juce::String previewOf(const juce::var& value, Ancestors& ancestors)
{
    auto* array = value.getArray();

    if (array == nullptr)
        return elementText(value, ancestors);

    if (ancestors.contains(array))
        return "(...)";

    ancestors.add(array);

    const int n = array->size();
    const int k = juce::jmin(n, 4);
    juce::String s = "[";

    for (int i = 0; i < k - 1; ++i)
        s << elementText(array->getReference(i), ancestors) << ", ";

    if (k > 0)
        s << elementText(array->getReference(k - 1), ancestors);

    s << (k == n ? "]" : ", (...)]");
    ancestors.removeLast();
    return s;
}

juce::var viewerCopy(const juce::var& value, Ancestors& ancestors)
{
    if (auto* b = VariantBufferHelpers::getBuffer(value))
        return b->toDebugString();

    if (auto* id = identityOf(value); id != nullptr && ancestors.contains(id))
        return "(...)";

    if (auto* d = dynamic_cast<DebugableObjectBase*>(value.getObject()))
        return d->getNameText() + ": " + d->getValueText();

    if (auto* o = value.getDynamicObject())
    {
        ancestors.add(o);
        auto* copy = new juce::DynamicObject();

        for (const auto& p : o->getProperties())
            copy->setProperty(p.name, viewerCopy(p.value, ancestors));

        ancestors.removeLast();
        return juce::var(copy);
    }

    if (auto* a = value.getArray())
    {
        ancestors.add(a);
        juce::Array<juce::var> copy;

        for (const auto& v : *a)
            copy.add(viewerCopy(v, ancestors));

        ancestors.removeLast();
        return juce::var(copy);
    }

    return value;
}

juce::String namespacedName(const juce::Identifier& namespaceId, const juce::String& name)
{
    if (namespaceId.isNull())
        return name;

    return namespaceId.toString() + "." + name;
}
} // namespace

//==============================================================================
void DebugInformation::handleDoubleClick(const juce::MouseEvent&, juce::Component* component)
{
    auto* o = getObject();

    if (auto& insidePanel = getProcessorPanelCheck(); insidePanel && insidePanel(component))
        return;

    if (auto* selectable = dynamic_cast<EditorSelectableObject*>(o))
        selectable->selectAsOnlyComponent();
}

juce::Component* DebugInformation::createPopupComponent(const juce::MouseEvent& e, juce::Component* parent)
{
    if (auto* o = getObject())
    {
        o->currentExpression = getInsertText();

        if (auto* popup = o->createPopupComponent(e, parent))
            return popup;
    }

    const auto value = getValueCopy();

    if (! VariantBufferHelpers::isBuffer(value) && (value.isObject() || value.isArray()))
        return createViewerPopup(value, getNameText());

    return nullptr;
}

DebugInformation::ViewerFactory& DebugInformation::getViewerFactory()
{
    static ViewerFactory factory;
    return factory;
}

DebugInformation::PanelCheck& DebugInformation::getProcessorPanelCheck()
{
    static PanelCheck check;
    return check;
}

juce::Component* DebugInformation::createViewerPopup(const juce::var& value, const juce::String& name)
{
    auto& factory = getViewerFactory();

    if (! factory)
        return nullptr;

    const auto copy = createViewerCopy(value);
    return factory(copy, (copy.isArray() ? "Show Array: " : "Show Object: ") + name, viewerSize, viewerSize);
}

juce::String DebugInformation::getTextForTypeCode(int typeCode)
{
    switch (typeCode)
    {
        case RegisterVariable: return "Register";
        case Variables: return "Variables";
        case Constant: return "Constant";
        case InlineFunction: return "InlineFunction";
        case Globals: return "Globals";
        case Callback: return "Callback";
        case ExternalFunction: return "ExternalFunction";
        case Namespace: return "Namespace";
        default: return {};
    }
}

juce::String DebugInformation::getVarTypeName(const juce::var& value)
{
    if (value.isUndefined())
        return "undefined";

    if (value.isArray())
        return "Array";

    if (value.isBool())
        return "bool";

    if (value.isInt() || value.isInt64())
        return "int";

    if (VariantBufferHelpers::isBuffer(value))
        return "Buffer";

    if (value.isObject())
    {
        if (auto* d = dynamic_cast<DebugableObjectBase*>(value.getObject()))
            return d->getDataTypeText();

        return "Object";
    }

    if (value.isDouble())
        return "double";

    if (value.isString())
        return "String";

    if (value.isMethod())
        return "function";

    return "undefined";
}

juce::String DebugInformation::getVarValueText(const juce::var& value)
{
    if (auto* d = dynamic_cast<DebugableObjectBase*>(value.getObject()))
        return d->getValueText();

    if (value.isArray())
        return getArrayPreviewText(value);

    if (auto* b = VariantBufferHelpers::getBuffer(value))
        return b->toDebugString();

    return ScriptValueHelpers::toText(value);
}

juce::String DebugInformation::getArrayPreviewText(const juce::var& array)
{
    Ancestors ancestors;
    return previewOf(array, ancestors);
}

juce::String DebugInformation::getArrayPreviewText(const juce::Array<juce::var>& array)
{
    return getArrayPreviewText(juce::var(array));
}

juce::var DebugInformation::createViewerCopy(const juce::var& value)
{
    Ancestors ancestors;
    return viewerCopy(value, ancestors);
}

juce::String DebugInformation::replaceParentPlaceholder(const juce::String& text, const juce::String& parentText)
{
    static const juce::String placeholder("%PARENT%");

    if (! text.contains(placeholder))
        return text;

    return parentText + text.fromLastOccurrenceOf(placeholder, false, false);
}

DebugInformationBase::Ptr DebugInformation::findEntryForObject(Ptr entry, const DebugableObjectBase* object)
{
    if (entry == nullptr)
        return nullptr;

    if (entry->getObject() == object)
        return entry;

    for (int i = 0; i < entry->getNumChildren(); ++i)
        if (auto child = entry->getChild(i))
            if (auto hit = findEntryForObject(child, object))
                return hit;

    return nullptr;
}

//==============================================================================
DebugableObjectInformation::DebugableObjectInformation(DebugableObjectBase* object, const juce::Identifier& entryId, int typeCode,
                                                       const juce::Identifier& nsId, const juce::String& descriptionText)
    : DebugInformation(typeCode), id(entryId), namespaceId(nsId), description(createEntryDescription(descriptionText)), obj(object)
{
}

int DebugableObjectInformation::getNumChildren() const
{
    if (auto* o = obj.get())
        return juce::jmax(0, o->getNumChildren());

    return 0;
}

DebugInformationBase::Ptr DebugableObjectInformation::getChild(int index)
{
    if (auto* o = obj.get())
        return Ptr(o->getChild(index));

    return nullptr;
}

juce::String DebugableObjectInformation::getNameText() const
{
    if (auto* o = obj.get())
        return namespacedName(namespaceId, o->getNameText());

    return {};
}

juce::String DebugableObjectInformation::getTypeText() const
{
    if (auto* o = obj.get())
        return o->getDataTypeText();

    return {};
}

juce::String DebugableObjectInformation::getValueText() const
{
    if (auto* o = obj.get())
        return o->getValueText();

    return {};
}

bool DebugableObjectInformation::isShownInWatchTable() const
{
    if (auto* o = obj.get())
        return o->isShownInWatchTable();

    return false;
}

//==============================================================================
DynamicObjectDebugInformation::DynamicObjectDebugInformation(juce::DynamicObject::Ptr o, const juce::Identifier& propertyId, int typeCode)
    : DebugInformation(typeCode), id(propertyId), object(std::move(o))
{
}

juce::var DynamicObjectDebugInformation::getValueCopy() const
{
    if (object != nullptr)
        return object->getProperty(id);

    return {};
}

juce::String DynamicObjectDebugInformation::getTypeText() const
{
    if (object == nullptr)
        return "dangling";

    return getVarTypeName(object->getProperty(id));
}

juce::String DynamicObjectDebugInformation::getValueText() const
{
    if (object == nullptr)
        return {};

    return getVarValueText(object->getProperty(id));
}

bool DynamicObjectDebugInformation::isShownInWatchTable() const
{
    static const juce::Array<juce::Identifier> hidden { "Array", "String", "Buffer", "Libraries" };
    return ! hidden.contains(id);
}

DebugableObjectBase* DynamicObjectDebugInformation::getObject()
{
    if (object == nullptr)
        return nullptr;

    if (auto* d = object->getProperty(id).getDynamicObject())
    {
        wrapper = std::make_unique<DynamicDebugableObjectWrapper>(d, id, id);
        return wrapper.get();
    }

    return nullptr;
}

//==============================================================================
LambdaValueInformation::LambdaValueInformation(ValueFunction f, const juce::Identifier& entryId, const juce::Identifier& nsId,
                                               int typeCode, DebugableObjectBase::SourceLocation l, const juce::String& descriptionText)
    : DebugInformation(typeCode), id(entryId), namespaceId(nsId), location(std::move(l)), description(createEntryDescription(descriptionText)),
      valueFunction(std::move(f))
{
    jassert(valueFunction);
    cachedValue = valueFunction();

    if (auto* d = dynamic_cast<DebugableObjectBase*>(cachedValue.getObject()))
    {
        auto objectLocation = d->getLocation();

        if (objectLocation.charNumber != 0)
            location = objectLocation;
    }
}

LambdaValueInformation::~LambdaValueInformation()
{
    masterReference.clear();
}

void LambdaValueInformation::refreshIfUndefined() const
{
    if (cachedValue.isUndefined())
        cachedValue = valueFunction();
}

juce::String LambdaValueInformation::getNameText() const
{
    return namespacedName(namespaceId, id.toString());
}

juce::String LambdaValueInformation::getTypeText() const
{
    refreshIfUndefined();
    return getVarTypeName(cachedValue);
}

juce::String LambdaValueInformation::getValueText() const
{
    cachedValue = valueFunction();
    return getVarValueText(cachedValue);
}

juce::var LambdaValueInformation::getValueCopy() const
{
    refreshIfUndefined();
    return cachedValue;
}

bool LambdaValueInformation::isOfferedForAutocomplete() const
{
    refreshIfUndefined();
    return cachedValue.isObject();
}

DebugableObjectBase* LambdaValueInformation::getObject()
{
    refreshIfUndefined();
    return dynamic_cast<DebugableObjectBase*>(cachedValue.getObject());
}

int LambdaValueInformation::getNumChildren() const
{
    refreshIfUndefined();

    if (auto* d = dynamic_cast<DebugableObjectBase*>(cachedValue.getObject()))
        if (d->getNumChildren() != -1)
            return d->getNumChildren();

    if (auto* b = VariantBufferHelpers::getBuffer(cachedValue))
        return b->getSize() <= 512 ? b->getSize() : 0;

    if (auto* o = cachedValue.getDynamicObject())
        return o->getProperties().size();

    if (auto* a = cachedValue.getArray())
        return juce::jmin(a->size(), 128);

    return 0;
}

DebugInformationBase::Ptr LambdaValueInformation::getChild(int index)
{
    refreshIfUndefined();

    if (auto* d = dynamic_cast<DebugableObjectBase*>(cachedValue.getObject()))
    {
        const int n = d->getNumChildren();

        if (n != -1 && index < n)
            return Ptr(d->getChild(index));
    }

    juce::WeakReference<LambdaValueInformation> parent(this);

    auto parentValue = [parent]() -> juce::var
    {
        if (auto* p = parent.get())
        {
            p->refreshIfUndefined();
            return p->cachedValue;
        }

        return {};
    };

    auto makeChild = [this](ValueFunction f, const juce::String& name) -> Ptr
    {
        return new LambdaValueInformation(std::move(f), juce::Identifier(name), namespaceId, getTypeNumber(), location);
    };

    if (VariantBufferHelpers::isBuffer(cachedValue))
    {
        return makeChild(
            [parentValue, index]() -> juce::var
            {
                auto v = parentValue();

                if (auto* b = VariantBufferHelpers::getBuffer(v); b != nullptr && juce::isPositiveAndBelow(index, b->getSize()))
                    return (double) b->getSampleChecked(index);

                return 0.0;
            },
            "%PARENT%[" + juce::String(index) + "]");
    }

    if (auto* o = cachedValue.getDynamicObject())
    {
        if (! juce::isPositiveAndBelow(index, o->getProperties().size()))
            return new DebugInformationBase();

        const auto key = o->getProperties().getName(index);

        return makeChild(
            [parentValue, key]() -> juce::var
            {
                auto v = parentValue();

                if (auto* po = v.getDynamicObject())
                    if (auto* p = po->getProperties().getVarPointer(key))
                        return *p;

                return {};
            },
            id.toString() + "." + key.toString());
    }

    if (cachedValue.isArray())
    {
        return makeChild(
            [parentValue, index]() -> juce::var
            {
                auto v = parentValue();

                if (auto* a = v.getArray(); a != nullptr && juce::isPositiveAndBelow(index, a->size()))
                    return a->getReference(index);

                return {};
            },
            id.toString() + "[" + juce::String(index) + "]");
    }

    return new DebugInformationBase();
}

//==============================================================================
juce::AttributedString createFunctionDescription(const juce::String& description, const juce::Array<juce::Identifier>& parameterNames)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::centredLeft);

    const auto bold = BuiltInTypefaces::sansBold.withHeight(14.0f);
    const auto black = juce::Colour(0xFF000000);

    s.append("Description: ", bold, black);
    s.append(description, BuiltInTypefaces::sansRegular.withHeight(13.0f), juce::Colour(0xFF333333));
    s.append("\nParameters: ", bold, black);

    for (int i = 0; i < parameterNames.size(); ++i)
    {
        s.append(parameterNames[i].toString(), PlatformFonts::getCodeFont(14.0f), juce::Colour(0xFF00008B));

        if (i != parameterNames.size() - 1)
            s.append(", ", bold, black);
    }

    return s;
}

juce::Colour colourFromScriptValue(const juce::var& value)
{
    if (value.isInt() || value.isInt64())
        return juce::Colour((juce::uint32) (juce::int64) value);

    if (value.isString())
    {
        auto text = value.toString().trim();

        if (text.startsWithIgnoreCase("0x"))
            text = text.substring(2);

        return juce::Colour((juce::uint32) text.getHexValue32());
    }

    return juce::Colour(0x00000000u);
}

juce::AttributedString createEntryDescription(const juce::String& text)
{
    juce::AttributedString s;

    if (text.isNotEmpty())
        s.append(text, BuiltInTypefaces::sansRegular.withHeight(13.0f), juce::Colour(0xFFFFFFFF));

    return s;
}
} // namespace mivo
