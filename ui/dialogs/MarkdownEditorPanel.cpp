/*
 * Runs a markdown editor tile: a toolbar, one code document with its editor, and an optional link
 * to a preview in another tile. Button clicks arrive in buttonClicked(), which opens choosers,
 * creators or settings; their answers come back later through safe pointers, because the panel may
 * have closed meanwhile. Text enters through replaceText() and leaves through writeTo(). The
 * syncer carries edits to the preview and exists just while one is connected, so it has to go
 * before either the editor or the preview does.
 */
#include "ui/dialogs/MarkdownEditorPanel.h"

#include "code_editor/languages/MarkdownLanguageManager.h"
#include "controller/MainController.h"
#include "controller/files/GlobalSettingManager.h"
#include "markdown/browser/MarkdownPreview.h"
#include "markdown/database/DocumentationCacheWriter.h"
#include "markdown/database/ProjectDocDatabaseHolder.h"
#include "markdown/parser/MarkdownHeader.h"
#include "markdown/parser/MarkdownParser.h"
#include "ui/dialogs/MarkdownEditorPopupComponents.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/MivoMarkdownPreview.h"
#include "ui/dialogs/QuasiModalComponent.h"
#include "ui/dialogs/settings/SettingWindows.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"

namespace mivo
{
namespace
{
// The order must match ButtonIndex: the constructor and createPath() both use the position in this
// array as the button's index.
const char* const buttonIds[] = { "live-preview", "new-file", "open-file", "save-file",
                                  "create-link", "create-image", "create-table", "settings" };

// A page 8 wide and 12 high whose top right corner is cut off by 3.
juce::Path pageOutline()
{
    juce::Path p;
    p.startNewSubPath(2.0f, 0.0f);
    p.lineTo(7.0f, 0.0f);
    p.lineTo(10.0f, 3.0f);
    p.lineTo(10.0f, 12.0f);
    p.lineTo(2.0f, 12.0f);
    p.closeSubPath();
    return p;
}

/** The toolbar's own drawings, each in a 12 x 12 box. */
juce::Path iconFor(int index)
{
    juce::Path p;

    switch (index)
    {
        case MarkdownEditorPanel::livePreview:
            p.addEllipse(0.0f, 3.0f, 12.0f, 6.0f);
            p.addEllipse(4.0f, 4.0f, 4.0f, 4.0f);
            // With even-odd filling, a shape inside another becomes a hole: here the pupil in the
            // eye. Several icons below rely on the same rule.
            p.setUsingNonZeroWinding(false);
            break;
        case MarkdownEditorPanel::newFile:
            p = pageOutline();
            p.addRectangle(5.5f, 4.0f, 1.0f, 6.0f);
            p.addRectangle(3.0f, 6.5f, 6.0f, 1.0f);
            p.setUsingNonZeroWinding(false);
            break;
        case MarkdownEditorPanel::openFile:
            p.startNewSubPath(0.0f, 2.0f);
            p.lineTo(4.0f, 2.0f);
            p.lineTo(5.0f, 3.0f);
            p.lineTo(12.0f, 3.0f);
            p.lineTo(12.0f, 11.0f);
            p.lineTo(0.0f, 11.0f);
            p.closeSubPath();
            break;
        case MarkdownEditorPanel::saveFile:
            p.addRectangle(0.0f, 0.0f, 12.0f, 12.0f);
            p.addRectangle(3.0f, 1.0f, 6.0f, 4.0f);
            p.addRectangle(2.0f, 7.0f, 8.0f, 4.0f);
            p.setUsingNonZeroWinding(false);
            break;
        case MarkdownEditorPanel::createLink:
            p.addRoundedRectangle(0.0f, 4.0f, 7.0f, 4.0f, 2.0f);
            p.addRoundedRectangle(5.0f, 4.0f, 7.0f, 4.0f, 2.0f);
            // The two links overlap from x 5 to 7, and even-odd filling leaves that overlap open.
            p.setUsingNonZeroWinding(false);
            break;
        case MarkdownEditorPanel::createImage:
            p.addRectangle(0.0f, 1.0f, 12.0f, 10.0f);
            p.startNewSubPath(1.0f, 10.0f);
            p.lineTo(5.0f, 5.0f);
            p.lineTo(8.0f, 8.0f);
            p.lineTo(11.0f, 10.0f);
            p.closeSubPath();
            p.setUsingNonZeroWinding(false);
            break;
        case MarkdownEditorPanel::createTable:
            // Nine squares of 3 at a pitch of 4, so each gap is 1 and the last square ends at 11.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    p.addRectangle(c * 4.0f, r * 4.0f, 3.0f, 3.0f);
            break;
        case MarkdownEditorPanel::settings:
            for (int i = 0; i < 8; ++i)
            {
                juce::Path tooth;
                tooth.addRectangle(5.0f, 0.0f, 2.0f, 3.0f);
                // Turns the top tooth about the centre (6, 6) in steps of 45 degrees, which
                // spreads eight of them over the full circle.
                p.addPath(tooth, juce::AffineTransform::rotation(juce::MathConstants<float>::pi * 0.25f * (float) i, 6.0f, 6.0f));
            }
            p.addEllipse(2.0f, 2.0f, 8.0f, 8.0f);
            break;
        default: break;
    }

    return p;
}

// Pairs are replaced first; otherwise the lone carriage return rule would turn each Windows line
// end into two line feeds.
juce::String withLineFeeds(const juce::String& text)
{
    return text.replace("\r\n", "\n").replace("\r", "\n");
}
} // namespace

//==============================================================================
juce::StringArray MarkdownEditorPanel::Factory::getIdList() const
{
    return { buttonIds, numButtons };
}

juce::Path MarkdownEditorPanel::Factory::createPath(const juce::String& name) const
{
    const auto id = MarkdownLinkRecord::normaliseName(name);

    for (int i = 0; i < numButtons - 1; ++i)
        registerId(buttonIds[i]);

    // The position of the matching id selects the drawing. An unknown name falls through to an
    // empty path.
    for (int i = 0; i < numButtons; ++i)
        if (id == buttonIds[i])
            return iconFor(i);

    return {};
}

//==============================================================================
MarkdownEditorPanel::ChooserFunction& MarkdownEditorPanel::chooserHook()
{
    // Returned by reference from a function-local static, so assigning to chooserHook() replaces
    // the chooser for all panels.
    static ChooserFunction hook = [](const ChooserRequest& r, std::function<void(juce::File)> picked) {
        auto chooser = std::make_shared<juce::FileChooser>(r.title, r.start, r.patterns);
        int flags = r.saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode;
        flags |= r.directories ? juce::FileBrowserComponent::canSelectDirectories : juce::FileBrowserComponent::canSelectFiles;

        if (r.warnAboutOverwriting)
            flags |= juce::FileBrowserComponent::warnAboutOverwriting;

        // The callback holds the shared pointer to its own chooser. Without that, the chooser
        // would be destroyed when this function returns, before the user has answered.
        chooser->launchAsync(flags, [chooser, picked](const juce::FileChooser& fc) { picked(fc.getResult()); });
    };

    return hook;
}

std::function<std::unique_ptr<juce::Component>(MarkdownEditorPanel&)> MarkdownEditorPanel::settingsWindowFactory =
    MarkdownEditorPanel::createSettingsWindow;

std::unique_ptr<juce::Component> MarkdownEditorPanel::createSettingsWindow(MarkdownEditorPanel& panel)
{
    // Each link of the chain may be missing; a null anywhere ends in a null window, which
    // showSettings() accepts.
    auto* mc = panel.getController();
    auto* gsm = mc != nullptr ? mc->getGlobalSettingManager() : nullptr;
    auto* settings = gsm != nullptr ? gsm->getSettingsObject() : nullptr;

    if (settings == nullptr)
        return nullptr;

    // No category list: every category.
    return std::make_unique<SettingWindows>(*settings);
}

MarkdownEditorPanel::DocumentWatcher::DocumentWatcher(MarkdownEditorPanel& p)
    : CoallescatedCodeDocumentListener(p.document), panel(p)
{
}

void MarkdownEditorPanel::DocumentWatcher::codeChanged(bool, int, int)
{
    // Connected, the coupling hears the edits itself. Otherwise the first edit with live preview
    // on looks for the controller's current preview, which may have opened after this panel.
    if (panel.syncer != nullptr || ! panel.buttons[livePreview]->getToggleState())
        return;

    // The coupling was created just now and so missed the edit that led here. Its timer is started
    // by hand to make this first edit reach the preview too.
    if (panel.ensurePreviewConnection() && panel.syncer != nullptr)
        panel.syncer->startTimer(previewDelayMilliseconds);
}

void MarkdownEditorPanel::PreviewWatcher::componentBeingDeleted(juce::Component& c)
{
    // Only the component base is left by now: the coupling must not touch the preview's parts.
    c.removeComponentListener(this);

    // The coupling is told before it is destroyed, so that its own clean-up knows the preview is
    // gone.
    if (auto* s = panel.syncer.get())
        s->previewDeleted();

    panel.syncer = nullptr;
}

MarkdownEditorPanel::MarkdownEditorPanel(FloatingTile* parent) : FloatingTileContent(parent)
{
    setName(panelTypeId.toString());

    // Added in index order, which is what makes lookups such as buttons[saveFile] valid.
    for (int i = 0; i < numButtons; ++i)
        addAndMakeVisible(buttons.add(new MivoShapeButton(buttonIds[i], this, icons)));

    buttons[livePreview]->enableToggleMode();
    // Live preview starts switched on; setPreview() reads this state whenever it connects.
    buttons[livePreview]->setToggleStateAndUpdateIcon(true);
    // Live preview off: edits wait for F5.
    buttons[livePreview]->onClick = [this] {
        if (syncer != nullptr)
            syncer->setFollowsEdits(buttons[livePreview]->getToggleState());
    };

    // Exists before the editor and is released after it in the destructor.
    documentWatcher = std::make_unique<DocumentWatcher>(*this);
    editor = std::make_unique<mcl::FullEditor>(textDocument);
    editor->editor.setLanguageManager(std::make_unique<mcl::MarkdownLanguageManager>());
    addAndMakeVisible(*editor);

    setWantsKeyboardFocus(true);
}

MarkdownEditorPanel::~MarkdownEditorPanel()
{
    // Taken down from the outside in: the coupling uses the editor and the preview, and the editor
    // uses the text document. The documents are members declared before these pointers and outlive
    // them all.
    disconnectPreview();
    editor = nullptr;
    documentWatcher = nullptr;
    preview = nullptr;
}

void MarkdownEditorPanel::disconnectPreview()
{
    // Dropped while the preview still exists, then the listener is removed so that the preview's
    // later deletion doesn't call into this panel.
    syncer = nullptr;

    if (auto* p = preview.getComponent())
        p->removeComponentListener(&previewWatcher);
}

void MarkdownEditorPanel::replaceText(const juce::String& text, const juce::String& newTitle)
{
    document.replaceAllContent(text);
    setPanelTitle(newTitle);

    // The layout is refreshed because the title has changed. A panel without a tile, or a tile
    // outside a container, just skips this.
    if (auto* tile = getParentTile())
        if (auto* container = tile->getParentContainer())
            container->refreshLayout();
}

void MarkdownEditorPanel::loadFile(const juce::File& file)
{
    currentFile = file;
    // Broken bytes are replaced: JUCE's reader keeps them, and the editor would read past the text.
    replaceText(DocumentationCacheWriter::readText(file), "Editor - " + file.getFileName());
}

void MarkdownEditorPanel::loadText(const juce::String& text)
{
    // A null file marks the text as unsaved, so the next save() asks for a location.
    currentFile = juce::File();
    replaceText(text, "Editor");
}

// Replaces the present connection. Null returns before anything is touched, so it can't be used to
// disconnect.
void MarkdownEditorPanel::setPreview(MarkdownPreview* newPreview)
{
    if (newPreview == nullptr)
        return;

    // Needed even for the same preview: it removes the old listener and coupling before new ones
    // are made.
    disconnectPreview();
    preview = newPreview;
    newPreview->addComponentListener(&previewWatcher);
    syncer = std::make_unique<mcl::MarkdownPreviewSyncer>(*editor, *newPreview);
    // A new coupling takes over the state of the toggle, which may have been changed while no
    // preview was connected.
    syncer->setFollowsEdits(buttons[livePreview]->getToggleState());
}

bool MarkdownEditorPanel::ensurePreviewConnection()
{
    // The safe pointer turns null when the preview is deleted, so a dead connection leads on to
    // the search for a current one.
    if (preview != nullptr)
        return true;

    if (auto* current = MivoMarkdownPreview::getCurrentPreview(getController()))
    {
        setPreview(current);
        return true;
    }

    return false;
}

juce::File MarkdownEditorPanel::getDocumentationRoot() const
{
    if (auto* mc = getController())
        if (auto* holder = mc->getDocumentationHolder())
            return holder->getDatabaseRootDirectory();

    return {};
}

void MarkdownEditorPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff262626));
}

