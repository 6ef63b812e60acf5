/*
 * Drives the sample map display and the two provider editors through a real buffer. A reference
 * text set on the buffer is parsed by the provider it names into key and velocity items, and the
 * display turns these into a path of boxes; the editors sit at the other end and write such
 * references after a choice, a drop or a click. The fixtures supply a tiny text provider,
 * temporary folders with maps and SFZ files, an event counter and a replaced file chooser.
 * Displays and editors must be bound to a buffer to follow it, and work left to the message thread
 * shows only after messages are pumped.
 */
#include "WidgetWindow.h"
#include "pools/PoolCollection.h"
#include "pools/PoolFixtures.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/import/editor/SimpleSampleMapDisplay.h"
#include "sampler/import/editor/XYZSFZProviderEditor.h"
#include "sampler/import/editor/XYZSampleMapProviderEditor.h"
#include "ui/widgets/MultiChannelAudioBufferDisplay.h"
#include "ui/widgets/XYZMultiChannelAudioBufferEditor.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
using Item = MultiChannelAudioBuffer::XYZItem;

/** Reads "{XYZ::Boxes}lo-hi/lo-hi;..." as key and velocity ranges (inclusive), one item each. */
struct BoxProvider : public MultiChannelAudioBuffer::XYZProviderBase
{
    // Only parseReference matters for the display, so there is neither an editor nor a sample
    // loader.
    juce::Component* createProviderEditor() override { return nullptr; }
    juce::Identifier getProviderId() const override { return "Boxes"; }
    MultiChannelAudioBuffer::DataProvider::Ptr getSampleLoader() override { return nullptr; }

    bool parseReference(const juce::String& text, MultiChannelAudioBuffer::XYZItemList& items) override
    {
        // Everything after the closing brace is split at semicolons. With nothing after the brace
        // there are no tokens, and the parse succeeds without items.
        for (const auto& box : juce::StringArray::fromTokens(text.fromFirstOccurrenceOf("}", false, false), ";", ""))
        {
            // Both separators split alike: "60-71/0-127" becomes 60, 71, 0 and 127. Any other
            // count of parts fails the parse.
            auto numbers = juce::StringArray::fromTokens(box, "-/", "");

            if (numbers.size() != 4)
                return false;

            Item item;
            // The text names the last key and velocity inclusively while a Range excludes its end,
            // so 60-71 becomes 60 to 72 and 0-127 becomes 0 to 128.
            item.keyRange = { numbers[0].getIntValue(), numbers[1].getIntValue() + 1 };
            item.velocityRange = { numbers[2].getIntValue(), numbers[3].getIntValue() + 1 };
            items.push_back(item);
        }

        return true;
    }
};

MultiChannelAudioBuffer::Ptr makeBoxBuffer()
{
    // The factory runs only when a reference or call names "Boxes"; the new buffer itself has no
    // items yet.
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    b->addXYZProviderFactory("Boxes", [] { return new BoxProvider(); });
    return b;
}

juce::Colour pixelAt(juce::Component& c, int x, int y)
{
    // Paints the component afresh into an image at scale 1, so x and y are component pixels and
    // the alpha of half-transparent paint can be read.
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f).getPixelAt(x, y);
}

/** The product's folders in a temporary place, with the two providers registered over them. */
struct ProviderFolders
{
    // The members are built in the order of their declaration: the folder first, then the handler
    // that points into it, then the pools that use the handler. Reordering them would hand out
    // objects not yet constructed.
    ProviderFolders() : handler(temp.folder.getChildFile("Product")), pools(nullptr, &handler)
    {
        XYZSampleMapProvider::Pools p;
        p.product = &pools;

        // The factory copies the struct but not the pool collection behind its pointer, so
        // providers depend on this fixture staying alive.
        buffer->addXYZProviderFactory("SampleMap", [p] { return new XYZSampleMapProvider(p, nullptr); });
        buffer->addXYZProviderFactory("SFZ", [] { return new XYZSFZProvider({}, nullptr); });
    }

    juce::File samples() const { return handler.folder(FileHandlerBase::Samples); }

