/*
 * Runs the four views of a MIDI player, and the factory that makes them, against a player rig, and
 * checks their state, geometry and pixels. Sequences go into the player, which tells its views on
 * a later message tick, or at once when a test sends the update synchronously. The attributes for
 * the current track and sequence count from 1, while getSequence() counts from 0. Where a test
 * uses a rig, it is declared before the views, so it outlives them unless the test removes the
 * player itself.
 */
#include "modules/midi/MidiTestFiles.h"
#include "modules/midi/PlayerRig.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "scripting/interpreter/RootObject.h"
#include "ui/widgets/ChoosingMenuPresenter.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/MidiFileDragAndDropper.h"
#include "ui/widgets/MidiLooper.h"
#include "ui/widgets/MidiOverlayFactory.h"
#include "ui/widgets/SimpleCCViewer.h"
#include "ui/widgets/SimpleMidiViewer.h"
#include "ui/widgets/WidgetWindow.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A player rig whose MIDI folder holds the three-four file as "groove.mid". */
struct OverlayRig : public PlayerRig
{
    OverlayRig()
    {
        // The file is written to disk because the drop area loads by path. It lies in the rig's
        // MIDI folder, where the pool can make references to it.
        const auto bytes = toBytes(makeThreeFourFile());
        groove = mc.midiFolder().getChildFile("groove.mid");
        groove.replaceWithData(bytes.getData(), bytes.getSize());
    }

    template <class T>
    std::unique_ptr<T> make()
    {
        // The height comes from the view itself, so the layouts and pixels checked later are those
        // of its preferred size at a width of 400.
        auto o = std::make_unique<T>(player);
        o->setSize(400, o->getPreferredHeight());
        return o;
    }

    juce::File groove;
};

juce::Image paintOf(juce::Component& c)
{
    // The image starts transparent and keeps the views' faint backgrounds as they are, so tests
    // can read their alpha directly.
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// Keeps the ids of loaded sequences and a word for clearing in order of arrival, so one comparison
// shows both what was heard and how often.
struct Listener : public MidiPlayer::SequenceListener
{
    void sequenceLoaded(MivoMidiSequence::Ptr s) override { heard.add(s->getId().toString()); }
    void sequencesCleared() override { heard.add("cleared"); }
    juce::StringArray heard;
};

/** Two tracks of four quarters: track 1 a note 60, track 2 a note 72 and controllers. */
juce::MidiFile twoTrackFile()
{
    juce::MidiFile file;
    // With 960 ticks to a quarter, the end of track at 3840 makes four quarters. Positions in a
    // view are fractions of that: tick 2880 lies at 0.75.
    file.setTicksPerQuarterNote(960);

    juce::MidiMessageSequence first;
    first.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100).withTimeStamp(0));
    first.addEvent(juce::MidiMessage::noteOff(1, 60, (juce::uint8) 0).withTimeStamp(960));
    first.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(3840));
    first.updateMatchedPairs();

    juce::MidiMessageSequence second;
    // Controller 1 comes first and controller 7 later, which fixes the order of the viewer's
    // tables. The values 64 and 127 become the heights 0.504 and 1, since 64 / 127 = 0.504.
    second.addEvent(juce::MidiMessage::controllerEvent(1, 1, 64).withTimeStamp(0));
    second.addEvent(juce::MidiMessage::noteOn(1, 72, (juce::uint8) 90).withTimeStamp(960));
    second.addEvent(juce::MidiMessage::controllerEvent(1, 7, 127).withTimeStamp(1920));
    second.addEvent(juce::MidiMessage::noteOff(1, 72, (juce::uint8) 0).withTimeStamp(2880));
    second.addEvent(juce::MidiMessage::controllerEvent(1, 1, 0).withTimeStamp(2880));
    second.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(3840));
    second.updateMatchedPairs();

    file.addTrack(first);
    file.addTrack(second);
    return file;
}
/** The items of the lane menu ("*" marks a shown lane), after checking its header. */
juce::StringArray laneItemsOf(const SimpleCCViewer& v)
{
    // The menu is built but not shown, so its items can be read without a click. Items that can be
    // chosen have ids above 0; the header is noted on its own and stays out of the list.
    auto menu = v.createLaneMenu();
    juce::PopupMenu::MenuItemIterator it(menu);
    juce::StringArray items;
    bool header = false;

    while (it.next())
    {
        header |= it.getItem().isSectionHeader && it.getItem().text == "Add MIDI CC lane";

        if (it.getItem().itemID > 0)
            items.add(it.getItem().text + (it.getItem().isTicked ? "*" : ""));
    }

    EXPECT_TRUE(header);
    return items;
}

/** The curve's points as "x:y" (three decimals), each with the curve 0.5 the viewer gives them. */
juce::String pointsOf(const SimpleCCViewer::CCTable& t)
{
    juce::StringArray points;

    // Rounding to three decimals keeps float noise out of the text comparison, while the curve
    // value must be exactly 0.5.
    for (const auto& p : t.table->copyCurvePoints())
    {
        EXPECT_EQ(p.curve, 0.5f);
        points.add(juce::String(juce::roundToInt(p.x * 1000.0f) / 1000.0) + ":" + juce::String(juce::roundToInt(p.y * 1000.0f) / 1000.0));
    }

    return points.joinIntoString(" ");
}
} // namespace

// Factory -----------------------------------------------------------------------------------------

