// The undo step of one attribute change, and what it does once its module is gone.

#include "scripting/components/UndoableControlEvent.h"

#include "modules/core/Processor.h"
#include "modules/synths/TestSynthFixtures.h"
#include "ui/widgets/MacroControlledObject.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
/** A module with one attribute that counts how often it was set. */
struct OneAttributeModule : public Processor
{
    explicit OneAttributeModule(MainController* mc) : Processor(mc, "Module") {}
    float getAttribute(int) const override { return value; }
    // Ignores the index and counts the write even if the value stays the same, so a test can tell
    // a skipped write from a repeated one.
    void setInternalAttribute(int, float v) override
    {
        value = v;
        ++numWrites;
    }

    float value = 0.0f;
    int numWrites = 0;
};
} // namespace

TEST(UndoableControlEvent, PerformAndUndoSetTheNewAndTheOldValue)
{
    test::RootController mc;
    OneAttributeModule module(&mc);
    juce::UndoManager undo;

    // The undo manager takes ownership of the event and performs it at once, so the module holds
    // 0.7 on return.
    undo.perform(new MacroControlledObject::UndoableControlEvent(&module, 0, 0.0f, 0.7f));
    EXPECT_FLOAT_EQ(module.value, 0.7f);
    EXPECT_TRUE(undo.undo());
    EXPECT_FLOAT_EQ(module.value, 0.0f);
    EXPECT_TRUE(undo.redo());
    EXPECT_FLOAT_EQ(module.value, 0.7f);
}

TEST(UndoableControlEvent, AnAlreadyAppliedValueIsNotWrittenAgainButCanBeUndone)
{
    test::RootController mc;
    OneAttributeModule module(&mc);
    module.setInternalAttribute(0, 0.6f);
    const int writes = module.numWrites;
    juce::UndoManager undo;

    // The module never held 0.2, so finding it after the undo proves that the old value comes from
    // the event.
    auto* event = new MacroControlledObject::UndoableControlEvent(&module, 0, 0.2f, 0.6f);
    event->setAlreadyApplied();
    undo.perform(event);
    // The flag made perform skip its write, so the count is unchanged.
    EXPECT_EQ(module.numWrites, writes);

    EXPECT_TRUE(undo.undo());
    EXPECT_FLOAT_EQ(module.value, 0.2f);
    EXPECT_TRUE(undo.redo());
    EXPECT_FLOAT_EQ(module.value, 0.6f) << "a redo writes again";
}

TEST(UndoableControlEvent, AGoneModuleMakesPerformAndUndoDoNothing)
{
    test::RootController mc;
    auto module = std::make_unique<OneAttributeModule>(&mc);
    // Kept outside an undo manager, so the results of perform and undo can be read directly.
    MacroControlledObject::UndoableControlEvent event(module.get(), 0, 0.1f, 0.9f);
    EXPECT_TRUE(event.perform());

    // The event outlives its module here: both calls must notice that and return false.
    module.reset();
    EXPECT_FALSE(event.undo());
    EXPECT_FALSE(event.perform());
}