    /** A map with one zone over a.wav for each (loKey, hiKey). */
    void writeMap(const juce::String& name, std::initializer_list<std::pair<int, int>> keys) const
    {
        // Written on every call, so each map finds its sample no matter which map comes first.
        writeWav(samples().getChildFile("a.wav"), 1, 500);
        juce::ValueTree map("samplemap");
        map.setProperty("ID", name, nullptr);
        map.setProperty("SaveMode", 0, nullptr);

        for (auto [lo, hi] : keys)
        {
            juce::ValueTree s("sample");
            s.setProperty(SamplePropertyIds::FileName, "{PROJECT_FOLDER}a.wav", nullptr);
            s.setProperty(SamplePropertyIds::LoKey, lo, nullptr);
            s.setProperty(SamplePropertyIds::HiKey, hi, nullptr);
            s.setProperty(SamplePropertyIds::HiVel, 127, nullptr);
            map.appendChild(s, nullptr);
        }

        // The map's ID and its file name agree, and the file lies in the sample map folder the
        // pool loads from.
        handler.folder(FileHandlerBase::SampleMaps).getChildFile(name + ".xml").replaceWithText(map.toXmlString());
    }

    juce::File writeSfz(const juce::String& name, const juce::String& text) const
    {
        // The sample lies next to the SFZ file, which is where a relative "sample=kick.wav" is
        // looked up.
        writeWav(temp.folder.getChildFile("kick.wav"), 1, 300);
        auto f = temp.folder.getChildFile(name);
        f.replaceWithText(text);
        return f;
    }

    ScopedTempFolder temp;
    TestFileHandler handler;
    PoolCollection pools;
    // Declared last and therefore released first, before the pools its providers point to.
    MultiChannelAudioBuffer::Ptr buffer = new MultiChannelAudioBuffer();
};

/** Counts the content events of a buffer. */
struct EventCounter : public ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent(ComplexDataUIUpdaterBase::EventType t, juce::var) override
    {
        // Moving the play position is no change of content and would blur the count.
        if (t != ComplexDataUIUpdaterBase::EventType::DisplayPosition)
            ++count;
    }

    int count = 0;
};

/** Answers the audio-file chooser with a fixed file and records what was asked. */
struct ScopedChooser
{
    // Keeps the previous hook and puts it back on destruction, so a replaced chooser never
    // outlasts its scope.
    explicit ScopedChooser(juce::File answer) : old(MultiChannelAudioBufferDisplay::chooserHook())
    {
        // The hook captures this object, so the object must stay where it is while the hook is
        // installed. The answer is delivered before the call returns, without a dialog.
        MultiChannelAudioBufferDisplay::chooserHook() = [this, answer](const juce::String& t, const juce::File&, const juce::String& p,
                                                                       std::function<void(juce::File)> picked) {
            ++opened;
            title = t;
            patterns = p;
            picked(answer);
        };
    }

    ~ScopedChooser() { MultiChannelAudioBufferDisplay::chooserHook() = old; }

    MultiChannelAudioBufferDisplay::ChooserFunction old;
    juce::String title, patterns;
    int opened = 0;
};
} // namespace

