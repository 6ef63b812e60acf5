#include "scripting_gui/ContentViewRig.h"

#include "scripting/view/AdditionalMouseCallback.h"
#include "toolkit_gui/PeerEvents.h"

using namespace mivo;
using namespace mivo::test;
using Callback = mivo::ScriptCreatedComponentWrapper::AdditionalMouseCallback;
using Entry = mivo::ScriptingApi::Content::ScriptComponent::MouseListenerData;

namespace
{
const juce::String script = R"(
const var P = Content.addPanel("P", 10, 20);
P.set("width", 120);
P.set("height", 80);
const var C = Content.addPanel("C", 10, 10);
C.set("parentComponent", "P");
C.set("width", 40);
C.set("height", 30);
)";

/** A broadcaster's stand-in: records (component, argument) of every call. */
struct RecordingListener : public WeakCallbackHolder::CallableObject
{
    juce::Result call(MivoJavascriptEngine*, const juce::var::NativeFunctionArgs& args, juce::var*) override
    {
        calls.add({ args.arguments[0], args.arguments[1] });
        return juce::Result::ok();
    }

    bool isRealtimeSafe() const override { return true; }

    juce::Array<std::pair<juce::var, juce::var>> calls;
};

/** The rig with its view built again, so the wrappers see entries added after the compile. */
void rebuildView(ContentViewRig& rig)
{
    rig.view.reset();
    rig.view = std::make_unique<ScriptContentComponent>(rig.scripts.processor);
    rig.tile->addAndMakeVisible(*rig.view);
    rig.view->setBounds(0, 0, ContentViewRig::windowWidth, ContentViewRig::windowHeight);
    pumpMessages(20);
}

juce::MouseEvent eventAt(juce::Component& c, juce::Point<float> position, juce::Point<float> down, juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, clicks, false };
}

Entry entryOf(RecordingListener& l, int level, int modifiers = 0, int delay = 0)
{
    Entry e;
    e.listener = &l;
    e.callbackLevel = level;
    e.modifiers = modifiers;
    e.delay = delay;
    return e;
}

juce::StringArray texts(std::initializer_list<const char*> list)
{
    juce::StringArray sa;

    for (auto* s : list)
        sa.add(s);

    return sa;
}
} // namespace

TEST(AdditionalMouseCallback, TheLevelChoosesTheEventsAndDragsNeedMoreThanThreePixels)
{
    ContentViewRig rig(script);
    auto& widget = *rig.widget("P");
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> down(20.0f, 20.0f);

    using Gesture = std::function<void(Callback&)>;
    const std::pair<const char*, Gesture> gestures[] = {
        { "move", [&](Callback& c) { c.mouseMove(eventAt(widget, { 30, 30 }, { 30, 30 }, {})); } },
        { "enter", [&](Callback& c) { c.mouseEnter(eventAt(widget, { 30, 30 }, { 30, 30 }, {})); } },
        { "exit", [&](Callback& c) { c.mouseExit(eventAt(widget, { 30, 30 }, { 30, 30 }, {})); } },
        { "down", [&](Callback& c) { c.mouseDown(eventAt(widget, down, down, left)); } },
        { "drag 3", [&](Callback& c) { c.mouseDrag(eventAt(widget, down + juce::Point<float>(3.0f, 0.0f), down, left)); } },
        { "drag 4", [&](Callback& c) { c.mouseDrag(eventAt(widget, down + juce::Point<float>(0.0f, 4.0f), down, left)); } },
        { "up", [&](Callback& c) { c.mouseUp(eventAt(widget, down, down, {})); } },
        { "double", [&](Callback& c) { c.mouseDoubleClick(eventAt(widget, down, down, {}, 2)); } },
    };

    // Per level, whether each gesture above reaches the listener.
    const std::pair<int, std::array<bool, 8>> levels[] = {
        { 0, { false, false, false, false, false, false, false, false } },
        { 2, { false, false, false, true, false, false, true, true } },
        { 3, { false, true, true, true, false, false, true, true } },
        { 4, { false, true, true, true, false, true, true, true } },
        { 5, { true, true, true, true, false, true, true, true } },
    };

    for (const auto& [level, expected] : levels)
    {
        RecordingListener listener;
        Callback callback(rig.component("P"), &widget, entryOf(listener, level));

        for (size_t i = 0; i < std::size(gestures); ++i)
        {
            SCOPED_TRACE(juce::String("level ") + juce::String(level) + ", " + gestures[i].first);
            const auto before = listener.calls.size();
            gestures[i].second(callback);
            EXPECT_EQ(listener.calls.size() > before, expected[i]);

            if (listener.calls.size() > before)
            {
                EXPECT_EQ(listener.calls.getLast().first.getObject(), rig.component("P"));
                EXPECT_EQ(listener.calls.getLast().second.hasProperty("hover"), level >= 3);
                EXPECT_EQ(listener.calls.getLast().second.hasProperty("drag"), level >= 4);
            }
        }
    }
}

