/*
 * Checks how debugger entries answer for the object they describe. Two fixture objects, one with
 * only a name and one overriding most answers, are wrapped in entries that are read while the
 * object lives; those of the second are read again after it is deleted. The later tests cover a
 * holder that owns its object, an entry whose answers are plain fields, and a wrapper that lists
 * the members of a dynamic object.
 */
#include "toolkit/debug/DebugInformation.h"

#include <gtest/gtest.h>

namespace mivo
{
namespace
{
// Overrides nothing but the name, so the other answers read from it are the base class's defaults.
struct NamedOnly : public DebugableObjectBase
{
    juce::Identifier getObjectName() const override { return "Thing"; }
};

// Its answers differ from those defaults, so a passed-on answer can't be mistaken for a fallback:
// type number 3 against 0, two children against none, hidden against shown in the watch table.
struct Typed : public DebugableObjectBase
{
    juce::Identifier getObjectName() const override { return "Typed"; }
    juce::Identifier getInstanceName() const override { return "t"; }
    int getTypeNumber() const override { return 3; }
    juce::String getValueText() const override { return "42"; }
    int getNumChildren() const override { return 2; }
    bool isShownInWatchTable() const override { return false; }
    DebugInformationBase* getChild(int index) override
    {
        auto* s = new SettableDebugInfo();
        // %PARENT% stays in the text until completeInsertText puts the parent's name there: child
        // 1 holds "%PARENT%.c1", which completed with "t" reads "t.c1".
        s->insertText = "%PARENT%.c" + juce::String(index);
        return s;
    }
};
} // namespace

TEST(DebugInformation, ObjectDefaultsAndEntryAnswers)
{
    NamedOnly o;
    EXPECT_EQ(o.getNameText(), "Thing");
    EXPECT_EQ(o.getDataTypeText(), "Thing");
    EXPECT_EQ(o.getValueText(), juce::String());
    EXPECT_FALSE(o.getLocation().isJumpTarget());

    DebugInformationBase::Ptr e = new ObjectDebugInformation(&o);
    EXPECT_EQ(e->getNumChildren(), 0); // -1 from the object reads as 0
    EXPECT_EQ(e->getTypeNumber(), 0);
    EXPECT_TRUE(e->isShownInWatchTable());
    EXPECT_TRUE(e->isOfferedForAutocomplete());
    EXPECT_EQ(e->getInsertText(), "Thing");
    // The object itself answers "Thing" here, but its entry does not pass that on.
    EXPECT_EQ(e->getDataTypeText(), "unknown");
    EXPECT_EQ(e->getTypeText(), "Thing");
}

TEST(DebugInformation, EntriesOfADeletedObjectAnswerUndefinedAndEmpty)
{
    auto* t = new Typed();
    DebugInformationBase::Ptr plain = new ObjectDebugInformation(t);
    DebugInformationBase::Ptr fixed = new ObjectDebugInformation(t, 5);
    DebugInformationBase::Ptr named = new ObjectDebugInformationWithCustomName(t, -1, "custom");

    EXPECT_EQ(plain->getTypeNumber(), 3);
    EXPECT_EQ(fixed->getTypeNumber(), 5);
    EXPECT_EQ(plain->getValueText(), "42");
    EXPECT_EQ(plain->getNumChildren(), 2);
    EXPECT_FALSE(plain->isShownInWatchTable());
    EXPECT_EQ(named->getNameText(), "custom");
    EXPECT_EQ(plain->getInsertText(), "t");

    auto child = plain->getChild(1);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(DebugInformationBase::completeInsertText(child->getInsertText(), plain->getNameText()), "t.c1");
    EXPECT_EQ(DebugInformationBase::completeInsertText("plain", "p"), "plain");

    // Three entries still refer to the object, and none keeps it alive. From here on they must
    // notice that it is gone and not call it; what an entry stores itself, the 5 and "custom",
    // survives.
    delete t;

    EXPECT_EQ(plain->getObject(), nullptr);
    EXPECT_EQ(plain->getNameText(), "undefined");
    EXPECT_EQ(plain->getTypeText(), "undefined");
    EXPECT_EQ(plain->getValueText(), "empty");
    EXPECT_EQ(plain->getDataTypeText(), "unknown");
    EXPECT_EQ(plain->getNumChildren(), 0);
    EXPECT_EQ(plain->getChild(0), nullptr);
    EXPECT_EQ(plain->getTypeNumber(), 0);
    EXPECT_EQ(plain->getInsertText(), juce::String());
    EXPECT_TRUE(plain->isShownInWatchTable());
    EXPECT_TRUE(plain->isOfferedForAutocomplete());
    EXPECT_EQ(fixed->getTypeNumber(), 5);
    EXPECT_EQ(named->getNameText(), "custom");
}

TEST(DebugInformation, HolderOwnsItsObjectAndSettableInfoKeepsItsAnswers)
{
    juce::WeakReference<DebugableObjectBase> ref;

    {
        auto* o = new Typed();
        ref = o;
        // The only counted pointer to the holder is h, so leaving this block destroys the holder
        // and with it the object. The weak reference sees that without prolonging the object's
        // life.
        DebugInformationBase::Ptr h = new ManualDebugObject::Holder(o);
        EXPECT_EQ(h->getObject(), o);
        EXPECT_EQ(h->getTypeNumber(), 3);
    }

    EXPECT_EQ(ref.get(), nullptr);

    SettableDebugInfo s;
    EXPECT_EQ(s.getTypeNumber(), 0);
    EXPECT_TRUE(s.isShownInWatchTable());
    s.name = "event.x";
    s.typeText = "int";
    s.value = "3";
    s.shownInWatchTable = false;
    EXPECT_EQ(s.getNameText(), "event.x");
    EXPECT_EQ(s.getTypeText(), "int");
    EXPECT_EQ(s.getValueText(), "3");
    EXPECT_FALSE(s.isShownInWatchTable());
    EXPECT_EQ(s.getObject(), nullptr);
}

TEST(DebugInformation, DynamicWrapperListsFunctionsAndProperties)
{
    juce::DynamicObject::Ptr d = new juce::DynamicObject();
    d->setProperty("a", 1);
    // Set between the two properties, so the lists below must sort members by kind and still keep
    // their order.
    d->setMethod("f", [](const juce::var::NativeFunctionArgs&) { return juce::var(); });
    d->setProperty("b", "two");

    auto* w = new DynamicDebugableObjectWrapper(d, "Object", "obj");
    juce::Array<juce::Identifier> functions, properties;
    w->collectFunctionNames(functions);
    w->collectPropertyNames(properties);
    EXPECT_EQ(functions, (juce::Array<juce::Identifier>{ "f" }));
    EXPECT_EQ(properties, (juce::Array<juce::Identifier>{ "a", "b" }));
    EXPECT_EQ((int) w->getPropertyValue(0), 1);
    // Three members exist, so index 3 is past the end whether or not the function is counted.
    EXPECT_TRUE(w->getPropertyValue(3).isVoid());
    EXPECT_EQ(w->getValueText(), "obj");
    delete w;
}
} // namespace mivo