TEST(SimpleSampleMapDisplay, ItemsAreBoxesOverKeyAndVelocity)
{
    WidgetWindow w(200, 200);
    SimpleSampleMapDisplay display;
    // The boxes keep 3 pixels to each edge, so 134 pixels leave 128: one pixel per key and per
    // velocity step.
    w.add(display, { 10, 10, 134, 134 });

    auto b = makeBoxBuffer();
    display.bindDataObject(b.get());
    EXPECT_TRUE(display.getZones().isEmpty()) << "binding alone builds nothing";

    b->fromBase64String("{XYZ::Boxes}60-71/0-127");
    EXPECT_EQ(display.getArea(), juce::Rectangle<float>(3.0f, 3.0f, 128.0f, 128.0f));
    // Keys 60 to 71 start at 3 + 60 = 63 and span 12 pixels. With one pixel taken off every side
    // that gives x 64, width 10, y 4 and height 126.
    EXPECT_EQ(display.getZones().getBounds(), juce::Rectangle<float>(64.0f, 4.0f, 10.0f, 126.0f));

    // Velocity grows upwards, each box keeps a pixel to its neighbours.
    EXPECT_EQ(SimpleSampleMapDisplay::getZoneBounds({ 0, 0, 128, 128 }, { 0, 64 }, { 64, 128 }), juce::Rectangle<float>(1, 1, 62, 62));
    // Two pixels per key put key 10 at 20, plus the margin 21; velocity 5 lies at 128 - 5 = 123,
    // plus the margin 124. An empty range would give a size of -2, which is held at 0.
    EXPECT_EQ(SimpleSampleMapDisplay::getZoneBounds({ 0, 0, 256, 128 }, { 10, 10 }, { 5, 5 }), juce::Rectangle<float>(21, 124, 0, 0));

    // The box is lighter than the dark area around it; the whole component is filled and outlined
    // in half-transparent black, so the outline is darker still.
    const auto inside = pixelAt(display, 69, 60), outside = pixelAt(display, 40, 60);
    // The box covers x 64 to 74, so x 69 is inside it and x 40 lies to its left.
    EXPECT_GT(inside.getBrightness(), 0.3f);
    EXPECT_LT(outside.getBrightness(), 0.05f);
    EXPECT_EQ(outside.getAlpha(), 0x80);
    EXPECT_EQ(pixelAt(display, 1, 1), outside);

    // On the edge the outline lies over the fill. Two half-opaque layers cover 0.5 + 0.5 * 0.5 =
    // 0.75, which is 0xc0 of 0xff.
    for (auto [x, y] : { std::pair { 0, 0 }, std::pair { 133, 133 }, std::pair { 0, 70 }, std::pair { 70, 133 } })
        EXPECT_EQ(pixelAt(display, x, y).getAlpha(), 0xc0) << x << ", " << y;

    // A buffer without items draws only the background.
    b->fromBase64String("{XYZ::Boxes}");
    EXPECT_TRUE(display.getZones().isEmpty());
    EXPECT_EQ(pixelAt(display, 69, 60), outside);
}

TEST(SimpleSampleMapDisplay, BufferEventsFromOtherThreadsRebuildOnTheMessageThread)
{
    WidgetWindow w(200, 200);
    SimpleSampleMapDisplay display;
    w.add(display, { 10, 10, 134, 134 });
    auto b = makeBoxBuffer();
    display.bindDataObject(b.get());

    // The thread that sets the reference sends the event; the path must not change under paint.
    std::thread setter([&b] { b->fromBase64String("{XYZ::Boxes}0-63/0-127;64-127/0-127"); });
    // Once joined, the event has been sent, but no message has been pumped since. An empty path
    // therefore means that the rebuild waits for the message thread.
    setter.join();
    EXPECT_TRUE(display.getZones().isEmpty()) << "rebuilt off the message thread";

    ASSERT_TRUE(pumpUntil([&] { return ! display.getZones().isEmpty(); }, 2000));
    // The two halves give boxes from 4 to 66 and from 68 to 130, together 126 wide.
    EXPECT_EQ(display.getZones().getBounds(), juce::Rectangle<float>(4.0f, 4.0f, 126.0f, 126.0f));

    // Many events from a writer while the window keeps painting: one consistent path at the end.
    std::atomic<bool> done { false };
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i)
            b->fromBase64String("{XYZ::Boxes}" + juce::String(i % 100) + "-" + juce::String(i % 100 + 20) + "/0-127");

        done = true;
    });

    // Repainting while references keep arriving lets painting and rebuilding alternate on this
    // thread, as in a running window.
    while (! done)
    {
        display.repaint();
        pumpMessages(1);
    }

    writer.join();
    // Lets a rebuild that is still queued from the last reference run before the result is
    // checked.
    pumpMessages(50);
    // The last pass has i = 199, so the keys are 99 to 119: 21 keys starting at 3 + 99, less one
    // pixel on each side.
    EXPECT_EQ(display.getZones().getBounds(), juce::Rectangle<float>(3.0f + 99.0f + 1.0f, 4.0f, 21.0f - 2.0f, 126.0f));

    // The play position is no reason to rebuild.
    b->fromBase64String("{XYZ::Boxes}");
    // Brings the path up to date with the empty reference, so the position event starts from a
    // known state.
    display.rebuildZones();
    b->notifyDisplayPosition(0.5f, juce::sendNotificationSync, true);
    EXPECT_TRUE(display.getZones().isEmpty());
}