TEST(MidiOverlayFactory, MakesTheFourViewsByIdWithTheirHeights)
{
    OverlayRig rig;
    auto& f = MidiOverlayFactory::getInstance();

    // The list is asked for twice because the factory is a shared instance: another request must
    // not add the ids again.
    for (int round = 0; round < 2; ++round)
    {
        const auto ids = f.getIdList();
        ASSERT_EQ(ids.size(), 4);
        EXPECT_EQ(ids[0].toString(), "Drag 'n Drop");
        EXPECT_EQ(ids[1].toString(), "Midi Viewer");
        EXPECT_EQ(ids[2].toString(), "Looper");
        EXPECT_EQ(ids[3].toString(), "CC Viewer");
    }

    const int heights[] = { 40, 80, 92, 200 };

    for (int i = 0; i < 4; ++i)
    {
        // The factory hands back a plain pointer, and the caller owns the view.
        std::unique_ptr<MidiPlayerBaseType> o(f.create(f.getIdList()[i], rig.player));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->getPreferredHeight(), heights[i]);
        EXPECT_NE(dynamic_cast<juce::Component*>(o.get()), nullptr);
        EXPECT_EQ(o->getPlayer(), rig.player);
        EXPECT_EQ(o->getFont().getHeight(), 14.0f);
    }

    // Ids must match exactly: a small letter or a missing apostrophe is enough to get null.
    for (const char* id : { "looper", "", "Drag n Drop", "CC viewer" })
        EXPECT_EQ(f.create(juce::Identifier::isValidIdentifier(id) || juce::String(id).isNotEmpty() ? juce::Identifier(id) : juce::Identifier(), rig.player), nullptr) << id;

    EXPECT_EQ(MidiPlayerBaseType(rig.player).getPreferredHeight(), 0);
}

TEST(MidiOverlayFactory, ViewsOutliveTheirPlayerQuietlyAndAllHearEveryChange)
{
    OverlayRig rig;
    std::vector<std::unique_ptr<MidiPlayerBaseType>> views;

    for (const auto& id : MidiOverlayFactory::getInstance().getIdList())
    {
        views.emplace_back(MidiOverlayFactory::getInstance().create(id, rig.player));
        dynamic_cast<juce::Component*>(views.back().get())->setSize(300, views.back()->getPreferredHeight());
    }

    // Every view is a listener of the same player: a synchronous notification reaches them all.
    Listener a, b;
    rig.player->addSequenceListener(&a);
    rig.player->addSequenceListener(&b);
    rig.add(makeThreeFourFile(), "Groove");
    // The synchronous update calls the listeners before it returns, so the checks below need no
    // pumping.
    ASSERT_TRUE(rig.player->sendSequenceUpdateMessage(juce::sendNotificationSync));
    EXPECT_EQ(a.heard, juce::StringArray({ "Groove" }));
    EXPECT_EQ(b.heard, juce::StringArray({ "Groove" }));
    EXPECT_TRUE(dynamic_cast<MidiFileDragAndDropper*>(views[0].get())->active);
    EXPECT_EQ(dynamic_cast<SimpleMidiViewer*>(views[1].get())->getNoteRectangles().getNumRectangles(), 1);
    rig.player->removeSequenceListener(&a);
    rig.player->removeSequenceListener(&b);

    // The module goes first: the views stay, answer no player and do nothing.
    rig.synth->getMidiChain()->getHandler()->remove(rig.player);
    rig.player = nullptr;

    for (auto& v : views)
    {
        EXPECT_EQ(v->getPlayer(), nullptr);
        auto* c = dynamic_cast<juce::Component*>(v.get());
        paintOf(*c);
        c->resized();
    }

    // The buttons, the timer, the file loading and the rebuild are called directly. Each must cope
    // with getPlayer() being null, and reaching the end of the test is the check.
    auto* looper = dynamic_cast<MidiLooper*>(views[2].get());
    looper->getAddButton().triggerClick();
    looper->buttonClicked(&looper->getClearButton());
    looper->buttonClicked(&looper->getUndoButton());
    looper->timerCallback();
    dynamic_cast<MidiFileDragAndDropper*>(views[0].get())->loadFile(rig.groove);
    dynamic_cast<SimpleCCViewer*>(views[3].get())->rebuildCCValues();
    views.clear();
}

// Drop area ---------------------------------------------------------------------------------------

TEST(MidiFileDragAndDropper, TakesOneMidiFileByItsExtension)
{
    struct Case
    {
        juce::StringArray files;
        bool wanted;
    } cases[] = {
        { { "/tmp/a.mid" }, true },
        { { "/tmp/a.midi" }, true },
        { { "/tmp/a.MID" }, false },
        { { "/tmp/a.mid", "/tmp/b.mid" }, false },
        { { "/tmp/x.mid/file" }, false },
        { { "/tmp/song.txt" }, false },
        { { "/tmp/noextension" }, false },
        { {}, false },
    };

    OverlayRig rig;
    MidiFileDragAndDropper d(rig.player);

    // The decision rests on the list and the end of the path; the files need not exist. Exactly
    // one file is wanted, the extension is compared with its case, and ".mid" in a folder name
    // does not count.
    for (const auto& c : cases)
        EXPECT_EQ(d.isInterestedInFileDrag(c.files), c.wanted) << c.files.joinIntoString(",");
}

