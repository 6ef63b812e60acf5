/*
 * Builds the small forms that insert links, tables and images into the markdown editor. Each
 * creator fills a property panel bound to its values and hands the rows to finishRows(), which
 * sizes the form. The insert button, Return and F5 all end in the base's buttonClicked(), which
 * asks the creator for its text, inserts it and closes the popup. The connected preview supplies
 * defaults, icon factories and the documentation folder, so without it a form has no rows.
 */
#include "ui/dialogs/MarkdownEditorPopupComponents.h"

#include "markdown/browser/MarkdownPreview.h"
#include "markdown/database/GlobalPathProvider.h"
#include "markdown/database/MarkdownDatabaseHolder.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/dialogs/MarkdownEditorPanel.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

namespace mivo
{
namespace
{
// Looks for the provider by type among the preview's image providers; a missing preview counts as
// not having one.
bool hasGlobalPathProvider(MarkdownPreview* p)
{
    if (p == nullptr)
        return false;

    for (int i = 0; i < p->renderer.getNumImageProviders(); ++i)
        if (dynamic_cast<MarkdownParser::GlobalPathProvider*>(p->renderer.getImageProvider(i)) != nullptr)
            return true;

    return false;
}

// Returns a raw pointer because the property panel takes ownership of its rows. A single-line row
// is set to 25 high; a multi-line row keeps the height JUCE gives it.
juce::PropertyComponent* textRow(juce::Value& v, const juce::String& name, int maxChars, bool multiLine)
{
    auto* row = new juce::TextPropertyComponent(v, name, maxChars, multiLine);

    if (! multiLine)
        row->setPreferredHeight(25);

    return row;
}

juce::PropertyComponent* choiceRow(juce::Value& v, const juce::String& name, const juce::StringArray& choices)
{
    juce::Array<juce::var> values;

    // The values are the shown texts themselves, so the bound value holds a name such as a factory
    // id, not a position in the list.
    for (const auto& c : choices)
        values.add(c);

    auto* row = new juce::ChoicePropertyComponent(v, name, choices, values);
    row->setPreferredHeight(25);
    return row;
}

/** Closes the popup that shows a creator; later, because the click that asks is still running. */
void closePopupOf(juce::Component& c)
{
    // Looked up now, while the creator is still inside its popup; the safe pointer covers a popup
    // that closes before the posted call runs.
    juce::Component::SafePointer<FloatingTilePopup> popup(c.findParentComponentOfClass<FloatingTilePopup>());

    juce::MessageManager::callAsync([popup] {
        if (popup == nullptr)
            return;

        auto* root = popup->findParentComponentOfClass<FloatingTile>();

        if (root == nullptr)
            return;

        // The root's current popup is closed by showing nothing in its place. One that has been
        // detached is no longer the current popup and has to be removed on its own.
        if (root->getCurrentPopup() == popup.getComponent())
            root->showComponentInRootPopup(nullptr, nullptr, {});
        else
            root->removeDetachedPopup(popup.getComponent());
    });
}
} // namespace

//==============================================================================
MarkdownEditorPopupComponents::Base::Base(MarkdownEditorPanel& p) : parent(p)
{
    setLookAndFeel(&laf);
    insertButton.setLookAndFeel(&buttonLaf);
    insertButton.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    insertButton.addListener(this);
    addAndMakeVisible(propertyPanel);
    addAndMakeVisible(insertButton);
    setWantsKeyboardFocus(true);
}

MarkdownEditorPopupComponents::Base::~Base()
{
    // JUCE requires a look-and-feel to be released by its components before it is destroyed, and
    // both belong to this object.
    insertButton.setLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
}

void MarkdownEditorPopupComponents::Base::finishRows(juce::Array<juce::PropertyComponent*> rows, int width)
{
    if (! rows.isEmpty())
        propertyPanel.addProperties(rows);

    // The extra 40 are the title strip of 20 at the top and the button of 20 at the bottom,
    // matching resized().
    setSize(width, propertyPanel.getTotalContentHeight() + 40);
}

juce::File MarkdownEditorPopupComponents::Base::getDocumentationRoot() const
{
    // Asks the preview's holder, so images are stored beside the pages that the connected preview
    // shows. Without a preview the root is a null file.
    if (auto* p = parent.getPreview())
        return p->getHolder().getDatabaseRootDirectory();

    return {};
}

void MarkdownEditorPopupComponents::Base::resized()
{
    auto b = getLocalBounds();
    // The button gets its space first, then the title, then the rows. At a height of 30 that means
    // 20, 10 and nothing.
    insertButton.setBounds(b.removeFromBottom(juce::jmin(b.getHeight(), 20)));
    b.removeFromTop(juce::jmin(b.getHeight(), 20));
    propertyPanel.setBounds(b);
}

void MarkdownEditorPopupComponents::Base::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff222222));
    g.setColour(juce::Colours::white);
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    g.drawText(getTitle(), 0, 0, getWidth(), juce::jmin(getHeight(), 20), juce::Justification::centred);
}

