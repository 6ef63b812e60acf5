/*
 * Runs the image, MIDI, audio and sample map pool tables against real pools in a temporary folder.
 * A controller supplies the instrument's own pools and an expansion handler; a table shows the
 * pool of the current expansion, or the instrument's own when there is none. The image table then
 * stands for the rest in the tests of rows, layout, context menu, dragging and double clicks. Pool
 * changes reach the list asynchronously, so tests that select rows pump messages after loading.
 * The preview tests cover the text and the picture of an entry, and what remains once the entry is
 * gone.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "pools/PoolCollection.h"
#include "pools/PoolDataProvider.h"
#include "pools/expansion/Expansion.h"
#include "tests/pools/PoolFixtures.h"
#include "tests/pools/expansion/ExpansionTestHelpers.h"
#include "ui/floating_tiles/panels/ExternalFileTableBase.h"
#include "ui/widgets/ChoosingMenuPresenter.h"
#include "ui/script_editor/LastActiveEditor.h"
#include "code_editor/editor/FullEditor.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A controller with the instrument's own pools over a temporary folder and a handler of
    folder expansions beside them. */
struct PoolController : public TileController
{
    PoolController()
    {
        // The prompts are set for the whole FileHandlerBase class, not just for this controller's
        // handler. The pointer refers to a member, so the destructor has to reset it before that
        // member is destroyed.
        FileHandlerBase::setUserPrompts(&prompts);
        expansions.setCreateFunctionForFolderExpansions();
    }

    ~PoolController() override { FileHandlerBase::setUserPrompts(nullptr); }

    PoolCollection* getProductPoolCollection() override { return &pools; }
    ExpansionHandler* getExpansionHandlerIfCreated() override { return &expansions; }

    /** Writes a PNG of the size into the images folder; returns the file. */
    juce::File writeImage(const juce::String& name, int w, int h)
    {
        juce::Image image(juce::Image::ARGB, w, h, true);
        image.clear(image.getBounds(), juce::Colours::red);
        auto file = handler.folder(FileHandlerBase::Images).getChildFile(name);
        // juce::FileOutputStream appends to an existing file, so an old picture of the same name
        // has to be removed first or its bytes would stay in front of the new ones. The stream is
        // closed on return, so the caller gets a finished file.
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(image, out);
        return file;
    }

    // The entry is cached strongly, so giving up the returned pointer is not enough to make it go
    // away; the pool's data has to be cleared as well.
    ImagePool::EntryPtr loadImage(const juce::File& file)
    {
        auto& images = *pools.getImagePool();
        return images.loadFromReference(images.createReference(file.getFullPathName(), SubDirectoryType::Images), CacheStrong);
    }

    // The folder and its info file must exist before the scan, and the scan must come before the
    // name can be selected. The last step delivers a pending notification at once, so the tables
    // have already switched when this returns.
    Expansion* makeCurrentExpansion(const juce::String& name)
    {
        auto folder = product.root.getChildFile("Expansions").getChildFile(name);
        folder.createDirectory();
        folder.getChildFile("expansion_info.xml")
            .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExpansionInfo Name=\"" + name + "\"/>\n");
        expansions.scanExpansionFolder();
        expansions.setCurrentExpansion(name);
        expansions.getNotifier().handleUpdateNowIfNeeded();
        return expansions.getCurrentExpansion();
    }

    ScopedTempFolder temp;
    expansions::SilentPrompts prompts;
    TestFileHandler handler { temp.folder.getChildFile("Own") };
    expansions::TempProductHandler product { temp.folder.getChildFile("Product") };
    PoolCollection pools { this, &handler };
    ExpansionHandler expansions { this, product };
};

struct PoolTableRig
{
    // The type is pasted into the JSON text as it is, so it must be a plain id without quotes.
    explicit PoolTableRig(const char* type, int w = 300, int h = 200)
        : root(&mc, nullptr, json((juce::String(R"({"Type": ")") + type + "\"}").toRawUTF8()))
    {
        root.setSize(w, h);
    }

