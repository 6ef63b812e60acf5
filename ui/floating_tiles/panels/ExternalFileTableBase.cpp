/*
 * Lists the files loaded in one typed pool and offers actions on them: preview, reveal, reload,
 * drag and insertion into a script editor. The pool belongs to the current expansion or, without
 * one, to the product, and bindToCurrentPool() selects it and moves the listener along. The rows
 * hold no data of their own: a row number is an index that is passed to the pool whenever text or
 * a reference is needed. Each method therefore has to cope with a null pool.
 */
#include "ui/floating_tiles/panels/ExternalFileTableBase.h"

#include "controller/MainController.h"
#include "controller/files/FileHandlerBase.h"
#include "pools/PoolCollection.h"
#include "pools/expansion/Expansion.h"
#include "scripting/interpreter/wrappers/ProcessLauncher.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "code_editor/editor/FullEditor.h"
#include "ui/script_editor/FullEditorLookup.h"
#include "ui/script_editor/LastActiveEditor.h"
#include "ui/widgets/ImageComponentWithMouseCallback.h"

namespace mivo
{
// PreviewComponent ---------------------------------------------------------------------------

template <typename T>
juce::Image ExternalFileTableBase<T>::PreviewComponent::TypedImageProvider::getImage(const MarkdownLinkRecord&, float width)
{
    // The page has one picture: whatever the link says, it is the entry's.
    if (auto* e = entry.get())
        return createPreviewImage(&e->data, width);

    return {};
}

template <typename T>
ExternalFileTableBase<T>::PreviewComponent::PreviewComponent(EntryType* e) : entry(e)
{
    // The text is built from the entry, which the initialiser list has already set. Style and
    // image provider are in place before parse(), and the height is measured only after it.
    renderer = std::make_unique<MarkdownRenderer>(buildPreviewText(), nullptr);

    auto style = renderer->getStyleData();
    style.fontSize = 14.0f;
    style.textColour = juce::Colours::white;
    renderer->setStyleData(style);
    renderer->setImageProvider(new TypedImageProvider(renderer.get(), entry));
    renderer->parse();

    // The 20 extra pixels are the 10 pixel margins that paint() leaves above and below the text.
    setSize(256, (int) renderer->getHeightForWidth(256.0f) + 20);
}

template <typename T>
juce::String ExternalFileTableBase<T>::PreviewComponent::buildPreviewText() const
{
    auto* e = entry.get();

    if (e == nullptr)
        return {};

    // Two spaces before the line break force a new line in Markdown; without them the fields would
    // run together into one paragraph.
    const juce::String nl("  \n");
    const auto& ref = e->reference;
    juce::String s;

    s << "### File" << nl;
    s << "**File:** " << (ref.getMode() == PoolReference::Embedded ? juce::String("Embedded") : ref.getFile().getFullPathName()) << nl;
    s << "**Reference:** " << "`" << ref.getReferenceString() << "`" << nl;
    s << "**Hashcode:** " << juce::String(ref.getHashCode()) << nl;

    if (auto* metadata = e->additionalData.getDynamicObject(); metadata != nullptr && ! e->additionalData.isArray())
    {
        s << "### Metadata" << nl;

        for (const auto& p : metadata->getProperties())
            s << "**" << p.name.toString() << "**: " << p.value.toString() << nl;
    }

    s << "### Preview" << nl;
    s << "![preview](/images/preview)" << nl;
    return s;
}

template <typename T>
void ExternalFileTableBase<T>::PreviewComponent::paint(juce::Graphics& g)
{
    renderer->draw(g, getLocalBounds().toFloat().reduced(10.0f));
}

// CustomSnapshotTableListBox -----------------------------------------------------------------

template <typename T>
juce::ScaledImage ExternalFileTableBase<T>::CustomSnapshotTableListBox::createSnapshotOfRows(const juce::SparseSet<int>&,
                                                                                             int& x, int& y)
{
    // Both are outputs that JUCE uses to position the drag image. They are constant here,
    // whichever row is dragged.
    x = 256;
    y = 128;

    auto* p = owner.getPool();
    // Only the first selected row is pictured, in line with getDragSourceDescription(), which also
    // describes just that row.
    const int row = getSelectedRows().isEmpty() ? 0 : getSelectedRows()[0];
    const auto ref = p != nullptr ? p->getReference(row) : PoolReference();

    if (! ref.isValid())
        return juce::ScaledImage(createMissingImagePlaceholder(256, 128), 1.0);

    auto handle = p->getWeakHandle(ref);

    // A valid reference can still lack data, in which case the placeholder below is used.
    if (auto* data = handle.getData())
        return juce::ScaledImage(createPreviewImage(data, 256.0f), 1.0);

    return juce::ScaledImage(createMissingImagePlaceholder(256, 150), 1.0);
}

// ExternalFileTableBase ----------------------------------------------------------------------

template <typename T>
ExternalFileTableBase<T>::ExternalFileTableBase(FloatingTile* parent)
    : FloatingTileContent(parent), table(*this), previewButton("Preview", this, iconFactory)
{
    cellFont = BuiltInTypefaces::sansRegular.withHeight(13.0f);
    addAndMakeVisible(previewButton);

    if (auto* mc = getController())
        if (auto* handler = mc->getExpansionHandlerIfCreated())
            handler->addListener(this);

    addAndMakeVisible(table);
    table.setModel(this);

    // The header keeps only a pointer to this look, so the member owns it and the destructor
    // detaches it before freeing it.
    headerLookAndFeel = std::make_unique<TableHeaderLookAndFeel>();
    table.getHeader().setLookAndFeel(headerLookAndFeel.get());
    table.getHeader().setSize(getWidth(), 22);
    table.setHeaderHeight(22);

    table.setColour(juce::ListBox::outlineColourId, juce::Colour(0xff808080));
    table.setColour(juce::ListBox::backgroundColourId, juce::Colour(0xff3d3d3d));
    table.setOutlineThickness(0);
    table.getViewport()->setScrollBarsShown(true, false);

    auto& header = table.getHeader();
    header.addColumn("File Name", 1, 60, 30, -1);
    header.addColumn("Size", 2, 50, 30, -1);
    header.addColumn("References", 3, 50, 30, -1);

    // Runs last because it updates the table, which asks the model set above for its row count.
    bindToCurrentPool();
}

template <typename T>
ExternalFileTableBase<T>::~ExternalFileTableBase()
{
    // Leaves both broadcasters first, so neither can call into a table that is being torn down.
    if (auto* mc = getController())
        if (auto* handler = mc->getExpansionHandlerIfCreated())
            handler->removeListener(this);

    if (auto* p = pool.get())
        p->removeListener(this);

    // Detach, then delete: JUCE expects that no component still uses a LookAndFeel when it is
    // destroyed.
    table.getHeader().setLookAndFeel(nullptr);
    table.setModel(nullptr);
    headerLookAndFeel.reset();
}

template <typename T>
void ExternalFileTableBase<T>::bindToCurrentPool()
{
    // Unregisters from the old pool before the pointer changes; afterwards there would be no way
    // to reach it, and it would keep notifying this table.
    if (auto* p = pool.get())
        p->removeListener(this);

    pool = nullptr;

    if (auto* mc = getController())
    {
        PoolCollection* collection = nullptr;
        auto* handler = mc->getExpansionHandlerIfCreated();

        // The current expansion's pools take precedence; the product's pools serve when there is
        // no handler or no current expansion.
        if (auto* e = handler != nullptr ? handler->getCurrentExpansion() : nullptr)
            collection = e->getPoolCollection();
        else
            collection = mc->getProductPoolCollection();

        if (collection != nullptr)
            pool = collection->template getTypedPool<T>();
    }

    if (auto* p = pool.get())
        p->addListener(this);

    // Also runs when no pool was found, so that the rows of the previous one disappear.
    table.updateContent();
    repaint();
}

template <typename T>
juce::Rectangle<int> ExternalFileTableBase<T>::getTopStrip() const
{
    // Area for the size text, inset by 4 pixels. A 300 pixel wide area gives a strip of 292, and a
    // height below 8 gives 0 instead of a negative value.
    auto* tile = getParentTile();
    const auto area = tile != nullptr ? tile->getContentBounds() : getLocalBounds();
    return { 4, area.getY() + 4, juce::jmax(0, area.getWidth() - 8),
             juce::jmax(0, juce::jmin(area.getHeight(), topStripHeight) - 8) };
}

template <typename T>
void ExternalFileTableBase<T>::resized()
{
    auto* tile = getParentTile();
    auto area = tile != nullptr ? tile->getContentBounds() : getLocalBounds();

    const int top = juce::jmin(topStripHeight, area.getHeight());
    auto strip = area.removeFromTop(top).reduced(4);

    // A strip too small for its margins is reset to zero, which gives the preview button empty
    // bounds.
    if (strip.isEmpty())
        strip = {};

    previewButton.setBounds(strip.removeFromRight(juce::jmin(28, strip.getWidth())));
    table.setBounds(0, area.getY(), area.getWidth(), area.getHeight());

    auto& header = table.getHeader();
    // The name column takes what the two 50 pixel columns leave: 300 of 400 pixels. At a width of
    // 120 the remaining 20 is raised to 30, the minimum set for that column.
    header.setColumnWidth(1, juce::jmax(30, getWidth() - 100));
    header.setColumnWidth(2, 50);
    header.setColumnWidth(3, 50);
}

template <typename T>
void ExternalFileTableBase<T>::paint(juce::Graphics& g)
{
    auto* p = pool.get();

    if (p == nullptr)
        return;

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 178));
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    g.drawText(p->getSizeDescription(), getTopStrip(), juce::Justification::centredLeft, true);
}