TEST(MidiFileDragAndDropper, DroppedFilesAndPoolItemsLoadIntoThePlayer)
{
    OverlayRig rig;
    auto d = rig.make<MidiFileDragAndDropper>();
    EXPECT_FALSE(d->active);
    EXPECT_EQ(d->getText(), "Drop MIDI file here");
    EXPECT_EQ(d->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));

    // Entering and leaving change nothing but the hover flag; the file is not loaded before the
    // drop.
    d->fileDragEnter({ rig.groove.getFullPathName() }, 10, 10);
    EXPECT_TRUE(d->hover);
    d->fileDragExit({ rig.groove.getFullPathName() });
    EXPECT_FALSE(d->hover);

    d->fileDragEnter({ rig.groove.getFullPathName() }, 10, 10);
    d->filesDropped({ rig.groove.getFullPathName() }, 10, 10);
    EXPECT_FALSE(d->hover) << "the frame goes with the drop";
    // The drop loads at once, but the area learns of the new sequence through the player's
    // notification. That is why active is awaited below, while the number of sequences is checked
    // directly.
    ASSERT_EQ(rig.player->getNumSequences(), 1);
    EXPECT_EQ(rig.player->getCurrentSequence()->getTimeSignature().nominator, 3.0);

    ASSERT_TRUE(pumpUntil([&] { return d->active; })) << "the player tells the area on the next tick";
    EXPECT_EQ(d->getText(), "Drop MIDI file or Drag to external target");
    EXPECT_EQ(d->getCurrentSequence(), rig.player->getCurrentSequence());
    EXPECT_EQ(d->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::DraggingHandCursor));

    // A broken file loads nothing, and the hover state still clears.
    auto broken = rig.mc.midiFolder().getChildFile("broken.mid");
    broken.replaceWithText("MThd but not really");
    d->fileDragEnter({ broken.getFullPathName() }, 0, 0);
    d->filesDropped({ broken.getFullPathName() }, 0, 0);
    EXPECT_FALSE(d->hover);
    EXPECT_EQ(rig.player->getNumSequences(), 1);

    // Pool items from the engine's views: only valid MIDI-file references.
    auto* pool = rig.player->getMidiFilePool();
    ASSERT_NE(pool, nullptr);
    juce::Component source;
    // Three references differ in one point each: an existing MIDI file, a missing file, and the
    // existing file under the wrong kind of folder. A plain text is no reference at all.
    const auto midiRef = pool->createReference(rig.groove.getFullPathName(), SubDirectoryType::MidiFiles).toVar();
    const auto missingRef = pool->createReference(rig.groove.getSiblingFile("gone.mid").getFullPathName(), SubDirectoryType::MidiFiles).toVar();
    const auto imageRef = pool->createReference(rig.groove.getFullPathName(), SubDirectoryType::Images).toVar();

    using Details = juce::DragAndDropTarget::SourceDetails;
    EXPECT_TRUE(d->isInterestedInDragSource(Details(midiRef, &source, {})));
    EXPECT_FALSE(d->isInterestedInDragSource(Details(missingRef, &source, {})));
    EXPECT_FALSE(d->isInterestedInDragSource(Details(imageRef, &source, {})));
    EXPECT_FALSE(d->isInterestedInDragSource(Details("some text", &source, {})));

    d->itemDragEnter(Details(midiRef, &source, {}));
    EXPECT_TRUE(d->hover);
    d->itemDropped(Details(midiRef, &source, {}));
    EXPECT_FALSE(d->hover);
    // The pool item refers to the file already loaded, and it still becomes a second sequence.
    EXPECT_EQ(rig.player->getNumSequences(), 2);

    rig.player->clearSequences();
    rig.player->sendSequenceUpdateMessage(juce::sendNotificationSync);
    EXPECT_FALSE(d->active);
    EXPECT_EQ(d->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
}

TEST(MidiFileDragAndDropper, DefaultDrawingShowsTheTextAndAFrameWhileHovered)
{
    OverlayRig rig;
    auto d = rig.make<MidiFileDragAndDropper>();
    const auto idle = paintOf(*d);
    EXPECT_EQ(idle.getPixelAt(1, 1).getAlpha(), 0x11) << "the faint background";

    bool anyText = false;

    // Row 20 is the middle of the 40 pixel high area. A pixel has to be both bright and fairly
    // opaque to count as text, which rules out the faint background.
    for (int x = 0; x < idle.getWidth(); ++x)
        anyText |= idle.getPixelAt(x, 20).getBrightness() > 0.5f && idle.getPixelAt(x, 20).getAlpha() > 0x80;

    EXPECT_TRUE(anyText) << "white text in the middle";

    // Entering with an empty description and no source component is enough here, as it just sets
    // the hover flag for the drawing.
    d->itemDragEnter({ juce::var(), nullptr, {} });
    const auto hovered = paintOf(*d);
    EXPECT_EQ(hovered.getPixelAt(1, 1), juce::Colours::white);
    // The frame covers x 0 to 2, so x 3 is the first background pixel beside it.
    EXPECT_EQ(hovered.getPixelAt(3, 20).getAlpha(), 0x11) << "a frame three pixels thick";

    // The tile's colours win over the defaults.
    d->setColour(ComponentColourIds::componentOutlineColourId, juce::Colours::red);
    EXPECT_EQ(paintOf(*d).getPixelAt(1, 1), juce::Colours::red);
}