    template <class Table>
    Table* table()
    {
        // A wrong panel type is recorded as a failure and null is returned, so a test that goes on
        // with the result has to check it.
        auto* t = dynamic_cast<Table*>(root.getPanel());
        EXPECT_NE(t, nullptr);
        return t;
    }

    // The tile holds the controller's address, so the controller is declared first and destroyed
    // last.
    PoolController mc;
    FloatingTile root;
};

// The image starts fully transparent, so whatever alpha a pixel has afterwards comes from the
// row's background.
juce::Image paintRow(ImagePoolTable& t, int row, bool selected)
{
    juce::Image image(juce::Image::ARGB, 10, 10, true);
    juce::Graphics g(image);
    t.paintRowBackground(g, row, 10, 10, selected);
    return image;
}
} // namespace

TEST(PoolTable, EachTypeListsItsPoolAndFollowsTheCurrentExpansion)
{
    // All four tables sit in one tile and share one controller, so a single change of expansion
    // has to reach each of them.
    PoolController mc;
    FloatingTile root(&mc, nullptr, json(R"({"Type": "HorizontalTile", "Content": [
        {"Type": "ImagePool"}, {"Type": "MidiFilePool"}, {"Type": "AudioFilePool"}, {"Type": "SampleMapPool"}]})"));
    root.setSize(300, 800);
    auto* c = dynamic_cast<FloatingTileContainer*>(root.getPanel());
    ASSERT_EQ(c->getNumComponents(), 4);

    auto* images = dynamic_cast<ImagePoolTable*>(c->getComponent(0)->getPanel());
    auto* midi = dynamic_cast<MidiFilePoolTable*>(c->getComponent(1)->getPanel());
    auto* audio = dynamic_cast<AudioFilePoolTable*>(c->getComponent(2)->getPanel());
    auto* maps = dynamic_cast<SampleMapPoolTable*>(c->getComponent(3)->getPanel());
    ASSERT_TRUE(images != nullptr && midi != nullptr && audio != nullptr && maps != nullptr);

    EXPECT_EQ(images->getPanelTypeId().toString(), "ImagePool");
    EXPECT_EQ(maps->getPanelTypeId().toString(), "SampleMapPool");
    // Pointers are compared: the table must show the very pool of the controller, not one with
    // equal content.
    EXPECT_EQ(images->getPool(), mc.pools.getImagePool());
    EXPECT_EQ(midi->getPool(), mc.pools.getMidiFilePool());
    EXPECT_EQ(audio->getPool(), mc.pools.getAudioSampleBufferPool());
    EXPECT_EQ(maps->getPool(), mc.pools.getSampleMapPool());

    auto* e = mc.makeCurrentExpansion("Bank");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(images->getPool(), e->getPoolCollection()->getImagePool());
    EXPECT_EQ(maps->getPool(), e->getPoolCollection()->getSampleMapPool());

    // An unknown name clears the current expansion: the tables hear it too.
    EXPECT_FALSE(mc.expansions.setCurrentExpansion("NoSuchBank"));
    mc.expansions.getNotifier().handleUpdateNowIfNeeded();
    EXPECT_EQ(images->getPool(), mc.pools.getImagePool());
    EXPECT_EQ(maps->getPool(), mc.pools.getSampleMapPool());

    // Clearing the current expansion goes back to the instrument's own pools.
    ASSERT_NE(mc.makeCurrentExpansion("Bank"), nullptr);
    // The expansion was selected a second time, yet the pool is compared through the earlier
    // pointer e. The test therefore relies on the second scan keeping the same expansion object.
    EXPECT_EQ(midi->getPool(), e->getPoolCollection()->getMidiFilePool());
    // The other way to clear: a null expansion passed directly, where the case above used a name
    // that doesn't exist.
    mc.expansions.setCurrentExpansion(nullptr, juce::sendNotificationSync);
    mc.expansions.getNotifier().handleUpdateNowIfNeeded();
    EXPECT_EQ(images->getPool(), mc.pools.getImagePool());
    EXPECT_EQ(audio->getPool(), mc.pools.getAudioSampleBufferPool());
}

