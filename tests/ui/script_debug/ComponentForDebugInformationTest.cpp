/*
 * Checks that the component follows a debug object it does not own: it names the object while that
 * lives, falls back to its own copy of the expression afterwards, and refreshes when a live object
 * is set.
 */
#include "ui/script_debug/ComponentForDebugInformation.h"

#include <gtest/gtest.h>

namespace mivo
{
TEST(ComponentForDebugInformation, NamesTheObjectWhileItLivesAndKeepsTheExpression)
{
    juce::DynamicObject::Ptr d = new juce::DynamicObject();
    d->setProperty("a", 1);

    // Allocated by hand so that the test decides when it dies; the component must notice the
    // deletion itself.
    auto* w = new DynamicDebugableObjectWrapper(d, "Object", "obj");
    w->currentExpression = "obj";
    ComponentForDebugInformation c(w);
    EXPECT_EQ(c.getTextForDebugInformation(), "obj: obj");
    EXPECT_EQ(c.getObject(), w);

    delete w;
    EXPECT_EQ(c.getTextForDebugInformation(), "obj");
    EXPECT_EQ(c.getObject(), nullptr);
    EXPECT_EQ(c.getExpression(), "obj");
}

TEST(ComponentForDebugInformation, SetObjectRefreshesOnlyForALiveObject)
{
    // Counts the refreshes, as setting null must not cause one.
    struct Counting : public ComponentForDebugInformation
    {
        using ComponentForDebugInformation::ComponentForDebugInformation;
        void refresh() override { ++refreshes; }
        int refreshes = 0;
    };

    juce::DynamicObject::Ptr d = new juce::DynamicObject();
    DynamicDebugableObjectWrapper w(d, "Object", "obj");
    Counting c(nullptr);
    EXPECT_EQ(c.getTextForDebugInformation(), "");

    c.setObject(nullptr);
    EXPECT_EQ(c.refreshes, 0);
    c.setObject(&w);
    EXPECT_EQ(c.refreshes, 1);
    EXPECT_EQ(c.getObject(), &w);
}
} // namespace mivo