TEST(MidiFileDragAndDropper, AScriptFunctionOfTheControllerDrawsTheArea)
{
    // The controller's global scripted look-and-feel with a "drawMidiDropper" function.
    struct ScriptOwner : public ScriptEngineOwner
    {
        MivoJavascriptEngine* getScriptEngine() const override { return engine.get(); }
        std::unique_ptr<MivoJavascriptEngine> engine;
    };

    OverlayRig rig;
    ScriptOwner owner;
    // The engine must exist before the look-and-feel is set as its root property and before the
    // script registers the drawing function on it.
    owner.engine = std::make_unique<MivoJavascriptEngine>(&owner);
    auto global = ScriptingObjects::ScriptedLookAndFeel::getOrCreateGlobal(&owner, rig.mc);
    owner.engine->setRootProperty("laf", juce::var(global.get()));
    const auto r = owner.engine->execute("var seen; laf.registerFunction(\"drawMidiDropper\", function(g, obj) "
                                         "{ seen = obj; g.fillAll(0xFF00FF00); });",
                                         true, "onInit");
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();

    auto d = rig.make<MidiFileDragAndDropper>();
    d->itemDragEnter({ juce::var(), nullptr, {} });
    EXPECT_EQ(paintOf(*d).getPixelAt(200, 20), juce::Colour(0xFF00FF00));

    // The script stored the object it was given in a global variable, so the test can read what
    // the view passed. The area is an array of x, y, width and height, so places 2 and 3 hold the
    // size.
    const auto seen = owner.engine->getRootObject()->getProperty("seen");
    EXPECT_EQ(seen["text"].toString(), "Drop MIDI file here");
    EXPECT_TRUE((bool) seen["hover"]);
    EXPECT_FALSE((bool) seen["active"]);
    EXPECT_FALSE((bool) seen["externalDrag"]);
    EXPECT_EQ((int) seen["area"][2], 400);
    EXPECT_EQ((int) seen["area"][3], 40);

    // The order matters: the view goes first, then the controller lets go of the look-and-feel,
    // and the engine that owns the script function goes last.
    d.reset();
    rig.mc.setCurrentScriptLookAndFeel(nullptr);
    owner.engine.reset();
}

TEST(MidiFileDragAndDropper, DragsOutOnlyTheShownTrackAsATemporaryFile)
{
    OverlayRig rig;
    auto d = rig.make<MidiFileDragAndDropper>();
    EXPECT_EQ(d->createTrackFile(), juce::File()) << "nothing to drag without a sequence";

    auto s = rig.add(twoTrackFile(), "Two");
    rig.player->setAttribute(MidiPlayer::CurrentTrack, 2.0f, juce::dontSendNotification);
    // Handing over the sequence directly spares waiting for the player's notification. The track
    // is set before, and 2 means the second one.
    d->sequenceLoaded(s);

    const auto f = d->createTrackFile();
    ASSERT_TRUE(f.existsAsFile());
    EXPECT_TRUE(f.isAChildOf(juce::File::getSpecialLocation(juce::File::tempDirectory)));
    EXPECT_EQ(f.getFileExtension(), ".mid");

    bool ok = false;
    juce::MemoryBlock bytes;
    f.loadFileAsData(bytes);
    const auto file = readBack(bytes, &ok);
    ASSERT_TRUE(ok);
    // The written file has just the shown track but keeps the 960 ticks of the source. Note 72 is
    // in track 2 and note 60 in track 1, so the notes tell which track was taken.
    ASSERT_EQ(file.getNumTracks(), 1);
    EXPECT_EQ(file.getTimeFormat(), 960);

    juce::Array<int> notes;

    for (auto* e : *file.getTrack(0))
        if (e->message.isNoteOn())
            notes.add(e->message.getNoteNumber());

    EXPECT_EQ(notes, juce::Array<int>({ 72 }));
    EXPECT_EQ(s->getNumTracks(), 2) << "the player's sequence stays whole";
    f.deleteFile();
}