TEST(SimpleSampleMapDisplay, DoubleClickClearsTheBuffer)
{
    WidgetWindow w(200, 200);
    SimpleSampleMapDisplay display;
    w.add(display, { 0, 0, 134, 134 });
    auto b = makeBoxBuffer();
    display.bindDataObject(b.get());
    b->fromBase64String("{XYZ::Boxes}60-71/0-127");
    ASSERT_FALSE(display.getZones().isEmpty());

    // Two presses at the same spot in quick succession are what JUCE counts as a double click.
    w.input.click({ 20.0f, 20.0f });
    w.input.click({ 20.0f, 20.0f });
    pumpMessages(20);

    EXPECT_EQ(b->exportAsText(), "");
    EXPECT_TRUE(b->getXYZItems().empty());
    EXPECT_TRUE(display.getZones().isEmpty());

    // A display whose buffer is gone ignores the click.
    b = nullptr;
    // Otherwise the next two clicks would count as the third and fourth of the same series. The
    // pause makes them a double click of their own.
    w.input.waitOutDoubleClick();
    w.input.click({ 20.0f, 20.0f });
    w.input.click({ 20.0f, 20.0f });
    // The display does not keep the buffer alive: once the test drops its reference, the display
    // reports null.
    EXPECT_EQ(display.getBuffer(), nullptr);
}

TEST(XYZProviderEditors, LayoutKeepsTheDisplayBetweenMarginsAboveTheControl)
{
    struct Case
    {
        int w, h, margin;
        juce::Rectangle<int> display, control;
    };

    // The control is 28 high at the bottom and gives up the margin on its right: 300 x 200 puts it
    // at y 172 with width 290. The display keeps 10 pixels to it and to the top, so 200 - 28 - 20
    // = 152 remain. At height 40 nothing is left for the display, and at 8 x 20 the control
    // shrinks to the full height and its width stops at 0.
    const Case cases[] = {
        { 300, 200, 10, { 0, 10, 300, 152 }, { 0, 172, 290, 28 } },
        { 300, 200, 0, { 0, 10, 300, 152 }, { 0, 172, 300, 28 } },
        { 100, 40, 10, { 0, 2, 100, 0 }, { 0, 12, 90, 28 } },
        { 8, 20, 10, { 0, 0, 8, 0 }, { 0, 0, 0, 20 } },
    };

    for (const auto& c : cases)
    {
        const auto l = XYZEditorLayout::forSize(c.w, c.h, c.margin);
        EXPECT_EQ(l.display, c.display) << c.w << " x " << c.h;
        EXPECT_EQ(l.control, c.control) << c.w << " x " << c.h;
    }

    ProviderFolders fx;
    // Layout needs no files, so these providers get no pools, and the editors are never bound to a
    // buffer.
    XYZSampleMapProvider::Ptr maps = new XYZSampleMapProvider({}, nullptr);
    XYZSFZProvider::Ptr sfz = new XYZSFZProvider({}, nullptr);
    // The caller owns the editors that createEditor returns.
    std::unique_ptr<juce::Component> e1(maps->createEditor()), e2(sfz->createEditor());
    auto* mapEditor = dynamic_cast<XYZSampleMapProvider::Editor*>(e1.get());
    auto* sfzEditor = dynamic_cast<XYZSFZProvider::Editor*>(e2.get());
    ASSERT_NE(mapEditor, nullptr);
    ASSERT_NE(sfzEditor, nullptr);

    mapEditor->setSize(300, 200);
    sfzEditor->setSize(300, 200);
    // The map editor uses the margin of 10 and the SFZ editor none; only the width of their
    // controls differs.
    EXPECT_EQ(mapEditor->getSelector().getBounds(), juce::Rectangle<int>(0, 172, 290, 28));
    EXPECT_EQ(mapEditor->getDisplay().getBounds(), juce::Rectangle<int>(0, 10, 300, 152));
    EXPECT_EQ(sfzEditor->getDropTarget().getBounds(), juce::Rectangle<int>(0, 172, 300, 28));
    EXPECT_EQ(sfzEditor->getDisplay().getBounds(), juce::Rectangle<int>(0, 10, 300, 152));
    EXPECT_EQ(mapEditor->getSelector().findColour(juce::ComboBox::textColourId), juce::Colour(0xffaaaaaa));
}