void MarkdownEditorPanel::resized()
{
    auto* tile = getParentTile();
    auto area = tile != nullptr ? tile->getContentBounds() : getLocalBounds();

    // The toolbar takes up to 46 pixels and its squares follow that height. At 46 an inset of 10
    // leaves icons of 26; at 16 the inset is capped at 8 and the icons shrink to nothing instead
    // of going negative.
    auto toolbar = area.removeFromTop(juce::jmin(46, area.getHeight()));
    const int size = toolbar.getHeight();

    auto place = [size](juce::Component& c, juce::Rectangle<int> square) {
        c.setBounds(square.reduced(juce::jmin(10, size / 2)));
    };

    // The left-hand buttons consume a copy, so the settings button is still placed from the right
    // edge of the whole toolbar. In a narrow tile the two groups can therefore overlap.
    auto row = toolbar;
    place(*buttons[livePreview], row.removeFromLeft(size));
    row.removeFromLeft(20);

    for (int i : { newFile, openFile, saveFile })
        place(*buttons[i], row.removeFromLeft(size));

    row.removeFromLeft(20);

    for (int i : { createLink, createImage, createTable })
        place(*buttons[i], row.removeFromLeft(size));

    place(*buttons[settings], toolbar.removeFromRight(size));

    // Long lines stay readable on wide screens: the editor stops at 2000 pixels and is centred. A
    // width of 2400 leaves 200 free on each side.
    const int w = juce::jmin(area.getWidth(), 2000);
    editor->setBounds(area.withSizeKeepingCentre(w, area.getHeight()));
}