TEST(MidiFileDragAndDropper, LeftClickOffersTheFileWhichStaysUntilTheNextDrag)
{
    // The system's drag loop needs a real drop target: this area keeps the drags it starts and
    // ends them when the test says so.
    struct RecordingDropper : public MidiFileDragAndDropper
    {
        using MidiFileDragAndDropper::MidiFileDragAndDropper;

        // The callback is kept and not called, so the drag counts as running until the test calls
        // finish. The return value plays a system that accepts or refuses the drag.
        bool startExternalDrag(const juce::File& f, std::function<void()> completion) override
        {
            offered.add(f);
            finish = std::move(completion);
            return accept;
        }

        juce::Array<juce::File> offered;
        std::function<void()> finish;
        bool accept = true;
    };

    OverlayRig rig;
    WidgetWindow window(400, 100);
    auto d = std::make_unique<RecordingDropper>(rig.player);
    window.add(*d, { 0, 0, 400, 40 });

    // Waiting before the click keeps JUCE from joining it with the one before into a double click.
    auto clickInside = [&] {
        window.input.waitOutDoubleClick();
        window.input.click(window.input.centreOf(*d));
    };

    // Without a sequence a click does nothing.
    clickInside();
    EXPECT_TRUE(d->offered.isEmpty());
    EXPECT_FALSE(d->externalDrag);

    d->sequenceLoaded(rig.add(twoTrackFile(), "Two"));
    clickInside();
    ASSERT_EQ(d->offered.size(), 1);
    const auto first = d->offered[0];
    EXPECT_TRUE(first.existsAsFile());
    EXPECT_TRUE(d->externalDrag);

    // While it runs, no second drag starts.
    clickInside();
    EXPECT_EQ(d->offered.size(), 1);

    d->finish();
    // Ending the drag resets the flag but leaves the file on disk. It goes when the next drag
    // starts, as the checks after the refused drag show.
    EXPECT_FALSE(d->externalDrag);
    EXPECT_TRUE(first.existsAsFile()) << "a drop target may still read it";

    // The next drag replaces it; one the system refuses ends at once.
    d->accept = false;
    clickInside();
    ASSERT_EQ(d->offered.size(), 2);
    const auto second = d->offered[1];
    EXPECT_NE(second, first);
    EXPECT_FALSE(first.existsAsFile());
    EXPECT_TRUE(second.existsAsFile());
    EXPECT_FALSE(d->externalDrag);

    // The area takes its last file with it; a drag still running keeps its file a little longer.
    d.reset();
    EXPECT_FALSE(second.existsAsFile());

    auto running = std::make_unique<RecordingDropper>(rig.player);
    running->sequenceLoaded(rig.player->getCurrentSequence());
    window.add(*running, { 0, 0, 400, 40 });
    window.input.waitOutDoubleClick();
    window.input.click(window.input.centreOf(*running));
    ASSERT_EQ(running->offered.size(), 1);
    const auto third = running->offered[0];
    // The callback is copied because the member is destroyed together with the area. Calling the
    // copy afterwards must not reach into the area that is gone.
    auto finish = running->finish;
    running.reset();
    EXPECT_TRUE(third.existsAsFile());
    finish(); // the system ends the drag after the area went
    // The file of a drag that was running goes after a fixed lifetime. The test waits two seconds
    // beyond that to leave room for a slow message loop.
    EXPECT_TRUE(pumpUntil([&] { return ! third.existsAsFile(); }, MidiFileDragAndDropper::tempFileLifetimeMs + 2000));
}

// Looper ------------------------------------------------------------------------------------------

TEST(MidiLooper, RowLayoutShrinksFromTheRight)
{
    OverlayRig rig;
    auto l = rig.make<MidiLooper>();

    struct Case
    {
        int w, h;
        int selector, add, clear, undo, row;
    } cases[] = {
        { 200, 92, 128, 70, 2, 0, 32 },
        { 400, 92, 128, 70, 70, 70, 32 },
        { 100, 20, 100, 0, 0, 0, 20 },
    };

    // Widths are given out from the left, 128 for the selector and 70 for a button, until nothing
    // is left. At 200 the first two use 198, so "Clear" gets 2 and "Undo" 0. The row is 32 high,
    // or as high as the whole view if that is lower.
    for (const auto& c : cases)
    {
        l->setSize(c.w, c.h);
        EXPECT_EQ(l->getLengthSelector().getBounds(), juce::Rectangle<int>(0, 0, c.selector, c.row)) << c.w;
        EXPECT_EQ(l->getAddButton().getBounds(), juce::Rectangle<int>(c.selector, 0, c.add, c.row)) << c.w;
        EXPECT_EQ(l->getClearButton().getBounds(), juce::Rectangle<int>(c.selector + c.add, 0, c.clear, c.row)) << c.w;
        EXPECT_EQ(l->getUndoButton().getBounds().getWidth(), c.undo) << c.w;
    }

    EXPECT_EQ(l->getLengthSelector().getName(), "Loop Length");
    EXPECT_EQ(l->getLengthSelector().getNumItems(), 3);
    EXPECT_EQ(l->getLengthSelector().getText(), "1 Bar");
    EXPECT_EQ(l->getLengthSelector().getItemText(1), "2 Bars");
    // The item ids are not consecutive: the third item has id 4, and the next test selects lengths
    // by these ids.
    EXPECT_EQ(l->getLengthSelector().getItemId(2), 4);
}

TEST(MidiLooper, LengthAddClearAndUndoWorkOnThePlayer)
{
    OverlayRig rig;
    auto l = rig.make<MidiLooper>();

    // "2 Bars" on a sequence in 3/4: eight quarters, 2.667 bars, no undo step.
    auto s = rig.add(makeThreeFourFile(), "Groove");
    const bool couldUndo = rig.player->getUndoManager()->canUndo();
    // A bar of the selector counts as four quarters whatever the time signature is. Two bars are 8
    // quarters, which in 3/4 makes 8 / 3 = 2.667 bars.
    l->getLengthSelector().setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(s->getLengthInQuarters(), 8.0);
    EXPECT_NEAR(s->getTimeSignature().numBars, 8.0 / 3.0, 1.0e-9);
    EXPECT_EQ(rig.player->getUndoManager()->canUndo(), couldUndo);

    // "Add" twice: Loop 1 with two bars, Loop 2 with four; the second is current.
    l->getAddButton().triggerClick();
    pumpUntil([&] { return rig.player->getNumSequences() == 2; });
    // The new loop is current by now, so the selection lengthens Loop 1 from 8 to 16 quarters and
    // leaves the groove at index 0 alone.
    l->getLengthSelector().setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(rig.player->getSequence(1)->getLengthInQuarters(), 4.0 * 4.0) << "the length goes to the current one";
    l->buttonClicked(&l->getAddButton());
    ASSERT_EQ(rig.player->getNumSequences(), 3);
    EXPECT_EQ(rig.player->getSequence(1)->getId().toString(), "Loop 1");
    EXPECT_EQ(rig.player->getSequence(2)->getId().toString(), "Loop 2");
    EXPECT_EQ(rig.player->getCurrentSequence()->getId().toString(), "Loop 2");
    EXPECT_EQ(rig.player->getCurrentSequence()->getLengthInQuarters(), 16.0);
    EXPECT_EQ(rig.player->getCurrentSequence()->getNumTracks(), 1);

    // "Clear" empties the current track as one undoable edit; "Undo" brings it back.
    rig.player->setAttribute(MidiPlayer::CurrentSequence, 1.0f, juce::dontSendNotification);
    ASSERT_EQ(rig.player->getCurrentSequence(), s);
    ASSERT_GT(s->getNumEvents(), 0);
    const int before = s->getNumEvents();
    l->buttonClicked(&l->getClearButton());
    EXPECT_EQ(s->getNumEvents(), 0);
    l->buttonClicked(&l->getUndoButton());
    EXPECT_EQ(s->getNumEvents(), before);

    // Without an undo manager "Undo" does nothing.
    rig.player->setExternalUndoManager(nullptr);
    l->buttonClicked(&l->getClearButton());
    EXPECT_EQ(s->getNumEvents(), 0);
    l->buttonClicked(&l->getUndoButton());
    EXPECT_EQ(s->getNumEvents(), 0);
}