bool MarkdownEditorPopupComponents::Base::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown();

    // Modified keys are left to others; the plain ones trigger the button, so keyboard and mouse
    // take the same path.
    if (plain && (key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::F5Key))
    {
        insertButton.triggerClick();
        return true;
    }

    return false;
}

void MarkdownEditorPopupComponents::Base::buttonClicked(juce::Button*)
{
    // Read before the popup is closed, because the text comes from this form's own values. An
    // empty text inserts nothing, yet the form still closes.
    const auto text = getTextToInsert();
    auto& editor = parent.getEditor();
    editor.insert(text);

    juce::Component::SafePointer<juce::Component> safeEditor(&editor);
    // Giving the focus back is posted, so it happens after the click has finished, and skipped if
    // the editor has gone or is hidden by then.
    juce::MessageManager::callAsync([safeEditor] {
        if (safeEditor != nullptr && safeEditor->isShowing())
            safeEditor->grabKeyboardFocus();
    });

    closePopupOf(*this);
}

//==============================================================================
MarkdownEditorPopupComponents::LinkCreator::LinkCreator(MarkdownEditorPanel& p) : Base(p)
{
    juce::Array<juce::PropertyComponent*> rows;

    if (auto* preview = p.getPreview())
    {
        url = preview->renderer.getLastLink().toString(MarkdownLinkRecord::FullUrl);
        // Any text on the clipboard takes precedence over the link last used in the preview, on
        // the assumption that a URL was just copied. It isn't checked for being one.
        const auto clip = juce::SystemClipboard::getTextFromClipboard();

        if (clip.isNotEmpty())
            url = clip;

        auto& doc = p.getEditor().getTextDocument();
        // The name is taken from the last selection, then from the first keyword in the page's
        // header, then falls back to the word Link. A page without keywords is fine, since
        // indexing past the end of a string array gives an empty string.
        auto selected = doc.getNumSelections() > 0 ? doc.getSelectionContent(doc.getSelections().getLast()) : juce::String();

        if (selected.isEmpty())
            selected = preview->renderer.getHeader().getKeywords()[0];

        name = selected.isEmpty() ? juce::String("Link") : selected;

        rows.add(textRow(name, "Link Name", 255, false));
        rows.add(textRow(url, "Link URL", 1024, false));
    }

    finishRows(rows, 500);
}

juce::String MarkdownEditorPopupComponents::LinkCreator::getTextToInsert()
{
    return "[" + name.toString() + "](" + url.toString() + ")";
}

//==============================================================================
MarkdownEditorPopupComponents::TableCreator::TableCreator(MarkdownEditorPanel& p) : Base(p)
{
    juce::Array<juce::PropertyComponent*> rows;

    if (hasGlobalPathProvider(p.getPreview()))
    {
        rows.add(textRow(columns, "Columns", 1024, true));
        // The local array of rows hides the member of the same name, so the bound value needs the
        // explicit this.
        rows.add(textRow(this->rows, "Number of rows", 2, false));
        rows.add(choiceRow(iconTable, "Icon table", MarkdownParser::GlobalPathProvider::getFactoryIds()));
    }

    finishRows(rows, 300);
}