bool MarkdownEditorPanel::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Starts the timer whatever the live preview toggle says, which is how edits are shown while
    // it is off. The key counts as handled even without a preview.
    if (key.getKeyCode() == juce::KeyPress::F5Key && ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown())
    {
        if (syncer != nullptr)
            syncer->startTimer(previewDelayMilliseconds);

        return true;
    }

    // The command modifier is Cmd on macOS and Ctrl elsewhere. Going through the button's click
    // keeps the shortcut and the toolbar on one path.
    if (mods.isCommandDown() && (key.getKeyCode() == 'S' || key.getKeyCode() == 's'))
    {
        buttons[saveFile]->triggerClick();
        return true;
    }

    return false;
}

bool MarkdownEditorPanel::writeTo(const juce::File& file) const
{
    // The two false flags select UTF-8 without a byte order mark. Line ends are unified
    // beforehand, so a document with mixed ones is written with line feeds throughout. The result
    // is false when the file can't be replaced.
    return file.replaceWithText(withLineFeeds(document.getAllContent()), false, false, "\n");
}

void MarkdownEditorPanel::createNewFile(const juce::File& chosen)
{
    currentFile = chosen;
    const auto name = chosen.getFileNameWithoutExtension();

    // A name is accepted when normalising leaves it unchanged, since page links are compared in
    // that normalised form.
    if (MarkdownLinkRecord::normaliseName(name) != name)
    {
        showMessageBox("No valid URL", "You need to use a valid URL for the file name\nNo whitespace, no uppercase", 3,
                       getController());
        return;
    }

    createNewMarkdownFile(chosen.getParentDirectory(), name, "New file");
    // The page is read back from disk, so the editor shows what was really written.
    loadFile(currentFile);

    // The preview's database was built before this page existed, so it is rebuilt to include it.
    if (ensurePreviewConnection())
        if (auto* p = getPreview())
            p->getHolder().rebuildDatabase();
}