TEST(MidiLooper, TakeNotesUnderExistingOnesAreCoveredOthersNot)
{
    using R = juce::Rectangle<float>;
    using List = juce::RectangleList<float>;

    // Adding without merging keeps adjoining notes as separate rectangles, which the case with two
    // notes needs.
    auto listOf = [](std::initializer_list<R> rs) {
        List l;
        for (const auto& r : rs)
            l.addWithoutMerging(r);
        return l;
    };

    struct Case
    {
        const char* name;
        List existing, take;
        int covered;
    } cases[] = {
        { "inside the one note", listOf({ { 0, 0, 100, 10 } }), listOf({ { 10, 0, 50, 10 } }), 1 },
        { "edges touching", listOf({ { 0, 0, 100, 10 } }), listOf({ { 0, 0, 100, 10 } }), 1 },
        { "partly outside", listOf({ { 0, 0, 100, 10 } }), listOf({ { 50, 0, 100, 10 } }), 0 },
        { "under two notes", listOf({ { 0, 0, 50, 10 }, { 50, 0, 50, 10 } }), listOf({ { 20, 0, 60, 10 } }), 1 },
        { "over a gap", listOf({ { 0, 0, 40, 10 }, { 60, 0, 40, 10 } }), listOf({ { 20, 0, 60, 10 } }), 0 },
        { "no notes", List(), listOf({ { 0, 0, 10, 10 } }), 0 },
    };

    // A rectangle of the take counts when the existing notes cover it completely, together if need
    // be. Two notes from 0 to 100 cover 20 to 80, but with a gap from 40 to 60 they do not.
    for (const auto& c : cases)
        EXPECT_EQ(MidiLooper::getCoveredRectangles(c.existing, c.take).getNumRectangles(), c.covered) << c.name;
}

TEST(MidiLooper, DrawsNotesTheRecordedTakeAndThePosition)
{
    OverlayRig rig;
    auto l = rig.make<MidiLooper>();
    l->setSize(400, 92);

    // Nothing but the background and the line at the start for a stopped player.
    auto empty = paintOf(*l);
    EXPECT_EQ(empty.getPixelAt(200, 60).getAlpha(), 0x4C);
    EXPECT_EQ(l->getPositionLineX(), 0.0f);
    EXPECT_EQ(empty.getPixelAt(0, 60), juce::Colours::white);

    // Half a quarter of a new note recorded beside an existing one.
    rig.add(makeNoteFile({ { 64, 0, 1920 } }, 3840.0), "Loop");
    rig.player->record(0);
    MivoEventBuffer b;
    rig.player->preprocessWholeBlock(b, PlayerRig::blockSize);
    // Dereferencing the temporary gives an event that can be passed by reference and lives until
    // the call is over.
    rig.player->processMivoEvent(*std::make_unique<MivoEvent>(noteOn(70, 100, 0, 5)));
    rig.player->processMivoEvent(*std::make_unique<MivoEvent>(noteOff(70, 11025, 5)));
    // The recorded events wait until this call writes them into the sequence. The take keeps both,
    // the note-on and the note-off.
    rig.player->applyOverdubEvents();
    ASSERT_EQ(rig.player->getTake().size(), 2);

    // The recorded note is in the sequence now: drawn in the take colour (two pixels per key).
    l->setSize(400, MidiLooper::rowHeight + 256);
    const auto take = l->getTakeRectangles();
    ASSERT_EQ(take.getNumRectangles(), 1);
    EXPECT_GE(take.getBounds().getY(), 32.0f) << "notes lie below the row";
    // The note runs from 0 to 11025, half a quarter, in a sequence of four: 0.5 / 4 of 400 pixels
    // is 50.
    EXPECT_NEAR(take.getBounds().getWidth(), 400.0f / 8.0f, 0.5f) << "half a quarter of four";
    // The recorded note counts among the existing ones as well, beside the note 64 from the file.
    // That is what makes the take covered and therefore drawn.
    EXPECT_EQ(l->getExistingRectangles().getNumRectangles(), 2);

    const auto centre = take.getBounds().getCentre().toInt();
    EXPECT_EQ(paintOf(*l).getPixelAt(centre.x, centre.y), juce::Colour(0xFFFF0000)) << "the take in red";

    // Undone, the take no longer lies in the sequence and is not drawn.
    rig.player->getUndoManager()->undo();
    EXPECT_EQ(paintOf(*l).getPixelAt(centre.x, centre.y), juce::Colour(0x4C000000));
    // The redo puts the note back into the sequence, so the steps that follow start from the
    // recorded state again.
    rig.player->getUndoManager()->redo();

    // Switching the track empties the take.
    rig.player->setAttribute(MidiPlayer::CurrentTrack, 2.0f, juce::dontSendNotification);
    EXPECT_TRUE(rig.player->getTake().isEmpty());
    rig.player->setAttribute(MidiPlayer::CurrentTrack, 1.0f, juce::dontSendNotification);

    // While the player runs the line follows its position.
    for (int i = 0; i < 40; ++i)
    {
        b.clear();
        rig.player->preprocessWholeBlock(b, PlayerRig::blockSize);
    }

    EXPECT_GT(l->getPositionLineX(), 0.0f);
    EXPECT_FLOAT_EQ(l->getPositionLineX(), 400.0f * (float) rig.player->getPlaybackPosition());

    // "Clear" drops the take and the held notes, but not the other waiting events.
    rig.player->processMivoEvent(*std::make_unique<MivoEvent>(noteOn(67, 100, 100, 6)));
    rig.player->applyOverdubEvents();
    EXPECT_EQ(rig.player->getNumHeldRecordedNotes(), 1);
    l->buttonClicked(&l->getClearButton());
    EXPECT_EQ(rig.player->getNumHeldRecordedNotes(), 0);
    EXPECT_TRUE(rig.player->getTake().isEmpty());
    EXPECT_EQ(rig.player->getCurrentSequence()->getNumEvents(), 0);
}