TEST(AdditionalMouseCallback, RealClicksOnTheWidgetAndItsChildrenReachTheListener)
{
    ContentViewRig rig(script);
    RecordingListener listener, gone;
    rig.component("P")->addMouseListener(entryOf(listener, 2));
    {
        RecordingListener shortLived;
        rig.component("P")->addMouseListener(entryOf(shortLived, 2));
    }
    // Adding drops the entries whose listener has gone.
    rig.component("P")->addMouseListener(entryOf(gone, 2));
    EXPECT_EQ(rig.component("P")->getMouseListeners().size(), 2u);
    rig.component("P")->removeMouseListener(&gone);
    ASSERT_EQ(rig.component("P")->getMouseListeners().size(), 1u);

    rebuildView(rig);
    ASSERT_EQ(rig.wrapper("P")->getNumAdditionalMouseCallbacks(), 1);

    PeerEvents input(*rig.tile);
    input.click(input.centreOf(*rig.widget("C")));
    pumpMessages(20);

    // Down and up, from the child panel inside the widget.
    ASSERT_EQ(listener.calls.size(), 2);
    EXPECT_TRUE((bool) listener.calls[0].second["clicked"]);
    EXPECT_TRUE((bool) listener.calls[1].second["mouseUp"]);
    EXPECT_EQ(listener.calls[0].first.getObject(), rig.component("P"));

    // Destroying the widgets releases the callbacks: no more calls.
    auto* widget = rig.widget("C");
    rig.view.reset();
    juce::ignoreUnused(widget);
    input.click({ 40.0f, 40.0f });
    pumpMessages(20);
    EXPECT_EQ(listener.calls.size(), 2);
}