TEST(PoolTable, RowsFollowThePoolAndShowItsTexts)
{
    PoolTableRig rig("ImagePool");
    auto* t = rig.table<ImagePoolTable>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getNumRows(), 0);

    auto a = rig.mc.loadImage(rig.mc.writeImage("a.png", 8, 4));
    auto b = rig.mc.loadImage(rig.mc.writeImage("b.png", 4, 2));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(t->getNumRows(), 2);
    pumpMessages(50); // the pool tells its listeners asynchronously

    // The list heard of the entries: its rows can be selected.
    t->getTable().selectRow(1);
    EXPECT_EQ(t->getTable().getSelectedRow(), 1);

    // Header clicks leave the pool's order.
    t->getTable().getHeader().setSortColumnId(1, false);
    EXPECT_EQ(t->getPool()->getReference(0), a.getRef());

    EXPECT_EQ(paintRow(*t, 0, false).getPixelAt(5, 5).getAlpha(), 0) << "even rows have no tint";
    // Odd rows get white at 13 of 255, about 5 percent.
    EXPECT_EQ(paintRow(*t, 1, false).getPixelAt(5, 5), juce::Colours::white.withAlpha((juce::uint8) 13));
    EXPECT_GT(paintRow(*t, 0, true).getPixelAt(5, 5).getAlpha(), 0);
}

TEST(PoolTable, TheTopStripHoldsThePreviewButtonAboveTheList)
{
    PoolTableRig rig("ImagePool", 300, 200);
    auto* t = rig.table<ImagePoolTable>();
    ASSERT_FALSE(rig.root.showsTitle());

    // The strip keeps 4 pixels to the top and the sides: 300 - 2 * 4 = 292. The button is 28 wide
    // and ends with the strip, at x = 4 + 292 - 28 = 268. The table begins below another gap of 4,
    // at 4 + 24 + 4 = 32, and takes the remaining 168 pixels.
    EXPECT_EQ(t->getTopStrip(), juce::Rectangle<int>(4, 4, 292, 24));
    EXPECT_EQ(t->getPreviewButton().getBounds(), juce::Rectangle<int>(268, 4, 28, 24));
    EXPECT_EQ(t->getTable().getBounds(), juce::Rectangle<int>(0, 32, 300, 168));
    EXPECT_EQ(t->getTable().getHeader().getColumnWidth(1), 200);
    EXPECT_EQ(t->getTable().getHeader().getColumnWidth(3), 50);
    EXPECT_EQ(t->getTable().getHeader().getHeight(), 22);

    // Under a title bar everything moves down by 18 pixels.
    PoolController mc;
    // The tile shows its title bar here, inside a container with a second tile. The strip
    // therefore starts at 4 + 18 = 22 and the table at 32 + 18 = 50.
    FloatingTile root(&mc, nullptr, json(R"({"Type": "HorizontalTile", "Content": [{"Type": "ImagePool"}, {"Type": "Note"}]})"));
    root.setSize(300, 400);
    auto* tile = dynamic_cast<FloatingTileContainer*>(root.getPanel())->getComponent(0);
    auto* titled = dynamic_cast<ImagePoolTable*>(tile->getPanel());
    ASSERT_TRUE(tile->showsTitle());
    EXPECT_EQ(titled->getTopStrip(), juce::Rectangle<int>(4, 22, tile->getWidth() - 8, 24));
    EXPECT_EQ(titled->getTable().getY(), 50);

    // Folded: nothing has a size.
    tile->setFolded(true);
    // The layout is run by hand, so the check doesn't depend on whether folding alone triggers a
    // resize.
    titled->resized();
    EXPECT_TRUE(titled->getPreviewButton().getBounds().isEmpty());
    EXPECT_TRUE(titled->getTable().getBounds().isEmpty());
}

