/*
 * Defines two sides of a debugging view: objects that can describe themselves, and
 * reference-counted entries that present them in a tree. An entry reaches its object through the
 * virtual getObject(), and the entry classes differ mainly in what stands behind it: a weak
 * reference, an owned object or nothing but stored values. Objects return their children as
 * entries, which is how the tree goes deeper.
 */
#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

// The tools' popups and double clicks are made by the interface library; the engine only names them.
namespace juce
{
class Component;
class MouseEvent;
} // namespace juce

namespace mivo
{
// Declared ahead because objects return pointers to entries, while the entry class below needs the
// complete object class.
class DebugInformationBase;

/** What an object that scripts can reach says about itself to the development tools. */
class DebugableObjectBase
{
public:
    struct SourceLocation
    {
        juce::String fileName;
        int charNumber = 0;

        /** A character number of 0 means the object has no location. */
        bool isJumpTarget() const noexcept { return charNumber != 0; }
    };

    // Clearing the master reference turns the weak references held by entries to null, so they
    // fall back to their default answers instead of reaching a deleted object.
    virtual ~DebugableObjectBase() { masterReference.clear(); }

    // The one answer a subclass must give. The other names derive from it: getInstanceName()
    // returns it, getNameText() turns that into text and getDataTypeText() repeats the text. An
    // object that only returns "Synth" here shows "Synth" for all of them.
    virtual juce::Identifier getObjectName() const = 0;
    virtual juce::String getValueText() const { return {}; }
    virtual juce::String getNameText() const { return getInstanceName().toString(); }
    virtual juce::String getDataTypeText() const { return getNameText(); }
    virtual juce::AttributedString getDescription() const { return {}; }
    virtual juce::String getCategory() const { return {}; }
    virtual bool isHiddenFromAutocomplete() const { return false; }
    virtual int getTypeNumber() const { return 0; }
    virtual bool isShownInWatchTable() const { return true; }
    virtual bool isOfferedForAutocomplete() const { return true; }
    // Stands for no children; DebugInformationBase::getNumChildren() raises it to 0. A subclass
    // with children overrides this together with getChild().
    virtual int getNumChildren() const { return -1; }
    // The pointer goes straight into a reference-counted Ptr in DebugInformationBase::getChild(),
    // so a child must be allocated with new and not be owned in any other way than by counting.
    virtual DebugInformationBase* getChild(int index) { return nullptr; }
    virtual juce::Identifier getInstanceName() const { return getObjectName(); }
    virtual DebugInformationBase* getChildByName(const juce::Identifier& id) { return nullptr; }
    virtual void collectFunctionNames(juce::Array<juce::Identifier>& names) const {}
    virtual void collectPropertyNames(juce::Array<juce::Identifier>& names) const {}
    virtual juce::var getPropertyValue(int index) const { return {}; }
    virtual void handleDoubleClick(const juce::MouseEvent& e, juce::Component* c) {}
    virtual juce::Component* createPopupComponent(const juce::MouseEvent& e, juce::Component* parent) { return nullptr; }
    virtual SourceLocation getLocation() const { return {}; }

    /** The text of the entry through which a tool last reached the object. */
    juce::String currentExpression;

private:
    // Supplies the masterReference that the destructor clears and that juce::WeakReference needs.
    JUCE_DECLARE_WEAK_REFERENCEABLE(DebugableObjectBase)
};

/** The same interface, for the script engine's own objects. */
class DebugableObject : public DebugableObjectBase
{
};

/** A reference-counted entry of the tools' debug-information tree. */
class DebugInformationBase : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DebugInformationBase>;

    ~DebugInformationBase() override = default;

    virtual void handleDoubleClick(const juce::MouseEvent& e, juce::Component* c);
    virtual juce::Component* createPopupComponent(const juce::MouseEvent& e, juce::Component* parent);
    virtual int getTypeNumber() const;
    virtual int getNumChildren() const;
    virtual Ptr getChild(int index);
    virtual juce::String getNameText() const;
    virtual juce::String getCategory() const;
    virtual DebugableObjectBase::SourceLocation getLocation() const;
    // Not passed on to the object, unlike its neighbours. The object's own getDataTypeText() comes
    // out through getTypeText().
    virtual juce::String getDataTypeText() const { return "unknown"; }
    virtual juce::String getTypeText() const;
    virtual juce::String getValueText() const;
    virtual bool isShownInWatchTable() const;
    virtual bool isOfferedForAutocomplete() const;
    virtual juce::String getInsertText() const { return {}; }
    virtual juce::AttributedString getDescription() const;
    // The two overloads belong together: const queries such as getNameText() use this one, while
    // double clicks, popups and getChild() use the other. A subclass that overrides just one would
    // answer some calls from its object and others from the fallbacks.
    virtual const DebugableObjectBase* getObject() const { return nullptr; }
    virtual DebugableObjectBase* getObject() { return nullptr; }

