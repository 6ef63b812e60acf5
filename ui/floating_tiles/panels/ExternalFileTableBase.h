#pragma once

#include "markdown/rendering/MarkdownRenderer.h"
#include "pools/SharedPoolBase.h"
#include "pools/expansion/ExpansionHandler.h"
#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/floating_tiles/PoolTableHelpers.h"
#include "ui/widgets/MivoShapeButton.h"
#include "ui/widgets/PopupLookAndFeel.h"
#include "ui/widgets/TableHeaderLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <type_traits>

namespace mivo
{
/** A panel that lists the entries of one typed pool (sample maps, audio files, MIDI files or
    images) with their size and reference count. It lists the current expansion's pool, else the
    instrument's own, and follows both. Rows drag their reference; the menu previews, reveals,
    reloads and loads the whole folder. */
template <typename T>
class ExternalFileTableBase : public juce::Component,
                              public FloatingTileContent,
                              public juce::TableListBoxModel,
                              public PoolBase::Listener,
                              public juce::DragAndDropContainer,
                              public juce::Button::Listener,
                              public ExpansionHandler::Listener
{
public:
    using PoolType = SharedPoolBase<T>;
    using EntryType = PoolEntry<T>;

    enum MenuId
    {
        Properties = 1,
        ShowInExplorer = 2,
        LoadAllInFolder = 3,
        ReloadFile = 4
    };

    static constexpr int topStripHeight = 32;

    /** The markdown page about one entry with a picture of its data. */
    class PreviewComponent : public juce::Component
    {
    public:
        /** Gives the markdown renderer the entry's picture for any image link. */
        class TypedImageProvider : public MarkdownParser::ImageProvider
        {
        public:
            TypedImageProvider(MarkdownParser* parser, juce::WeakReference<EntryType> e)
                : MarkdownParser::ImageProvider(parser), entry(std::move(e))
            {
            }

            int getPriority() const override { return 2; }
            juce::Image getImage(const MarkdownLinkRecord& link, float width) override;
            MarkdownParser::ImageProvider* clone(MarkdownParser* newParser) const override
            {
                return new TypedImageProvider(newParser, entry);
            }
            juce::Identifier getId() const override { return "PoolPreviewImageProvider"; }

        private:
            juce::WeakReference<EntryType> entry;
        };

        explicit PreviewComponent(EntryType* entry);

        juce::String buildPreviewText() const;
        MarkdownRenderer& getRenderer() noexcept { return *renderer; }

        void paint(juce::Graphics& g) override;

    private:
        juce::WeakReference<EntryType> entry;
        std::unique_ptr<MarkdownRenderer> renderer;
    };

    /** The list, whose drag image pictures the dragged entry. */
    class CustomSnapshotTableListBox : public juce::TableListBox
    {
    public:
        explicit CustomSnapshotTableListBox(ExternalFileTableBase& o) : juce::TableListBox({}, nullptr), owner(o) {}
        juce::ScaledImage createSnapshotOfRows(const juce::SparseSet<int>& rows, int& x, int& y) override;

    private:
        ExternalFileTableBase& owner;
    };

    /** The entry's picture at the width (the drag image and the preview's). */
    static juce::Image createPreviewImage(const T* data, float width)
    {
        if constexpr (std::is_same_v<T, juce::ValueTree>)
            return PoolTableHelpers::createSampleMapPreview(data, width);
        else if constexpr (std::is_same_v<T, juce::AudioBuffer<float>>)
            return PoolTableHelpers::createAudioFilePreview(data, width);
        else if constexpr (std::is_same_v<T, juce::Image>)
            return PoolTableHelpers::createImagePreview(data, width);
        else
            return PoolTableHelpers::createMidiFilePreview(data != nullptr ? &data->getFile() : nullptr, width);
    }

    explicit ExternalFileTableBase(FloatingTile* parent);
    ~ExternalFileTableBase() override;

    static juce::Identifier getPanelId() { return PoolType::getPoolName(); }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return true; }

    /** Lists the current expansion's pool, else the instrument's own. */
    void bindToCurrentPool();
    PoolType* getPool() const { return pool.get(); }

    juce::PopupMenu createContextMenu() const;
    void performMenuItem(int id, int row);

    CustomSnapshotTableListBox& getTable() noexcept { return table; }
    juce::Button& getPreviewButton() noexcept { return previewButton; }

    /** Where the statistics text goes: the top strip less 4 pixels on every side. */
    juce::Rectangle<int> getTopStrip() const;

    /** Shows the preview of "Properties" pointing at the row's screen area; a call-out box
        unless set (tests look at what it shows). */
    std::function<void(std::unique_ptr<PreviewComponent>, juce::Rectangle<int> screenArea)> previewLauncher;

    // juce::Component
    void paint(juce::Graphics& g) override;
    void resized() override;

    // juce::TableListBoxModel
    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent& e) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent& e) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>& selectedRows) override;
    void sortOrderChanged(int, bool) override {}

    // PoolBase::Listener
    void onEntryAdded() override { onEntryRemoved(); }
    void onEntryRemoved() override;
    void onEntryChanged(PoolReference) override { onEntryRemoved(); }

    void buttonClicked(juce::Button*) override {}

    // ExpansionHandler::Listener
    void currentExpansionChanged(Expansion*) override { bindToCurrentPool(); }

private:
    juce::WeakReference<PoolType> pool;
    PopupLookAndFeel popupLookAndFeel;
    CustomSnapshotTableListBox table;
    PoolTableHelpers::Factory iconFactory;
    MivoShapeButton previewButton;
    juce::Font cellFont;
    std::unique_ptr<TableHeaderLookAndFeel> headerLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE(ExternalFileTableBase)
};

using SampleMapPoolTable = ExternalFileTableBase<juce::ValueTree>;
using AudioFilePoolTable = ExternalFileTableBase<juce::AudioBuffer<float>>;
using MidiFilePoolTable = ExternalFileTableBase<SharedFileReference<juce::MidiFile>>;
using ImagePoolTable = ExternalFileTableBase<juce::Image>;

extern template class ExternalFileTableBase<juce::ValueTree>;
extern template class ExternalFileTableBase<juce::AudioBuffer<float>>;
extern template class ExternalFileTableBase<SharedFileReference<juce::MidiFile>>;
extern template class ExternalFileTableBase<juce::Image>;
} // namespace mivo