TEST(PoolTable, TheContextMenuActsOnTheClickedRow)
{
    PoolTableRig rig("ImagePool");
    auto* t = rig.table<ImagePoolTable>();
    auto a = rig.mc.loadImage(rig.mc.writeImage("a.png", 8, 4));
    rig.mc.writeImage("unloaded.png", 2, 2);

    juce::Array<int> ids;
    juce::StringArray texts;

    // The menu is kept in a variable because the iterator walks through the menu's own items; a
    // temporary would be gone before the loop runs.
    const auto contextMenu = t->createContextMenu();

    for (juce::PopupMenu::MenuItemIterator it(contextMenu); it.next();)
    {
        ids.add(it.getItem().itemID);
        texts.add(it.getItem().text);
        EXPECT_TRUE(it.getItem().isEnabled);
    }

    // The ids follow the order of display, not their numbers: "Reload File" has id 4 but stands
    // before "Load all" with id 3.
    EXPECT_EQ(ids, (juce::Array<int> { 1, 2, 4, 3 }));
    EXPECT_EQ(texts, juce::StringArray({ "Properties", "Show in Explorer", "Reload File", "Load all ImagePool into pool" }));

    // One of the two files is loaded already. A count of 2 shows that the other was added and the
    // first was not loaded twice.
    t->performMenuItem(ImagePoolTable::LoadAllInFolder, 0);
    EXPECT_EQ(t->getPool()->getNumLoadedFiles(), 2);

    // "Properties" shows the entry's preview pointing at its row.
    std::unique_ptr<juce::Component> shown;
    juce::Rectangle<int> area;
    // The launcher is replaced so that the test receives the preview instead of a popup. Ownership
    // moves into shown, which keeps the component alive for the checks below.
    t->previewLauncher = [&](std::unique_ptr<ImagePoolTable::PreviewComponent> p, juce::Rectangle<int> a2) {
        shown = std::move(p);
        area = a2;
    };
    t->performMenuItem(ImagePoolTable::Properties, 0);
    auto* preview = dynamic_cast<ImagePoolTable::PreviewComponent*>(shown.get());
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->buildPreviewText().contains("`" + t->getPool()->getReference(0).getReferenceString() + "`"));
    EXPECT_EQ(area.getHeight(), t->getTable().getRowHeight());

    // A right click on a cell opens the menu; its choice reaches the row.
    ChoosingMenuPresenter menu(ImagePoolTable::ReloadFile);
    const auto mods = juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);
    auto e = juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, t, t,
                              juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    t->cellClicked(0, 1, e);
    ASSERT_TRUE(pumpUntil([&] { return menu.numShown == 1; }));
    EXPECT_EQ(menu.getShownIds(), (juce::Array<int> { 1, 2, 4, 3 }));
}

TEST(PoolTable, DragsTheFirstSelectedReferenceWithItsPicture)
{
    PoolTableRig rig("ImagePool");
    auto* t = rig.table<ImagePoolTable>();
    auto fileA = rig.mc.writeImage("a.png", 8, 4);
    auto a = rig.mc.loadImage(fileA);
    auto b = rig.mc.loadImage(rig.mc.writeImage("b.png", 600, 2));
    ASSERT_EQ(t->getNumRows(), 2);
    pumpMessages(50);
    // The expectations below depend on b being row 1, so the order in the pool is settled first.
    ASSERT_EQ(t->getPool()->getReference(1), b.getRef());

    EXPECT_TRUE(t->getDragSourceDescription({}).isVoid()) << "no selected row, no drag";

    juce::SparseSet<int> rows;
    // The end of a juce range is exclusive, so this covers rows 0 and 1. The drag describes the
    // first of them, which is a.
    rows.addRange({ 0, 2 });
    const auto drag = t->getDragSourceDescription(rows);
    EXPECT_EQ(drag["Reference"].toString(), a.getRef().toVar()["Reference"].toString());

    int x = 0, y = 0;
    t->getTable().selectRow(1);
    // The picture follows the row selected in the table, not the rows passed in: both rows are
    // given, but b is drawn because row 1 is selected. The offsets come back through x and y.
    auto picture = t->getTable().createSnapshotOfRows(rows, x, y);
    EXPECT_EQ(x, 256);
    EXPECT_EQ(y, 128);
    EXPECT_EQ(picture.getImage().getWidth(), 256) << "the wide picture shrunk to the drag width";
    EXPECT_EQ(picture.getImage().getBounds(), ImagePoolTable::createPreviewImage(b.getData(), 256.0f).getBounds());

    // A file that is gone drags the "Missing" picture.
    t->getTable().selectRow(0);
    fileA.deleteFile();
    picture = t->getTable().createSnapshotOfRows(rows, x, y);
    // The size tells the two cases apart: the 8 x 4 picture would not be enlarged, so 256 x 128
    // can only be the replacement.
    EXPECT_EQ(picture.getImage().getBounds(), juce::Rectangle<int>(0, 0, 256, 128));
}