    /** "%PARENT%" replaced by the parent's name; a text without the placeholder stays. */
    static juce::String completeInsertText(const juce::String& insertText, const juce::String& parentName);
};

/** An entry over one object, held weakly. */
class ObjectDebugInformation : public DebugInformationBase
{
public:
    // Takes no ownership: the object must be kept alive elsewhere, and once it is deleted
    // getObject() returns null. The default of -1 leaves the type number to the object.
    explicit ObjectDebugInformation(DebugableObjectBase* object, int typeOverride = -1)
        : typeOverride(typeOverride), obj(object) {}

    int getTypeNumber() const override;
    juce::String getInsertText() const override;
    const DebugableObjectBase* getObject() const override { return obj.get(); }
    DebugableObjectBase* getObject() override { return obj.get(); }

protected:
    const int typeOverride;
    juce::WeakReference<DebugableObjectBase> obj;
};

// Replaces the displayed name only. The insert text is still the object's instance name, and the
// custom name remains after the object is gone.
class ObjectDebugInformationWithCustomName : public ObjectDebugInformation
{
public:
    ObjectDebugInformationWithCustomName(DebugableObjectBase* object, int typeOverride, const juce::String& name)
        : ObjectDebugInformation(object, typeOverride), customName(name) {}

    juce::String getNameText() const override { return customName; }

private:
    juce::String customName;
};

struct ManualDebugObject
{
    /** An entry that owns its object. */
    class Holder : public ObjectDebugInformation
    {
    public:
        // The base gets a weak reference and the unique_ptr takes ownership of the same pointer,
        // so the object must come from new and have no other owner.
        explicit Holder(DebugableObjectBase* ownedObject)
            : ObjectDebugInformation(ownedObject, -1), owned(ownedObject) {}

        ~Holder() override
        {
            // Deleting the object already clears the weak reference through its destructor; the
            // next line then lets go of the reference itself.
            owned.reset();
            obj = nullptr;
        }

        const DebugableObjectBase* getObject() const override { return owned.get(); }
        DebugableObjectBase* getObject() override { return owned.get(); }

    private:
        std::unique_ptr<DebugableObjectBase> owned;
    };
};

/** An entry with fixed answers and no object. */
class SettableDebugInfo : public DebugInformationBase
{
public:
    // getObject() is not overridden and stays null, so whatever has no override here gives the
    // base fallbacks: no children, no location and no popup.
    int getTypeNumber() const override { return typeNumber; }
    juce::String getNameText() const override { return name; }
    juce::String getTypeText() const override { return typeText; }
    juce::String getDataTypeText() const override { return dataTypeText; }
    juce::String getValueText() const override { return value; }
    juce::String getCategory() const override { return category; }
    juce::String getInsertText() const override { return insertText; }
    juce::AttributedString getDescription() const override { return description; }
    bool isShownInWatchTable() const override { return shownInWatchTable; }
    bool isOfferedForAutocomplete() const override { return offeredForAutocomplete; }

    int typeNumber = 0;
    juce::String name, typeText, dataTypeText, value, insertText, category;
    juce::AttributedString description;
    // Both flags start as true, the same answer the base gives for an entry without an object.
    bool shownInWatchTable = true;
    bool offeredForAutocomplete = true;
};

/** Presents a script object literal as a debuggable object. */
class DynamicDebugableObjectWrapper : public DebugableObjectBase
{
public:
    // A null object is accepted: the names still work, while the collectors add nothing and
    // getPropertyValue() returns a void var.
    DynamicDebugableObjectWrapper(juce::DynamicObject::Ptr o, const juce::Identifier& objectName, const juce::Identifier& instanceName)
        : object(o), objectName(objectName), instanceName(instanceName) {}

    juce::Identifier getObjectName() const override { return objectName; }
    juce::Identifier getInstanceName() const override { return instanceName; }
    // Shows the instance name as the value, not the contents of the literal.
    juce::String getValueText() const override { return instanceName.toString(); }
    void collectFunctionNames(juce::Array<juce::Identifier>& names) const override;
    void collectPropertyNames(juce::Array<juce::Identifier>& names) const override;
    juce::var getPropertyValue(int index) const override;

private:
    // A counted reference, so the literal lives at least as long as this wrapper.
    juce::DynamicObject::Ptr object;
    juce::Identifier objectName, instanceName;
};
} // namespace mivo