TEST(AdditionalMouseCallback, MenuIndexesFollowTheMenuBuilder)
{
    struct Case
    {
        const char* name;
        juce::StringArray items;
        juce::StringArray texts;
        juce::Array<int> indexOfResult; // for results 1, 2, ...
    };

    const Case cases[] = {
        { "header, separator and a dynamic text", texts({ "**Head**", "A", "___", "B{DYNAMIC}" }), texts({ "**Head**", "A", "___", "Bx" }), { 0, 1 } },
        { "a skipped id", texts({ "A", "%SKIP%", "B" }), texts({ "A", "%SKIP%", "B" }), { 0, -1, 2 } },
        { "texts that only look like headers or separators are items", texts({ "**x", "__", "C" }), texts({ "**x", "__", "C" }), { 0, 1, 2 } },
        { "sub-menus take the ids in their order, plain texts none", texts({ "G::A", "H::B", "G::C", "plain" }),
          texts({ "G::A", "H::B", "G::C", "plain" }), { 0, 1, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Entry e;
        e.callbackLevel = 1;
        const auto items = c.items;
        e.itemsFunction = [items] { return items; };
        e.textFunction = [](int) { return juce::var("x"); };

        const auto menu = Callback::buildMenu(e);
        EXPECT_EQ(menu.texts, c.texts);

        for (int r = 1; r <= c.indexOfResult.size(); ++r)
            EXPECT_EQ(menu.indexForResult(r), c.indexOfResult[r - 1]) << "result " << r;

        EXPECT_EQ(menu.indexForResult(0), -1);
        EXPECT_EQ(menu.indexForResult(c.indexOfResult.size() + 1), -1);
    }

    // The functions are asked with the delivered index; a disabled sub-menu item wraps its name only.
    Entry e;
    e.callbackLevel = 1;
    e.itemsFunction = [] { return texts({ "G::A", "H::B", "G::C" }); };
    juce::Array<int> askedEnabled;
    e.enabledFunction = [&askedEnabled](int i) { askedEnabled.add(i); return juce::var(i != 0); };
    e.tickedFunction = [](int i) { return juce::var(i == 2); };

    const auto menu = Callback::buildMenu(e);
    EXPECT_EQ(menu.texts, texts({ "G::~~A~~", "H::B", "G::C" }));
    EXPECT_EQ(askedEnabled, juce::Array<int>({ 0, 2, 1 }));
    EXPECT_EQ(menu.tickedIndexes, juce::Array<int>({ 2 }));

    // Without an items function there is nothing to choose.
    EXPECT_TRUE(Callback::buildMenu(Entry()).texts.isEmpty());
}

TEST(AdditionalMouseCallback, TheContextMenuOpensOnTheExactModifiersAndDeliversTheChosenItem)
{
    ContentViewRig rig(script);
    RecordingListener listener;
    auto e = entryOf(listener, 1, juce::ModifierKeys::rightButtonModifier);
    e.itemsFunction = [] { return texts({ "**Head**", "A", "___", "B{DYNAMIC}" }); };
    e.textFunction = [](int i) { return juce::var("x" + juce::String(i)); };
    rig.component("P")->addMouseListener(e);
    rebuildView(rig);

    auto& desktop = juce::Desktop::getInstance();
    auto findMenu = [&]() -> juce::Component* {
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent(i); c != rig.tile.get() && c->isShowing() && c->getNumChildComponents() == 4)
                return c;
        return nullptr;
    };

    PeerEvents input(*rig.tile);
    const auto centre = input.centreOf(*rig.widget("P")) + juce::Point<float>(40.0f, 20.0f);

    // A shift-right-click has other flags: no menu, and nothing else at this level.
    input.mouse(centre, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier));
    input.mouse(centre, {});
    pumpMessages(100);
    EXPECT_EQ(findMenu(), nullptr);
    EXPECT_TRUE(listener.calls.isEmpty());

    input.waitOutDoubleClick();
    input.rightPress(centre);

    juce::Component::SafePointer<juce::Component> menu;
    ASSERT_TRUE(rig.waitFor([&] { return (menu = findMenu()) != nullptr; }));
    pumpMessages(100);

    auto items = menu->getChildren();
    std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->getY() < b->getY(); });

    PeerEvents menuInput(*menu);
    const auto target = items[3]->getBounds().getCentre().toFloat();
    menuInput.time = input.time;
    menuInput.mouse(target, {});
    pumpMessages(300);
    menuInput.click(target);

    ASSERT_TRUE(rig.waitFor([&] { return ! listener.calls.isEmpty(); }));
    ASSERT_EQ(listener.calls.size(), 1);
    EXPECT_EQ(listener.calls[0].first.getObject(), rig.component("P"));
    EXPECT_EQ(listener.calls[0].second, juce::var(1));
    EXPECT_EQ(rig.wrapper("P")->getAdditionalMouseCallback(0)->getShownMenu().texts[3], "Bx1");
    EXPECT_TRUE(rig.waitFor([&] { return menu == nullptr; }));
}

TEST(AdditionalMouseCallback, ADelayedMenuIsCancelledWhenTheWidgetGoes)
{
    ContentViewRig rig(script);
    RecordingListener listener;
    auto e = entryOf(listener, 1, juce::ModifierKeys::leftButtonModifier, 60);
    e.itemsFunction = [] { return texts({ "A", "B" }); };
    rig.component("P")->addMouseListener(e);
    rebuildView(rig);

    auto* callback = rig.wrapper("P")->getAdditionalMouseCallback(0);
    ASSERT_NE(callback, nullptr);
    auto& widget = *rig.widget("P");
    const juce::Point<float> p(20.0f, 20.0f);

    // The menu is built 60 ms after the mouse-down, not at once.
    callback->mouseDown(eventAt(widget, p, p, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    EXPECT_TRUE(callback->getShownMenu().texts.isEmpty());
    ASSERT_TRUE(rig.waitFor([&] { return callback->getShownMenu().texts.size() == 2; }));
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages(50);
    EXPECT_TRUE(listener.calls.isEmpty());

    // A wrapper destroyed within the delay leaves a timer that does nothing.
    callback->mouseDown(eventAt(widget, p, p, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    rig.view.reset();
    pumpMessages(150);
    EXPECT_TRUE(listener.calls.isEmpty());
}