// One line of the text is one column. The lines A and B with 1 row give a header with A and B, a
// separator with two dashed cells, and one line with two placeholder cells.
juce::String MarkdownEditorPopupComponents::TableCreator::createTable(const juce::String& columnText, int numRows)
{
    juce::StringArray names;
    names.addLines(columnText);

    juce::String s;
    s << "|";

    for (const auto& n : names)
        s << " " << n.trim() << " |";

    s << "\n|";

    for (int i = 0; i < names.size(); ++i)
        s << " --- |";

    s << "\n";

    // Zero or a negative number adds no rows and leaves just the header and the separator.
    for (int r = 0; r < numRows; ++r)
    {
        s << "|";

        for (int i = 0; i < names.size(); ++i)
            s << " cell |";

        s << "\n";
    }

    return s;
}

juce::String MarkdownEditorPopupComponents::TableCreator::getTextToInsert()
{
    if (iconTable.toString().isNotEmpty())
        return {};

    // Text that isn't a number is read as 0, which gives a table without rows.
    return createTable(columns.toString(), rows.toString().getIntValue());
}

//==============================================================================
MarkdownEditorPopupComponents::ImageCreator::FileDropper::FileDropper(const juce::File& browseStart)
    : juce::PropertyComponent("File", 32),
      chooser("File", juce::File(), true, false, false, "*.png;*.PNG;*.jpg;*.JPG;*.gif;*.GIF;*.svg;*.SVG", {},
              "Select image file")
{
    // Sets just where browsing begins. The current file stays empty until the user picks one, so
    // an untouched row inserts no image.
    chooser.setDefaultBrowseTarget(browseStart);
    addAndMakeVisible(chooser);
}

MarkdownEditorPopupComponents::ImageCreator::IconSelector::Content::Content()
{
    // Item ids start at 1 because a combo box reports 0 when nothing is selected, and
    // getIconLink() depends on that.
    sizeList.addItemList({ "32px", "48px", "64px", "full" }, 1);
    sizeList.setSelectedId(1, juce::dontSendNotification);
    iconList.setTextWhenNothingSelected("Select a icon factory");
    iconList.setTextWhenNoChoicesAvailable("Select a icon factory");
    iconList.addListener(this);
    sizeList.addListener(this);
    addAndMakeVisible(iconList);
    addAndMakeVisible(sizeList);
}

void MarkdownEditorPopupComponents::ImageCreator::IconSelector::Content::setFactory(const PathFactory* f)
{
    // The factory is borrowed, not owned. Null leaves an empty list, and the old outline is
    // cleared as well so that no icon from the previous factory stays on screen.
    factory = f;
    iconList.clear(juce::dontSendNotification);
    outline.clear();

    if (factory != nullptr)
        iconList.addItemList(factory->getIdList(), 1);

    repaint();
}

void MarkdownEditorPopupComponents::ImageCreator::IconSelector::Content::comboBoxChanged(juce::ComboBox* box)
{
    // The size list also reports here but doesn't affect the preview, which is scaled to the area
    // in any case.
    if (box != &iconList || factory == nullptr)
        return;

    outline = factory->createPath(iconList.getText());

    // An empty path or area has no usable scale. The outline was fetched afresh above, so repeated
    // resizing doesn't add one transform to another.
    if (! outline.isEmpty() && ! previewArea.isEmpty())
        outline.applyTransform(outline.getTransformToScaleToFit(previewArea, true));

    repaint();
}

void MarkdownEditorPopupComponents::ImageCreator::IconSelector::Content::resized()
{
    auto b = getLocalBounds();
    iconList.setBounds(b.removeFromTop(24));
    sizeList.setBounds(b.removeFromTop(24));
    // The inset is 5, but at most half the width or height, so a tiny box gives an empty area
    // instead of a negative one.
    previewArea = b.reduced(juce::jmin(5, b.getWidth() / 2, b.getHeight() / 2)).toFloat();
    // Fits the chosen icon into the new area, and so has to come after previewArea is set.
    comboBoxChanged(&iconList);
}

void MarkdownEditorPopupComponents::ImageCreator::IconSelector::Content::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff333333));
    g.setColour(juce::Colours::white);
    g.fillPath(outline);
}