TEST(PoolTable, ThePreviewOfAnEmbeddedImageListsItsFileMetadataAndPicture)
{
    // The image pool's data written once and restored as embedded data of a second pool.
    PoolController source;
    auto file = source.writeImage("small.png", 4, 2);
    auto loaded = source.loadImage(file);
    juce::MemoryBlock block;
    // The pool is written to memory through a stream whose ownership passes to the data provider;
    // the block belongs to the test and receives the bytes.
    ASSERT_TRUE(source.pools.getImagePool()->getDataProvider()->writePool(std::make_unique<juce::MemoryOutputStream>(block, false)).wasOk());

    PoolTableRig rig("ImagePool");
    auto& images = *rig.mc.pools.getImagePool();
    // The input stream is told not to copy the block, so the block has to outlive the pool that
    // reads from it. It is declared before the rig and therefore destroyed after it.
    ASSERT_TRUE(images.getDataProvider()->restorePool(std::make_unique<juce::MemoryInputStream>(block, false)).wasOk());
    auto embedded = images.loadFromReference(images.createReference(loaded.getRef().getReferenceString(), SubDirectoryType::Images),
                                             CacheStrong);
    ASSERT_TRUE(embedded);
    ASSERT_TRUE(embedded.getRef().isEmbeddedReference());

    ImagePoolTable::PreviewComponent preview(embedded.get());
    const auto& ref = embedded.getRef();
    juce::String expected;
    // Two spaces before a line break are Markdown's way of forcing a new line, so they are part of
    // the expected text.
    expected << "### File  \n"
             << "**File:** Embedded  \n"
             << "**Reference:** `" << ref.getReferenceString() << "`  \n"
             << "**Hashcode:** " << juce::String(ref.getHashCode()) << "  \n";

    // The image's metadata, in the pool's order, keys printed as they are.
    auto* metadata = embedded.getAdditionalData().getDynamicObject();
    ASSERT_NE(metadata, nullptr);
    ASSERT_GE(metadata->getProperties().size(), 2);
    EXPECT_EQ(metadata->getProperties().getName(0).toString(), "Size");
    EXPECT_EQ(metadata->getProperties().getName(1).toString(), "Non-retina size: ");
    expected << "### Metadata  \n";

    // The loop builds the lines from the entry's own metadata, so it would also agree with wrong
    // values. The literal check further down settles the actual ones.
    for (const auto& p : metadata->getProperties())
        expected << "**" << p.name.toString() << "**: " << p.value.toString() << "  \n";

    expected << "### Preview  \n"
             << "![preview](/images/preview)  \n";
    EXPECT_EQ(preview.buildPreviewText(), expected);
    EXPECT_EQ(preview.getWidth(), 256);
    // The cast applies to the text height only, which is cut to whole pixels before the 20 are
    // added.
    EXPECT_EQ(preview.getHeight(), (int) preview.getRenderer().getHeightForWidth(256.0f) + 20);

    // A file entry names its path; no entry gives an empty page.
    EXPECT_TRUE(expected.contains("**Size**: 4 px x 2 px  \n**Non-retina size: **: 2 px x 1 px  \n"));

    ImagePoolTable::PreviewComponent fromFile(loaded.get());
    EXPECT_TRUE(fromFile.buildPreviewText().contains("**File:** " + file.getFullPathName() + "  \n"));
    ImagePoolTable::PreviewComponent none(nullptr);
    EXPECT_TRUE(none.buildPreviewText().isEmpty());
    EXPECT_EQ(none.getWidth(), 256);
}