void MarkdownEditorPanel::save()
{
    juce::Component::SafePointer<MarkdownEditorPanel> safe(this);

    // Also true for a file that has been deleted since it was loaded; the chooser then starts from
    // the old location. Here the chooser itself warns about overwriting, while the branch for an
    // existing file asks with its own box.
    if (currentFile == juce::File() || ! currentFile.existsAsFile())
    {
        chooserHook()({ "Save file", currentFile, "*.md", true, true }, [safe](juce::File f) {
            if (safe == nullptr || f == juce::File())
                return;

            // Remembered so that the next save goes to the same file without choosing again.
            safe->currentFile = f;
            safe->writeTo(f);
        });
        return;
    }

    // Nothing is written until the answer arrives, and a refusal leaves the file as it was. The
    // text written is the document's content at that later moment.
    showOkCancelBox("Overwrite file", "Do you want to overwrite " + currentFile.getFileName(), 2,
                    [safe](bool ok) {
                        if (ok && safe != nullptr)
                            safe->writeTo(safe->currentFile);
                    },
                    getController());
}

void MarkdownEditorPanel::showCreator(int index)
{
    std::unique_ptr<MarkdownEditorPopupComponents::Base> creator;

    if (index == createTable)
        creator = std::make_unique<MarkdownEditorPopupComponents::TableCreator>(*this);
    else if (index == createImage)
        creator = std::make_unique<MarkdownEditorPopupComponents::ImageCreator>(*this);
    else
        creator = std::make_unique<MarkdownEditorPopupComponents::LinkCreator>(*this);

    auto* tile = getParentTile();

    // Without a tile there is no root to show a popup in, and the creator is freed on return.
    if (tile == nullptr)
        return;

    const auto b = buttons[index]->getBounds();
    // Taken before the ownership moves to the popup, because the focus is set on the creator
    // afterwards.
    auto* c = creator.get();
    // The popup points 15 pixels below the centre of the button that opened it, in this panel's
    // coordinates.
    tile->showComponentInRootPopup(std::move(creator), this, { b.getCentreX(), b.getCentreY() + 15 });

    if (c->isShowing())
        c->grabKeyboardFocus();
}

