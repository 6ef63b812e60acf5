/*
 * Checks that help components and their handler can be destroyed in either order without leaving a
 * dangling pointer in the other.
 */
#include <gtest/gtest.h>

#include "ui/dialogs/ComponentWithHelp.h"

using namespace mivo;

namespace
{
struct HelpLabel : public juce::Label, public ComponentWithHelp
{
    explicit HelpLabel(const juce::String& t) : text(t) {}
    juce::String getMarkdownHelp() const override { return text; }
    juce::String text;
};

struct Handler : public ComponentWithHelp::GlobalHandler
{
    void showHelp(ComponentWithHelp* c) override { shown.add(c->getMarkdownHelp()); }

    // Lists the registry by help text. An entry whose component has died would show as "<gone>",
    // so the test can tell a removed entry from one that merely became null.
    juce::StringArray live() const
    {
        juce::StringArray t;

        for (const auto& r : getRegisteredComponents())
            t.add(r.get() != nullptr ? r->getMarkdownHelp() : "<gone>");

        return t;
    }

    juce::StringArray shown;
};
} // namespace

TEST(ComponentWithHelp, DestroyedComponentsLeaveTheRegistry)
{
    Handler handler;
    auto a = std::make_unique<HelpLabel>("a");
    auto b = std::make_unique<HelpLabel>("b");
    auto c = std::make_unique<HelpLabel>("c");

    handler.registerComponent(a.get());
    handler.registerComponent(b.get());
    // Registering twice makes two entries, and destroying the component has to remove both.
    handler.registerComponent(a.get());   // twice
    handler.registerComponent(c.get());
    EXPECT_EQ(a->getHandler(), &handler);
    EXPECT_EQ(handler.live(), juce::StringArray({ "a", "b", "a", "c" }));

    a.reset();
    EXPECT_EQ(handler.live(), juce::StringArray({ "b", "c" })) << "both entries go, the others keep their order";

    for (const auto& r : handler.getRegisteredComponents())
        handler.showHelp(r.get());

    EXPECT_EQ(handler.shown, juce::StringArray({ "b", "c" }));
}

TEST(ComponentWithHelp, HandlerMayGoFirst)
{
    auto label = std::make_unique<HelpLabel>("x");
    {
        Handler handler;
        handler.registerComponent(label.get());
    }
    // The dying handler must clear the label's pointer to it, because the label's destructor looks
    // there for a registry to leave.
    EXPECT_EQ(label->getHandler(), nullptr);
    label.reset(); // finds no handler and unregisters nothing
}