MarkdownEditorPopupComponents::ImageCreator::IconSelector::IconSelector(juce::Value& factoryName_)
    : juce::PropertyComponent("Icon", 120)
{
    // Shares its source with the creator's value, which the factory choice row also edits.
    // Choosing a factory there therefore arrives in valueChanged() without the two rows knowing
    // each other.
    factoryValue.referTo(factoryName_);
    factoryValue.addListener(this);
    addAndMakeVisible(content);
}

MarkdownEditorPopupComponents::ImageCreator::IconSelector::~IconSelector()
{
    factoryValue.removeListener(this);
}

void MarkdownEditorPopupComponents::ImageCreator::IconSelector::valueChanged(juce::Value& v)
{
    factoryName = v.toString();
    // An empty name clears the icon list.
    content.setFactory(factoryName.isNotEmpty() ? MarkdownParser::GlobalPathProvider::getFactory(factoryName) : nullptr);
}

juce::String MarkdownEditorPopupComponents::ImageCreator::IconSelector::getIconLink() const
{
    if (content.iconList.getSelectedId() == 0)
        return {};

    const auto icon = content.iconList.getText();
    // The size becomes a suffix of the image link: the icon save at 48px gives
    // /images/icon_save:48px. The entry full means the natural size and adds no suffix.
    auto size = ":" + content.sizeList.getText();

    if (size == ":full")
        size = {};

    return "![" + icon + "](/images/icon_" + icon + size + ")";
}

MarkdownEditorPopupComponents::ImageCreator::ImageCreator(MarkdownEditorPanel& p) : Base(p)
{
    juce::Array<juce::PropertyComponent*> rows;

    if (p.getPreview() != nullptr)
    {
        auto* dropper = new FileDropper(getDocumentationRoot());
        auto* selector = new IconSelector(iconFactory);
        // Kept to read the user's choice on insert; the property panel owns both rows once
        // finishRows() has added them.
        fileDropper = dropper;
        iconSelector = selector;

        rows.add(dropper);
        rows.add(textRow(fileName, "Custom file name", 255, false));
        rows.add(choiceRow(iconFactory, "Icon Factory", MarkdownParser::GlobalPathProvider::getFactoryIds()));
        rows.add(selector);
    }

    finishRows(rows, 300);
}

juce::String MarkdownEditorPopupComponents::ImageCreator::createFileLink(const juce::File& root, const juce::File& source,
                                                                         const juce::String& customName)
{
    const auto folder = root.getChildFile(imageFolder);
    auto target = source;

    // An image already inside the image folder is linked where it lies, and a custom name is then
    // ignored. Anything else is copied in first.
    if (! source.isAChildOf(folder))
    {
        // The custom name replaces the stem but keeps the extension: photo.png with the name logo
        // becomes logo.png.
        const auto name = customName.isNotEmpty() ? customName + source.getFileExtension() : source.getFileName();
        target = folder.getChildFile(name);

        // A name from the field must not leave the image folder.
        if (! target.isAChildOf(folder))
            return {};

        // Created after the name has been accepted, so a refused name leaves no empty folder
        // behind. A failed copy returns an empty text, and thus no link to a missing image.
        folder.createDirectory();

        if (target != source && ! source.copyFileTo(target))
            return {};
    }

    // The whole path: an anchor would keep only the folder.
    const auto link = MarkdownLinkRecord::getSanitizedUrl("/" + target.getRelativePathFrom(root).replaceCharacter('\\', '/'));
    // The file's stem serves as the alternative text, and the trailing space separates the image
    // from what is typed next.
    return "![" + target.getFileNameWithoutExtension() + "](" + link + ") ";
}

juce::String MarkdownEditorPopupComponents::ImageCreator::getTextToInsert()
{
    if (parent.getPreview() == nullptr)
        return {};

    // An icon selected in the list wins over a dropped file; the file is considered when no icon
    // is chosen.
    if (iconSelector != nullptr)
        if (auto icon = iconSelector->getIconLink(); icon.isNotEmpty())
            return icon;

    if (fileDropper == nullptr)
        return {};

    const auto source = fileDropper->getCurrentFile();

    // Covers an empty file row as well as a typed path that doesn't exist.
    if (! source.existsAsFile())
        return {};

    return createFileLink(getDocumentationRoot(), source, fileName.toString());
}
} // namespace mivo