TEST(XYZSampleMapProviderEditor, SelectorListsThePoolAndSetsTheReferenceOnce)
{
    ProviderFolders fx;
    fx.writeMap("Strings", { { 60, 71 } });
    fx.writeMap("Pads", { { 0, 10 }, { 20, 30 } });
    // Loaded before the editor exists, so the selector finds both maps when it is filled.
    fx.pools.getSampleMapPool()->loadAllFilesInFolder();

    fx.buffer->setXYZProvider("SampleMap");
    auto provider = fx.buffer->getXYZProvider();
    ASSERT_NE(provider, nullptr);

    // Declared before the editor, so the window is still there when the editor, its child, is
    // destroyed.
    WidgetWindow w(320, 220);
    std::unique_ptr<juce::Component> c(provider->createEditor());
    auto& editor = dynamic_cast<XYZSampleMapProvider::Editor&>(*c);
    w.add(editor, { 0, 0, 300, 200 });
    editor.bindDataObject(fx.buffer.get());

    auto& selector = editor.getSelector();
    ASSERT_EQ(selector.getNumItems(), 2);

    // The order in which the pool lists its maps is not assumed, so the item is looked up by its
    // text.
    int stringsIndex = -1;

    for (int i = 0; i < selector.getNumItems(); ++i)
    {
        // Ids start at 1 because JUCE uses 0 for "nothing selected".
        EXPECT_EQ(selector.getItemId(i), i + 1);

        if (selector.getItemText(i).contains("Strings"))
            stringsIndex = i;
    }

    ASSERT_GE(stringsIndex, 0);
    const auto stringsText = selector.getItemText(stringsIndex);

    EventCounter events;
    fx.buffer->addEventListener(&events);
    selector.setSelectedItemIndex(stringsIndex, juce::sendNotificationSync);
    // A refresh of the selector that follows from the change runs here. If it set the reference
    // again, the count below would be 2.
    pumpMessages(50);

    EXPECT_EQ(fx.buffer->exportAsText(), "{XYZ::SampleMap}" + stringsText);
    EXPECT_EQ(fx.buffer->getLastError(), "");
    ASSERT_EQ(fx.buffer->getXYZItems().size(), 1u);
    // 300 pixels less 3 on each side leave 294 for 128 keys: 3 + 60 * 294 / 128 + 1 = 141.8125.
    EXPECT_EQ(editor.getDisplay().getZones().getBounds().getX(), (float) 0 + 3.0f + 60.0f * 294.0f / 128.0f + 1.0f);
    EXPECT_EQ(selector.getText(), stringsText);
    EXPECT_EQ(events.count, 1) << "the refresh shows the map again without a second change";

    // The buffer names another map: the selector follows, still without a change of its own.
    const auto padsText = selector.getItemText(1 - stringsIndex);
    // With two items, one minus the index of the first found is the index of the other.
    fx.buffer->fromBase64String("{XYZ::SampleMap}" + padsText);
    pumpMessages(50);
    EXPECT_EQ(selector.getText(), padsText);
    EXPECT_EQ(events.count, 2);
    EXPECT_EQ(fx.buffer->getXYZItems().size(), 2u);

    // The counter lives shorter than the buffer, so it must be taken off the listener list before
    // it goes out of scope.
    fx.buffer->removeEventListener(&events);

    // With the buffer gone a choice does nothing.
    editor.bindDataObject(nullptr);
    selector.setSelectedItemIndex(stringsIndex, juce::sendNotificationSync);
    EXPECT_EQ(fx.buffer->exportAsText(), "{XYZ::SampleMap}" + padsText);
}