// Viewers -----------------------------------------------------------------------------------------

TEST(SimpleMidiViewer, DrawsTheNotesAndMovesPlaybackWithTheMouse)
{
    OverlayRig rig;
    WidgetWindow window(400, 100);
    auto v = rig.make<SimpleMidiViewer>();
    window.add(*v, { 0, 0, 400, 80 });
    EXPECT_EQ(v->getNoteRectangles().getNumRectangles(), 0);

    auto s = rig.add(makeNoteFile({ { 60, 0, 960 }, { 67, 1920, 2880 } }, 3840.0), "Two");
    // The sequence was added without a synchronous update, so the rectangles appear after a later
    // message tick.
    ASSERT_TRUE(pumpUntil([&] { return v->getNoteRectangles().getNumRectangles() == 2; }));
    // The first note lasts 960 of 3840 ticks, a quarter of the 400 pixels. The second lies between
    // x 200 and 300, so the pixel read at x 300 is just beside it.
    EXPECT_EQ(v->getNoteRectangles().getRectangle(0).getWidth(), 100.0f);

    const auto image = paintOf(*v);
    const auto note = v->getNoteRectangles().getRectangle(1);
    EXPECT_GT(image.getPixelAt((int) note.getCentreX(), (int) note.getY()).getAlpha(), 0x1A) << "a dark note";
    EXPECT_EQ(image.getPixelAt(300, 5).getAlpha(), 0x1A) << "the faint background";

    // A stopped player: the line follows the mouse only while it is down.
    window.input.press({ 100.0f, 40.0f });
    // The drag position is the mouse's x as a fraction of the width, 100 / 400 = 0.25. With no
    // button down it is -1, which cannot be mistaken for the start at 0.
    EXPECT_DOUBLE_EQ(v->getDragPosition(), 0.25);
    EXPECT_EQ(v->getPositionLineX(), 100);
    window.input.release({ 100.0f, 40.0f });
    EXPECT_EQ(v->getDragPosition(), -1.0);
    EXPECT_EQ(rig.player->getPlayState(), MidiPlayer::Stop);

    // Playing: the press stops, the drag moves the line, the release plays on from there.
    rig.player->play(0);
    // The wait keeps this press from counting as the second half of a double click.
    window.input.waitOutDoubleClick();
    window.input.press({ 40.0f, 40.0f });
    EXPECT_EQ(rig.player->getPlayState(), MidiPlayer::Stop);
    window.input.drag({ 200.0f, 40.0f });
    EXPECT_DOUBLE_EQ(v->getDragPosition(), 0.5);
    EXPECT_EQ(v->getPositionLineX(), 200);
    window.input.release({ 200.0f, 40.0f });
    EXPECT_EQ(rig.player->getPlayState(), MidiPlayer::Play);
    EXPECT_EQ(v->getDragPosition(), -1.0);

    MivoEventBuffer b;
    // The position set by the release shows once a block has been processed. That block also moves
    // playback on a little, hence the tolerance of 0.01.
    rig.player->preprocessWholeBlock(b, PlayerRig::blockSize);
    EXPECT_NEAR(rig.player->getPlaybackPosition(), 0.5, 0.01);

    rig.player->clearSequences();
    rig.player->sendSequenceUpdateMessage(juce::sendNotificationSync);
    EXPECT_EQ(v->getNoteRectangles().getNumRectangles(), 0);
    juce::ignoreUnused(s);
}