TEST(PoolTable, ThePreviewPictureGoesWithItsEntry)
{
    PoolTableRig rig("ImagePool");
    auto entry = rig.mc.loadImage(rig.mc.writeImage("a.png", 8, 4));
    ImagePoolTable::PreviewComponent preview(entry.get());
    ImagePoolTable::PreviewComponent::TypedImageProvider provider(&preview.getRenderer(), entry.get());

    EXPECT_EQ(provider.getId().toString(), "PoolPreviewImageProvider");
    EXPECT_EQ(provider.getPriority(), 2);
    EXPECT_TRUE(provider.getImage({}, 256.0f).isValid());

    const auto text = preview.buildPreviewText();
    // The test's pointer and the pool's data both have to go before the entry does. The provider
    // was created with that entry and must notice its end, returning an invalid image instead of
    // reading from it.
    entry.clear();
    rig.mc.pools.getImagePool()->clearData();
    EXPECT_FALSE(provider.getImage({}, 256.0f).isValid()) << "the entry is gone";
    EXPECT_TRUE(text.isNotEmpty());
}

TEST(PoolTable, ADoubleClickInsertsTheRowsReferenceAtTheCaretOfTheLastActiveEditor)
{
    PoolTableRig rig("ImagePool");
    auto* t = rig.table<ImagePoolTable>();
    rig.mc.loadImage(rig.mc.writeImage("a.png", 8, 4));
    ASSERT_EQ(t->getNumRows(), 1);
    const auto reference = t->getPool()->getReference(0).getReferenceString();
    ASSERT_TRUE(reference.isNotEmpty());

    // The text document refers to the code document and the editor to the text document, so they
    // are declared in that order. The editor sits in a unique_ptr because it has to be closed in
    // the middle of the test.
    juce::CodeDocument code;
    code.replaceAllContent("x");
    mcl::TextDocument doc(code);
    auto editor = std::make_unique<mcl::FullEditor>(doc, juce::File());
    editor->setSize(300, 200);

    auto e = juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, t, t,
                              juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 2, false);

    // Without a remembered editor nothing happens.
    t->cellDoubleClicked(0, 1, e);
    EXPECT_EQ(code.getAllContent(), "x");

    // A component holding the editor as a direct child leads to it; the text goes in at the caret.
    juce::Component holder;
    holder.addAndMakeVisible(*editor);
    // What is remembered is the holder, not the editor, so the table has to look among its
    // children. The caret of the fresh editor is at the start, which puts the reference in front
    // of the "x".
    LastActiveEditor::set(rig.mc, &holder);
    t->cellDoubleClicked(0, 1, e);
    EXPECT_EQ(code.getAllContent(), reference + "x");

    // A row without a valid reference inserts nothing; nor does an editor that was closed.
    t->cellDoubleClicked(5, 1, e);
    EXPECT_EQ(code.getAllContent(), reference + "x");
    LastActiveEditor::set(rig.mc, editor.get());
    // The editor is destroyed while it is the remembered one. Looking it up must then give null,
    // and the double click after it leaves the text unchanged.
    editor.reset();
    EXPECT_EQ(LastActiveEditor::get(rig.mc), nullptr);
    t->cellDoubleClicked(0, 1, e);
    EXPECT_EQ(code.getAllContent(), reference + "x");
}
