// What the editor tells its overlay about the instrument's samples when it opens, and the
// overlay's way to the sample installer.

#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/files/FrontendHandler.h"
#include "ui/dialogs/DeactiveOverlay.h"
#include "frontend/EmbeddedData.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/editor/FrontendProcessorEditor.h"
#include "pools/PoolCollection.h"
#include "pools/PoolDataProvider.h"
#include "pools/PoolFixtures.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/dialogs/AsyncFileChooser.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/SampleDataImporter.h"

#include <memory>
#include <vector>

using namespace mivo;

namespace
{
/** A sample-map pool block holding one map, written by the pool itself. */
juce::MemoryBlock poolBlockWithOneMap(const juce::File& scratch)
{
    test::TestFileHandler handler(scratch);
    PoolCollection pools(nullptr, &handler);
    auto& maps = *pools.getSampleMapPool();
    const auto file = handler.folder(FileHandlerBase::SampleMaps).getChildFile("Piano.xml");
    juce::ValueTree map("samplemap");
    map.setProperty("ID", "Piano", nullptr);
    map.appendChild(juce::ValueTree("sample"), nullptr);
    EXPECT_TRUE(file.replaceWithText(map.toXmlString()));
    // Loading puts the map into the pool, so that writePool() below has an entry to write. It has
    // to stay there although the returned reference is dropped at once.
    EXPECT_NE(maps.loadFromReference(maps.createReference(file.getFullPathName(), SubDirectoryType::SampleMaps), CacheStrong).get(),
              nullptr);

    juce::MemoryBlock block;
    EXPECT_TRUE(maps.getDataProvider()->writePool(std::make_unique<juce::MemoryOutputStream>(block, false)).wasOk());
    return block;
}

/** The product with its own sample maps in place of its empty map block. */
FrontendProcessor* productWithOwnSampleMaps(const juce::File& scratch)
{
    const auto block = poolBlockWithOneMap(scratch);
    // The lambda holds its own copy of the block, so it can be called after this function has
    // returned. The stream copies the data again, so it does not depend on the lambda either.
    // Indexes other than 2 get the embedded data unchanged.
    return createFrontendProcessor([block](int index) -> juce::InputStream* {
        if (index == 2)
            return new juce::MemoryInputStream(block, true);

        return EmbeddedData::createStream(index);
    });
}

// Answers boxes while recording them, so no real dialog can hold up a test. The hook points at
// this object and is declared last, so the list and the answer outlive it.
struct InstallerBoxLog
{
    std::vector<MessageBoxRequest> boxes;
    bool answer = false;
    ScopedMessageBoxHook hook { [this](const MessageBoxRequest& r) {
        boxes.push_back(r);
        return juce::var(answer);
    } };
};

struct EditorSamples : public ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run"; }

    // The editor goes first because it works on the processor. Resetting an empty pointer does
    // nothing, so a test may call this itself between cases and the framework again at the end.
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    // Takes ownership of p. An editor from an earlier call must already be gone, as the old
    // processor is destroyed in the first line. A failed assertion leaves only this helper, not
    // the test that called it.
    void open(FrontendProcessor* p)
    {
        processor.reset(p);
        ASSERT_NE(processor, nullptr);
        editor.reset(dynamic_cast<FrontendProcessorEditor*>(processor->createEditor()));
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(0);
        editor->setVisible(true);
        test::pumpUntil([this] { return editor->isShowing(); });
        test::pumpMessages(100);
    }

    DeactiveOverlay& overlay()
    {
        EXPECT_NE(editor->getDeactiveOverlay(), nullptr);
        return *editor->getDeactiveOverlay();
    }

    bool showsState(int state)
    {
        // The state may reach the overlay after the editor has opened, so state and visibility are
        // polled together for up to three seconds.
        return test::pumpUntil([&] { return overlay().getState().isActive(state) && overlay().isVisible(); }, 3000);
    }

    static juce::File linkFile() { return FileHandlerBase::getLinkFile(FrontendHandler::getAppDataDirectory()); }

    test::ScopedTempFolder scratch;
    std::unique_ptr<FrontendProcessor> processor;
    std::unique_ptr<FrontendProcessorEditor> editor;
};
} // namespace

TEST_F(EditorSamples, AProductWithItsOwnMapsAndNoLinkFileIsNotInstalled)
{
    auto* p = productWithOwnSampleMaps(scratch.folder);
    // Both conditions have to hold before the editor opens: one embedded map gives the product
    // samples of its own, and the absent link file means that no place for them is known.
    ASSERT_EQ(p->getProductPoolCollection()->getSampleMapPool()->getDataProvider()->getEmbeddedReferences().size(), 1);
    ASSERT_FALSE(linkFile().exists());
    open(p);

    EXPECT_TRUE(showsState(DeactiveOverlayState::SampleArchiveNotInstalled));
    EXPECT_EQ(overlay().getBounds(), editor->getHolder().getLocalBounds());
}