TEST(SimpleCCViewer, OneCurvePerControllerWithLanesFromTheMenu)
{
    OverlayRig rig;
    auto v = rig.make<SimpleCCViewer>();
    EXPECT_EQ(v->getNumTables(), 0);
    // The left 30 pixels are the label column, so 370 of the 400 remain for notes and lanes.
    EXPECT_EQ(v->getNoteView().getBounds(), juce::Rectangle<int>(30, 0, 370, 200));

    // Notes only: no tables, an empty menu under its header.
    rig.add(makeNoteFile({ { 60, 0, 960 } }, 3840.0), "Notes");
    // The attributes are set silently in this test, so this synchronous update is what makes the
    // viewer rebuild its tables.
    rig.player->sendSequenceUpdateMessage(juce::sendNotificationSync);
    EXPECT_EQ(v->getNumTables(), 0);
    EXPECT_EQ(laneItemsOf(*v), juce::StringArray()) << "only the header";

    rig.add(twoTrackFile(), "Controllers");
    rig.player->setAttribute(MidiPlayer::CurrentTrack, 2.0f, juce::dontSendNotification);
    rig.player->sendSequenceUpdateMessage(juce::sendNotificationSync);
    ASSERT_EQ(v->getNumTables(), 2);
    EXPECT_EQ(v->getTable(0)->ccNumber, 1) << "in order of first appearance";
    EXPECT_EQ(v->getTable(1)->ccNumber, 7);

    // A curve gets an end point at 0:0 and one at 1:0 besides the controller events. Controller 1
    // adds 64 at the start and 0 at tick 2880, and controller 7 adds 127 at tick 1920, half way.
    EXPECT_EQ(pointsOf(*v->getTable(0)), "0:0 0:0.504 0.75:0 1:0");
    EXPECT_EQ(pointsOf(*v->getTable(1)), "0:0 0.5:1 1:0");

    // Lanes: three in 200 pixels are 66 high, 2 pixels stay free.
    rig.player->getCurrentSequence();
    // Asking for a controller the track does not have creates its table, so there are three to
    // toggle.
    v->getTableForCC(11);
    EXPECT_EQ(v->getNumTables(), 3);

    for (int i = 0; i < 3; ++i)
        v->toggleLane(i);

    ASSERT_EQ(v->getNumLanes(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v->getLane(i)->getBounds(), juce::Rectangle<int>(30, i * 66, 370, 66)) << i;

    EXPECT_EQ(v->getCCNumberForEditor(v->getLane(1)), 7);
    EXPECT_EQ(v->getCCNumberForEditor(nullptr), -1);

    EXPECT_EQ(laneItemsOf(*v), juce::StringArray({ "CC #1*", "CC #7*", "CC #11*" }));

    // A ticked item removes its lane; choosing it again adds it at the bottom.
    v->toggleLane(0);
    EXPECT_EQ(v->getNumLanes(), 2);
    // Two lanes share the 200 pixels again, 100 each. The table of controller 1 stays, so the same
    // index can bring its lane back, now as the last one.
    EXPECT_EQ(v->getLane(0)->getHeight(), 100);
    v->toggleLane(0);
    EXPECT_EQ(v->getCCNumberForEditor(v->getLane(2)), 1);

    const auto image = paintOf(*v);
    EXPECT_GT(image.getPixelAt(1, 33).getAlpha(), 0) << "the label frame";

    // A new sequence without controller 7 leaves its lane flat at zero.
    rig.player->setAttribute(MidiPlayer::CurrentSequence, 1.0f, juce::dontSendNotification);
    rig.player->sendSequenceUpdateMessage(juce::sendNotificationSync);
    // Tables are kept when the sequence changes, even if it has no events for them. An open lane
    // thus stays in place, with just the two end points left in its curve.
    EXPECT_EQ(v->getNumTables(), 3);
    EXPECT_EQ(pointsOf(*v->getTable(1)), "0:0 1:0");
}

TEST(SimpleCCViewer, AClickInTheLabelColumnChoosesALaneFromTheMenu)
{
    OverlayRig rig;
    WidgetWindow window(400, 220);
    auto v = rig.make<SimpleCCViewer>();
    window.add(*v, { 0, 0, 400, 200 });
    rig.add(twoTrackFile(), "Controllers");
    rig.player->setAttribute(MidiPlayer::CurrentTrack, 2.0f, juce::dontSendNotification);
    rig.player->sendSequenceUpdateMessage(juce::sendNotificationSync);
    ASSERT_EQ(v->getNumTables(), 2);

    // Item 2 is the second table, controller 7.
    ChoosingMenuPresenter presenter(2);
    window.input.click({ 10.0f, 100.0f });
    // The choice arrives through the message loop after the click, so the lane is awaited and not
    // expected at once.
    ASSERT_TRUE(pumpUntil([&] { return v->getNumLanes() == 1; }));
    EXPECT_EQ(presenter.numShown, 1);
    // Item ids start at 1, so id 2 is the table at index 1.
    EXPECT_EQ(presenter.getShownIds(), juce::Array<int>({ 1, 2 }));
    EXPECT_EQ(v->getCCNumberForEditor(v->getLane(0)), 7);
    // A single lane fills the full height beside the 30 pixel label column, which x 10 of the
    // click falls into.
    EXPECT_EQ(v->getLane(0)->getBounds(), juce::Rectangle<int>(30, 0, 370, 200));

    // The same item again removes the lane.
    window.input.waitOutDoubleClick();
    window.input.click({ 10.0f, 100.0f });
    ASSERT_TRUE(pumpUntil([&] { return v->getNumLanes() == 0; }));
    EXPECT_EQ(presenter.numShown, 2);
}