TEST(XYZSFZProviderEditor, DropAreaTakesOneSfzFileInAnyCase)
{
    const juce::String folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName() + "/";

    struct Case
    {
        juce::StringArray files;
        bool accepted;
    };

    // Exactly one file whose extension is sfz in any case. A file named just "sfz" has no
    // extension, and for "kit.sfz.txt" only the last one counts. The files need not exist, as only
    // their names are examined.
    const Case cases[] = {
        { { folder + "Piano.SFZ" }, true },
        { { folder + "kit.sfz" }, true },
        { { folder + "Kit.Sfz" }, true },
        { { folder + "a.wav" }, false },
        { { folder + "a.sfz", folder + "b.sfz" }, false },
        { {}, false },
        { { folder + "sfz" }, false },
        { { folder + "kit.sfz.txt" }, false },
    };

    // The drop area works without an editor around it as long as no file is dropped.
    XYZSFZProvider::Editor::DropTarget target;

    for (const auto& c : cases)
        EXPECT_EQ(target.isInterestedInFileDrag(c.files), c.accepted) << c.files.joinIntoString(", ");

    target.fileDragEnter({ folder + "kit.sfz" }, 1, 1);
    EXPECT_TRUE(target.isHovering());
    target.fileDragExit({ folder + "kit.sfz" });
    EXPECT_FALSE(target.isHovering());

    // Alpha bytes of the hint: 0.6, 0.7 with the mouse over it, 0.8 and 0.9 while a file hovers.
    for (auto [hover, over, alpha] : { std::tuple { false, false, 153 }, std::tuple { false, true, 179 },
                                       std::tuple { true, false, 204 }, std::tuple { true, true, 230 } })
        EXPECT_EQ((int) juce::Colours::white.withAlpha(XYZSFZProvider::Editor::DropTarget::getTextAlpha(hover, over)).getAlpha(), alpha);
}

