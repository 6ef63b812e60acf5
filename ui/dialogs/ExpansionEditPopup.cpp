/*
 * Builds the popup for the current expansion: an editable row for each info property at the top
 * and a markdown table of its content below. Source code, audio and images are counted from the
 * files on disk, sample maps and MIDI files from the pools. rebuild() also adds up the height of
 * the property rows, which resized() later uses to size the panel.
 */
#include "ui/dialogs/ExpansionEditPopup.h"

#include "controller/MainController.h"
#include "pools/PoolDataProvider.h"
#include "pools/SharedPoolBase.h"

namespace mivo
{
namespace
{
struct Count
{
    int items = 0;
    juce::int64 bytes = 0;
};

// Searches subfolders as well; a missing folder gives zero items and zero bytes.
Count countFiles(const juce::File& folder, const juce::String& wildcard)
{
    Count c;

    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator(folder, true, wildcard, juce::File::findFiles))
        {
            ++c.items;
            c.bytes += entry.getFileSize();
        }

    return c;
}

template <class PoolType>
Count countPool(PoolType* pool)
{
    Count c;

    if (pool == nullptr)
        return c;

    int embedded = 0;

    if (auto* provider = pool->getDataProvider())
        embedded = provider->getEmbeddedReferences().size();

    // Takes the larger number instead of the sum: 12 embedded and 3 loaded files count as 12, no
    // embedded and 3 loaded as 3.
    c.items = juce::jmax(embedded, pool->getNumLoadedFiles());
    return c;
}
} // namespace

juce::String ExpansionEditPopup::createContentRow(const juce::String& typeName, int items, juce::int64 bytes)
{
    // Sizes are in units of 1024 * 1024 bytes with one decimal, so 1572864 bytes appear as "1.5
    // MB".
    return "| **" + typeName + "** | " + juce::String(items) + " | `" + juce::String((double) bytes / 1048576.0, 1)
           + " MB` |\n";
}

void ExpansionEditPopup::rebuild()
{
    auto* handler = getHandler();
    auto* e = handler != nullptr ? handler->getCurrentExpansion() : nullptr;

    // Without a current expansion the popup keeps what it shows.
    if (e == nullptr)
        return;

    setName("Edit " + (e->getData() != nullptr ? e->getName() : juce::String()));
    expansionType = e->getExpansionType();

    juce::Array<juce::PropertyComponent*> rows;
    topAreaHeight = 0;

    if (auto* data = e->getData())
    {
        // A ValueTree is a handle to shared data, so this copy still edits the expansion's own
        // properties.
        auto tree = data->tree;
        auto* um = getMainController()->getControlUndoManager();

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto id = tree.getPropertyName(i);
            // The row is bound to the property itself, so an edit goes straight into the tree
            // through the undo manager, with no separate save step.
            auto* row = new juce::TextPropertyComponent(tree.getPropertyAsValue(id, um), id.toString(), 100, false);
            row->setLookAndFeel(&plaf);
            topAreaHeight += row->getPreferredHeight();
            rows.add(row);
        }
    }

    // The panel takes ownership of the rows. They use plaf, which is declared before the panel and
    // so is destroyed after them.
    panel.addProperties(rows);
    addAndMakeVisible(panel);

    auto subFolder = [e](int type) { return e->getSubDirectory(type); };
    const auto typeName = [](int type) { return FileHandlerBase::getSubDirectoryName(type).trimCharactersAtEnd("/"); };

    juce::String text = "### Expansion Content\n| Type | Items | Size |\n| ===== | == | == |\n";
    const auto code = countFiles(subFolder(FileHandlerBase::AdditionalSourceCode), "*.*");
    text << createContentRow(typeName(FileHandlerBase::AdditionalSourceCode), code.items, code.bytes);
    const auto audio = countFiles(subFolder(FileHandlerBase::AudioFiles),
                                  "*.wav;*.aif;*.aiff;*.mlac;*.flac;*.WAV;*.AIF;*.AIFF;*.MLAC;*.FLAC");
    text << createContentRow(typeName(FileHandlerBase::AudioFiles), audio.items, audio.bytes);
    auto* pools = e->getPoolCollection();
    const auto maps = countPool(pools != nullptr ? pools->getSampleMapPool() : nullptr);
    text << createContentRow(typeName(FileHandlerBase::SampleMaps), maps.items, maps.bytes);
    const auto images = countFiles(subFolder(FileHandlerBase::Images), "*.jpg;*.png;*.PNG;*.JPG");
    text << createContentRow(typeName(FileHandlerBase::Images), images.items, images.bytes);
    const auto midi = countPool(pools != nullptr ? pools->getMidiFilePool() : nullptr);
    text << createContentRow(typeName(FileHandlerBase::MidiFiles), midi.items, midi.bytes);

    // Must follow the loop over the properties, since topAreaHeight is only complete then.
    setMarkdownText(text, 350, topAreaHeight);
}

void ExpansionEditPopup::resized()
{
    ExpansionPopupBase::resized();
    // The panel gets exactly the height of its rows, or the popup's height if that is smaller.
    panel.setBounds(0, 0, getWidth(), juce::jmin(getHeight(), topAreaHeight));
}
} // namespace mivo