void MarkdownEditorPanel::showSettings()
{
    if (settingsWindowFactory == nullptr)
        return;

    auto window = settingsWindowFactory(*this);

    // The factory returns null when the controller has no settings, and then nothing opens.
    if (window == nullptr)
        return;

    window->setLookAndFeel(&laf);

    // A window of another kind isn't shown: it stays in the unique pointer and is freed at the
    // end.
    if (auto* q = dynamic_cast<QuasiModalComponent*>(window.get()))
    {
        // Released before it is attached, because the base window takes it over; keeping the
        // unique pointer would delete it twice.
        auto* w = window.release();
        q->setModalBaseWindowComponent(this);

        // Nobody took it: no base window above this panel.
        if (! q->isQuasiModal())
        {
            delete w;
            return;
        }

        if (auto* s = dynamic_cast<SettingWindows*>(w))
            s->getSearchBox().grabKeyboardFocus();
    }
}

void MarkdownEditorPanel::buttonClicked(juce::Button* b)
{
    juce::Component::SafePointer<MarkdownEditorPanel> safe(this);
    // A button that isn't in the toolbar gives index -1 and reaches the default case. So does the
    // live preview button, whose work is done by its onClick.
    const int index = buttons.indexOf(dynamic_cast<MivoShapeButton*>(b));

    switch (index)
    {
        case newFile:
            // The two flags ask for a save dialog that warns about overwriting; the request's last
            // field keeps its default, so files are chosen, not folders. A null file means the
            // user cancelled.
            chooserHook()({ "Create new file", getDocumentationRoot(), "*.md", true, true }, [safe](juce::File f) {
                if (safe != nullptr && f != juce::File())
                    safe->createNewFile(f);
            });
            break;
        case openFile:
            // Leaves the flags at false, which makes it an open dialog.
            chooserHook()({ "Load file", getDocumentationRoot(), "*.md" }, [safe](juce::File f) {
                if (safe != nullptr && f != juce::File())
                    safe->loadFile(f);
            });
            break;
        case saveFile: save(); break;
        case createLink:
        case createImage:
        case createTable: showCreator(index); break;
        case settings: showSettings(); break;
        default: break;
    }
}
} // namespace mivo