TEST(XYZSFZProviderEditor, DroppedOrChosenFilesLoadIntoTheBuffer)
{
    ProviderFolders fx;
    const auto sfzFile = fx.writeSfz("Piano.SFZ", "<region> sample=kick.wav lokey=60 hikey=71 pitch_keycenter=60\n");
    // Two regions against one in the first file, so the number of items tells which of them is
    // loaded.
    const auto second = fx.writeSfz("drums.sfz", "<region> sample=kick.wav key=36\n<region> sample=kick.wav key=38\n");

    fx.buffer->setXYZProvider("SFZ");
    auto provider = fx.buffer->getXYZProvider();
    ASSERT_NE(provider, nullptr);

    WidgetWindow w(320, 220);
    std::unique_ptr<juce::Component> c(provider->createEditor());
    auto& editor = dynamic_cast<XYZSFZProvider::Editor&>(*c);
    w.add(editor, { 0, 0, 134, 200 });
    editor.bindDataObject(fx.buffer.get());

    editor.getDropTarget().filesDropped({ sfzFile.getFullPathName() }, 5, 5);
    EXPECT_EQ(fx.buffer->exportAsText(), "{XYZ::SFZ}" + sfzFile.getFullPathName());
    ASSERT_EQ(fx.buffer->getXYZItems().size(), 1u);
    // An editor 200 high leaves the display 152, less 3 at top and bottom 146; the width of 134
    // leaves 128. Keys 60 to 71 are passed as 60 to 72.
    EXPECT_EQ(editor.getDisplay().getZones().getBounds(), SimpleSampleMapDisplay::getZoneBounds({ 3, 3, 128, 146 }, { 60, 72 }, { 0, 128 }));

    // A click with either button opens the chooser; its pick loads.
    for (bool right : { false, true })
    {
        SCOPED_TRACE(right ? "right button" : "left button");
        // Each pass starts from the first file, so finding the second one afterwards proves that
        // this click loaded it.
        fx.buffer->fromBase64String("{XYZ::SFZ}" + sfzFile.getFullPathName());
        ScopedChooser chooser(second);
        const auto p = w.input.centreOf(editor.getDropTarget());

        if (right)
            w.input.rightPress(p);
        else
            w.input.click(p);

        // Keeps the click of the next pass from joining this one as a double click.
        w.input.waitOutDoubleClick();
        pumpMessages(20);

        EXPECT_EQ(chooser.opened, 1);
        EXPECT_EQ(chooser.title, "Load SFZ file");
        EXPECT_EQ(chooser.patterns, "*.sfz");
        EXPECT_EQ(fx.buffer->exportAsText(), "{XYZ::SFZ}" + second.getFullPathName());
        EXPECT_EQ(fx.buffer->getXYZItems().size(), 2u);

        // The cancelled chooser below is checked against the first file, so that file is put back.
        fx.buffer->fromBase64String("{XYZ::SFZ}" + sfzFile.getFullPathName());
    }

    // A cancelled chooser loads nothing.
    {
        // The braces matter: with parentheses around juce::File() the line would declare a
        // function. The default File is what a cancelled chooser hands back.
        ScopedChooser chooser { juce::File() };
        w.input.click(w.input.centreOf(editor.getDropTarget()));
        w.input.waitOutDoubleClick();
        EXPECT_EQ(chooser.opened, 1);
        EXPECT_EQ(fx.buffer->exportAsText(), "{XYZ::SFZ}" + sfzFile.getFullPathName());
    }

    // A file that does not parse leaves the buffer and the display empty, with the reason kept.
    const auto broken = fx.writeSfz("broken.sfz", "lokey=60\n<region> sample=kick.wav\n");
    editor.getDropTarget().filesDropped({ broken.getFullPathName() }, 5, 5);
    EXPECT_TRUE(fx.buffer->getXYZItems().empty());
    EXPECT_EQ(fx.buffer->getLastError(), "Line 1: No Region for opcode");
    EXPECT_TRUE(editor.getDisplay().getZones().isEmpty());
    fx.buffer->fromBase64String("{XYZ::SFZ}" + sfzFile.getFullPathName());
    // Set on the message thread, the reference shows in the display at once, without pumping.
    ASSERT_FALSE(editor.getDisplay().getZones().isEmpty());

    // Without a buffer or once the provider is gone nothing is loaded.
    editor.bindDataObject(nullptr);
    // Called directly, past the drop area, to show that loading itself checks for a buffer.
    editor.loadSfzFile(second.getFullPathName());
    EXPECT_EQ(fx.buffer->exportAsText(), "{XYZ::SFZ}" + sfzFile.getFullPathName());

    editor.bindDataObject(fx.buffer.get());
    // The buffer moves to another provider and the test then drops its own reference, so the SFZ
    // editor outlives its provider while still bound to a buffer. The reference text stays as it
    // was throughout.
    fx.buffer->setXYZProvider("SampleMap");
    provider = nullptr;
    editor.loadSfzFile(second.getFullPathName());
    EXPECT_EQ(fx.buffer->exportAsText(), "{XYZ::SFZ}" + sfzFile.getFullPathName());
}

TEST(XYZProviderEditors, TheBufferEditorShowsTheChosenProvidersEditor)
{
    ProviderFolders fx;
    XYZMultiChannelAudioBufferEditor editor;
    editor.setSize(300, 224);
    editor.bindDataObject(fx.buffer.get());
    // One more than the two registered providers; the buttons at 1 and 2 belong to the sample map
    // and SFZ providers.
    ASSERT_EQ(editor.getNumButtons(), 3);

    // triggerClick only posts a message, so the editor is swapped while the messages are pumped.
    editor.getButton(1)->triggerClick();
    pumpMessages(20);
    auto* maps = dynamic_cast<XYZSampleMapProvider::Editor*>(editor.getCurrentEditor());
    ASSERT_NE(maps, nullptr);
    // The buffer editor passes its own buffer on to each provider editor it creates, so a switch
    // needs no further binding.
    EXPECT_EQ(maps->getDisplay().getBuffer(), fx.buffer.get());

    editor.getButton(2)->triggerClick();
    pumpMessages(20);
    auto* sfz = dynamic_cast<XYZSFZProvider::Editor*>(editor.getCurrentEditor());
    ASSERT_NE(sfz, nullptr);
    EXPECT_EQ(sfz->getDisplay().getBuffer(), fx.buffer.get());
}