template <typename T>
int ExternalFileTableBase<T>::getNumRows()
{
    auto* p = pool.get();
    // Sets the valid range for the row numbers that the pool calls in this class receive.
    return p != nullptr ? p->getNumLoadedFiles() : 0;
}

template <typename T>
void ExternalFileTableBase<T>::paintRowBackground(juce::Graphics& g, int row, int, int, bool selected)
{
    // Odd rows get a white veil of about 5 percent. The selection is painted afterwards, so it
    // darkens both kinds of row.
    if (row % 2 == 1)
        g.fillAll(juce::Colours::white.withAlpha((juce::uint8) 13));

    if (selected)
        g.fillAll(juce::Colour(0x44000000));
}

template <typename T>
void ExternalFileTableBase<T>::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    auto* p = pool.get();
    const auto texts = p != nullptr ? p->getTextDataForId(row) : juce::StringArray();
    // Column ids start at 1 and the text array at 0, so column 2 reads texts[1]. With no pool, or
    // with fewer texts than columns, the cell stays blank.
    const auto text = juce::isPositiveAndBelow(columnId - 1, texts.size()) ? texts[columnId - 1] : juce::String();

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 204));
    g.setFont(cellFont);
    g.drawText(text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

template <typename T>
juce::PopupMenu ExternalFileTableBase<T>::createContextMenu() const
{
    juce::PopupMenu m;
    // This method is const but the menu wants a mutable pointer, hence the cast. The look is a
    // member and has to outlive the menu that is shown with it.
    m.setLookAndFeel(const_cast<PopupLookAndFeel*>(&popupLookAndFeel));
    // These ids come back in performMenuItem(). None may be 0, which JUCE reserves for a menu
    // closed without a choice.
    m.addItem(Properties, "Properties");
    m.addItem(ShowInExplorer, "Show in Explorer");
    m.addItem(ReloadFile, "Reload File");
    m.addItem(LoadAllInFolder, "Load all " + getPanelTypeId().toString() + " into pool");
    return m;
}

template <typename T>
void ExternalFileTableBase<T>::cellClicked(int row, int, const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    auto m = createContextMenu();
    // The menu reports back later, when the table may be gone. The safe pointer is null by then
    // and the cast passes that on, so the callback does nothing.
    juce::Component::SafePointer<juce::Component> safe(this);

    PopupLookAndFeel::showAtComponent(m, this, false, [safe, row](int result) {
        if (auto* t = dynamic_cast<ExternalFileTableBase*>(safe.getComponent()))
            t->performMenuItem(result, row);
    });
}

template <typename T>
void ExternalFileTableBase<T>::performMenuItem(int id, int row)
{
    auto* p = pool.get();

    if (p == nullptr)
        return;

    const auto ref = p->getReference(row);

    switch (id)
    {
        case Properties:
        {
            auto handle = p->getWeakHandle(ref);
            // The handle may hold no entry; the preview then has empty text.
            auto preview = std::make_unique<PreviewComponent>(handle.get());

            auto* viewport = table.getViewport();
            const auto screen = table.getScreenPosition();
            // Screen area of the clicked row, for the preview to point at. Row 5 at a row height
            // of 20 starts 100 pixels down the list; scrolled by 40, it appears 60 pixels below
            // the viewport's top.
            const juce::Rectangle<int> area(screen.x + viewport->getX(),
                                            screen.y + viewport->getY() + row * table.getRowHeight() - viewport->getViewPositionY(),
                                            viewport->getViewedComponent() != nullptr ? viewport->getViewedComponent()->getWidth() : 0,
                                            table.getRowHeight());

            // A launcher that has been set replaces the call-out box. Either way, ownership of the
            // preview moves on.
            if (previewLauncher)
                previewLauncher(std::move(preview), area);
            else
                juce::CallOutBox::launchAsynchronously(std::move(preview), area, nullptr);
            break;
        }

        case ShowInExplorer:
            // xdg-open on the folder, started without a shell.
            ProcessLauncher::revealToUser(ref.getFile());
            break;

        case LoadAllInFolder:
            p->loadAllFilesInFolder();
            break;

        case ReloadFile:
            p->loadFromReference(ref, ReloadWeak);
            break;

        default: break;
    }
}

template <typename T>
void ExternalFileTableBase<T>::cellDoubleClicked(int row, int, const juce::MouseEvent&)
{
    auto* p = pool.get();
    auto* mc = getController();

    if (p == nullptr || mc == nullptr)
        return;

    auto* editor = LastActiveEditor::get(*mc);

    // Without an active editor there is nowhere to insert the text, so the double click has no
    // effect.
    if (editor == nullptr)
        return;

    const auto ref = p->getReference(row);

    if (ref.isValid())
        insertTextInFullEditor(editor, ref.getReferenceString());
}

template <typename T>
juce::var ExternalFileTableBase<T>::getDragSourceDescription(const juce::SparseSet<int>& selectedRows)
{
    auto* p = pool.get();

    // An empty var tells JUCE not to start a drag.
    if (p == nullptr || selectedRows.isEmpty())
        return {};

    return p->getReference(selectedRows[0]).toVar();
}

template <typename T>
void ExternalFileTableBase<T>::onEntryRemoved()
{
    // Makes the table ask getNumRows() again; the repaint() after it refreshes the size text in
    // the strip above.
    table.updateContent();
    repaint();
}

// The template bodies live in this source file, so each content type used elsewhere has to be
// instantiated here. A new type without its own line would fail at link time.
template class ExternalFileTableBase<juce::ValueTree>;
template class ExternalFileTableBase<juce::AudioBuffer<float>>;
template class ExternalFileTableBase<SharedFileReference<juce::MidiFile>>;
template class ExternalFileTableBase<juce::Image>;
} // namespace mivo