TEST_F(EditorSamples, ALinkFileOrAProductWithoutMapsOfItsOwnKeepsTheInterfaceFree)
{
    struct Case
    {
        const char* name;
        bool ownMaps;
        std::function<void()> prepare;
    };

    const Case cases[] = {
        { "own maps with a link file", true, [] { FrontendHandler::setSampleLocation(juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("samples")); } },
        { "every map from the expansions, no link file", false, [] {} },
    };

    for (const auto& c : cases)
    {
        // The first case leaves a link file behind, so each case starts by removing it;
        // deleteRecursively() would also clear a folder at that path.
        linkFile().deleteRecursively();
        c.prepare();
        open(c.ownMaps ? productWithOwnSampleMaps(scratch.folder.getChildFile(c.name)) : createFrontendProcessorFromEmbeddedData());
        // Nothing is expected to happen, so the test waits long enough for a late state change to
        // show up before it checks.
        test::pumpMessages(300);

        EXPECT_FALSE(overlay().getState().hasAnyState()) << c.name;
        EXPECT_FALSE(overlay().isVisible()) << c.name;
        TearDown();
    }
}

TEST_F(EditorSamples, ALinkFolderInPlaceOfTheLinkFileIsNotInstalled)
{
    auto* p = productWithOwnSampleMaps(scratch.folder);
    // A folder also satisfies a plain exists() check, so this case shows that something being at
    // the link path is not enough.
    ASSERT_TRUE(linkFile().createDirectory());
    open(p);
    EXPECT_TRUE(showsState(DeactiveOverlayState::SampleArchiveNotInstalled));
}

TEST_F(EditorSamples, MissingSamplesOfTheLastCheckAreShownWhenTheEditorOpens)
{
    std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
    p->getProjectHandler().setSamplesFound(false);
    open(p.release());
    EXPECT_TRUE(showsState(DeactiveOverlayState::SampleFolderMissing));
}

TEST_F(EditorSamples, AnInstrumentWithoutSamplerSendsNothing)
{
    auto* p = new FrontendProcessor();
    // This processor is built without product data, so the overlay is turned on by hand, or
    // overlay() would have nothing to return. Samples are marked missing as in the test above,
    // which leaves the absent sampler as the reason for the silence.
    p->setUseDefaultOverlay(true);
    p->getProjectHandler().setSamplesFound(false);
    open(p);
    test::pumpMessages(300);

    EXPECT_FALSE(overlay().getState().isActive(DeactiveOverlayState::SampleArchiveNotInstalled));
    EXPECT_FALSE(overlay().getState().isActive(DeactiveOverlayState::SampleFolderMissing));
}

TEST_F(EditorSamples, InstallSamplesOpensTheInstallerOverTheEditor)
{
    InstallerBoxLog log;
    juce::Array<FileChooserRequest> requests;
    ScopedFileChooserHook chooser([&](const FileChooserRequest& r) {
        requests.add(r);
        return juce::File();
    });

    open(productWithOwnSampleMaps(scratch.folder));
    ASSERT_TRUE(showsState(DeactiveOverlayState::SampleArchiveNotInstalled));
    auto& install = overlay().getInstallSamplesButton();
    ASSERT_TRUE(install.isShowing());

    // The click goes in through the editor's window and not straight to the button, so it also
    // shows that nothing covers the button. The dialog must be up by the time it returns, as the
    // next check does not pump.
    test::PeerEvents input(*editor);
    input.click(input.centreOf(install));

    auto* importer = dynamic_cast<SampleDataImporter*>(editor->getModalComponent());
    ASSERT_NE(importer, nullptr) << "the installer is the editor's modal dialog";
    EXPECT_EQ(importer->getParentComponent(), editor.get());
    EXPECT_TRUE(importer->isVisible());

    // Both choosers were cancelled: the installer asks for the archive.
    ASSERT_TRUE(test::pumpUntil([&] { return requests.size() == 2; }));
    EXPECT_EQ(requests[0].title, "Choose the Sample Archive");
    EXPECT_EQ(requests[0].patterns, "*.mr1");
    EXPECT_TRUE(test::pumpUntil([&] { return importer->getTextEditor("state") != nullptr
                                             && importer->getTextEditor("state")->getText() == "Please choose the Sample Archive file"; }));
    EXPECT_TRUE(overlay().getState().isActive(DeactiveOverlayState::SampleArchiveNotInstalled)) << "nothing installed yet";
}

TEST_F(EditorSamples, CancellingTheFolderQuestionOpensTheInstallerInstead)
{
    InstallerBoxLog log;
    log.answer = false;
    ScopedFileChooserHook chooser([](const FileChooserRequest&) { return juce::File(); });

    open(productWithOwnSampleMaps(scratch.folder));
    ASSERT_TRUE(showsState(DeactiveOverlayState::SampleArchiveNotInstalled));

    // The layout of this state hides the folder button: its click comes from code here.
    overlay().getChooseSampleFolderButton().triggerClick();
    // triggerClick() only posts the click, so the box appears once the loop is pumped. The false
    // answer then leads to the installer instead of the folder chooser.
    ASSERT_TRUE(test::pumpUntil([&] { return ! log.boxes.empty(); }));

    ASSERT_TRUE(test::pumpUntil([&] { return dynamic_cast<SampleDataImporter*>(editor->getModalComponent()) != nullptr; }));
    ASSERT_FALSE(log.boxes.empty());
    EXPECT_EQ(log.boxes[0].title, "Have you installed the samples yet");
}
