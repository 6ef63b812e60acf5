/*
 * Adds an editing mode to the markdown preview and opens its pages in editor tabs. enableEditing
 * makes sure a repository folder is set up, asking for one if needed, and finishSwitch then runs
 * the updater and rearranges the tiles around the preview. editCurrentPage finds or creates the
 * file behind a link and passes it to openEditor. The dialogs answer later through callbacks,
 * which hold a SafePointer because the preview may be gone by then. A static map records the
 * current preview for each controller.
 */
#include "ui/dialogs/MivoMarkdownPreview.h"

#include "controller/MainController.h"
#include "controller/files/FrontendHandler.h"
#include "controller/files/GlobalSettingManager.h"
#include "controller/settings/SettingIds.h"
#include "controller/settings/SettingsData.h"
#include "markdown/browser/MarkdownPreviewTopbar.h"
#include "markdown/database/MarkdownDatabaseHolder.h"
#include "markdown/parser/MarkdownHeader.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/docs/DocUpdater.h"
#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <map>

namespace mivo
{
namespace
{
// Entries are SafePointers, so a preview deleted without being taken out of the map reads as null
// instead of dangling.
std::map<MainController*, juce::Component::SafePointer<MarkdownPreview>>& currentPreviews()
{
    static std::map<MainController*, juce::Component::SafePointer<MarkdownPreview>> previews;
    return previews;
}

// Searches depth first: a container that is itself a tab component wins over its children, and
// children are tried in order. Null comes back for a null tile, a tile whose panel is no
// container, or a tree without tabs.
FloatingTabComponent* findFirstTabs(FloatingTile* tile)
{
    if (tile == nullptr)
        return nullptr;

    auto* container = dynamic_cast<FloatingTileContainer*>(tile->getPanel());

    if (container == nullptr)
        return nullptr;

    if (auto* tabs = dynamic_cast<FloatingTabComponent*>(container))
        return tabs;

    for (int i = 0; i < container->getNumComponents(); ++i)
        if (auto* tabs = findFirstTabs(container->getComponent(i)))
            return tabs;

    return nullptr;
}
} // namespace

// Returned by reference so that the updater can be replaced. An empty function is allowed;
// finishSwitch then skips the update but still switches the layout.
MivoMarkdownPreview::UpdaterFunction& MivoMarkdownPreview::updaterHook()
{
    static UpdaterFunction hook = runDocUpdater;
    return hook;
}

void MivoMarkdownPreview::runDocUpdater(MivoMarkdownPreview& p, bool interactive, bool editing)
{
    // The second argument is the inverse of interactive: an unattended update passes true.
    auto* updater = new DocUpdater(p.getHolder(), ! interactive, editing, p.mc);
    updater->setModalBaseWindowComponent(&p);

    // With a base window found, the dialog is already attached to it and needs no window of its
    // own.
    if (updater->isQuasiModal())
        return;

    // No base window above the preview: the dialog stays a window of its own. A fast update
    // runs unseen and deletes itself when done; the interactive one is shown to be answered.
    if (interactive)
    {
        if (! updater->isOnDesktop())
            updater->addToDesktop(juce::ComponentPeer::windowHasDropShadow);

        updater->centreWithSize(updater->getWidth(), updater->getHeight());
        updater->setVisible(true);
    }
}

MivoMarkdownPreview::MivoMarkdownPreview(MainController* controller, MarkdownDatabaseHolder& h)
    : MarkdownPreview(h), mc(controller)
{
    // The newest preview becomes the current one for its controller and replaces an earlier entry.
    setCurrentPreview(mc, this);
}

MivoMarkdownPreview::~MivoMarkdownPreview()
{
    auto& previews = currentPreviews();

    // Erases the entry just when it still points here. If A and then B were created for one
    // controller, deleting A must leave B registered.
    if (auto it = previews.find(mc); it != previews.end() && it->second.getComponent() == this)
        previews.erase(it);
}

MarkdownPreview* MivoMarkdownPreview::getCurrentPreview(MainController* mc)
{
    auto& previews = currentPreviews();
    // Uses find because operator[] would add an empty entry for an unknown controller.
    auto it = previews.find(mc);
    return it != previews.end() ? it->second.getComponent() : nullptr;
}

void MivoMarkdownPreview::setCurrentPreview(MainController* mc, MarkdownPreview* p)
{
    currentPreviews()[mc] = p;
}

bool MivoMarkdownPreview::isRepositoryFolder(const juce::File& folder)
{
    // A repository root is recognised by its "mivo-modules" subfolder, so choosing a folder inside
    // or above the root is refused.
    return folder.isDirectory() && folder.getChildFile("mivo-modules").isDirectory();
}

juce::File MivoMarkdownPreview::getDocSettingsFile()
{
    return FrontendHandler::getAppDataDirectory().getChildFile("DocSettings.xml");
}

void MivoMarkdownPreview::setEditToggle(bool on)
{
    if (topbar != nullptr)
        topbar->editButton.setToggleStateAndUpdateIcon(on);
}

bool MivoMarkdownPreview::storeRepositoryFolder(const juce::File& folder)
{
    // Without a controller, setting manager or settings object there is nowhere to store the
    // folder, and the caller reports the failure.
    auto* gsm = mc != nullptr ? mc->getGlobalSettingManager() : nullptr;
    auto* settings = gsm != nullptr ? gsm->getSettingsObject() : nullptr;

    if (settings == nullptr)
        return false;

    // The setting has to be changed first, because the XML below is made from the settings tree.
    if (settings->setSetting(DocumentationSettingIds::DocRepository, folder.getFullPathName()).failed())
        return false;

    // Just the documentation category is written. If it is missing, getChildWithName gives an
    // invalid tree and createXml returns null, which ends in false below.
    const auto category = settings->getTree().getChildWithName(SettingFileIds::DocSettings);
    auto xml = category.createXml();

    if (xml == nullptr)
        return false;

    const auto file = getDocSettingsFile();
    // The folder may not exist yet on a first run. If it can't be created, writeTo fails and its
    // false is returned.
    file.getParentDirectory().createDirectory();
    return xml->writeTo(file);
}

void MivoMarkdownPreview::enableEditing(bool shouldBeEnabled)
{
    // Ignoring a repeated state keeps the update and its dialogs from running twice.
    if (shouldBeEnabled == editingEnabled)
        return;

    // Switching off never needs a folder; switching on goes straight ahead if the database
    // directory is already known.
    if (! shouldBeEnabled || getHolder().databaseDirectoryInitialised())
    {
        finishSwitch(shouldBeEnabled);
        return;
    }

    juce::Component::SafePointer<MivoMarkdownPreview> safe(this);

    // editingEnabled stays false while these dialogs are open, so a refusal or failure on the way
    // has only the toggle button to put back.
    showOkCancelBox(
        "Setup documentation repository for editing",
        "You haven't setup a folder for the mivo_documentation repository. Do you want to do this now?\n"
        "If you want to edit this documentation, you have to clone the mivo_documentation repository and select the folder here.",
        2,
        [safe](bool ok) {
            if (safe == nullptr)
                return;

            if (! ok)
            {
                safe->setEditToggle(false);
                return;
            }

            // Runs from inside the first answer, so the preview is checked again once a folder
            // arrives: it can be closed while the chooser is open.
            MarkdownEditorPanel::chooserHook()({ "Select mivo_documentation repository folder", {}, "*", false, false, true },
                                               [safe](juce::File folder) {
                                                   if (safe == nullptr)
                                                       return;

                                                   // Without a repository there is nothing to edit.
                                                   if (folder == juce::File())
                                                   {
                                                       safe->setEditToggle(false);
                                                       return;
                                                   }

                                                   if (! isRepositoryFolder(folder))
                                                   {
                                                       showMessageBox("Invalid folder",
                                                                      "The directory you specified isn't the repository root folder.\n"
                                                                      "Please pull the latest state and select the root folder",
                                                                      3, safe->mc);
                                                       safe->setEditToggle(false);
                                                       return;
                                                   }

                                                   if (! safe->storeRepositoryFolder(folder))
                                                   {
                                                       showMessageBox("Setup failed",
                                                                      "The documentation folder could not be stored in " +
                                                                          getDocSettingsFile().getFullPathName(),
                                                                      3, safe->mc);
                                                       safe->setEditToggle(false);
                                                       return;
                                                   }

                                                   showMessageBox("Success",
                                                                  "You've setup the documentation folder successfully. You can start editing the "
                                                                  "files and make pull requests to improve this documentation.",
                                                                  0, safe->mc);
                                                   // Reached after the folder was both accepted and
                                                   // stored, so the switch never happens with a
                                                   // rejected folder.
                                                   safe->finishSwitch(true);
                                               });
        },
        mc);
}

void MivoMarkdownPreview::finishSwitch(bool shouldBeEnabled)
{
    // The state is set before the updater runs, so a nested enableEditing call with the same value
    // returns at once.
    editingEnabled = shouldBeEnabled;
    setEditToggle(shouldBeEnabled);

    juce::Component::SafePointer<MivoMarkdownPreview> safe(this);

    // Serves both directions. Switching on calls it directly with false; switching off passes it
    // as the dialog's callback, where the answer becomes interactive. Either answer therefore runs
    // the updater and changes the layout.
    auto runUpdate = [safe, shouldBeEnabled](bool interactive) {
        if (safe == nullptr)
            return;

        if (auto& hook = updaterHook())
            hook(*safe, interactive, shouldBeEnabled);

        // A preview that isn't inside a floating tile has no title or neighbours to change.
        if (auto* tile = safe->findParentComponentOfClass<FloatingTile>())
        {
            if (auto* panel = tile->getPanel())
                panel->setPanelTitle(shouldBeEnabled ? "Preview" : "MIVO Documentation");

            if (auto* container = tile->getParentContainer())
            {
                // The container's first two tiles are shown while editing and hidden otherwise.
                // The limit covers containers with fewer than two.
                for (int i = 0; i < juce::jmin(2, container->getNumComponents()); ++i)
                    container->getComponent(i)->getLayoutData().setVisible(shouldBeEnabled);

                // The visibility flags are just layout data, so the container has to lay itself
                // out again afterwards.
                container->refreshLayout();
            }
        }
    };

    // Switching on updates without asking; switching off first asks whether to update from the
    // edited files.
    if (shouldBeEnabled)
    {
        runUpdate(false);
        return;
    }

    showOkCancelBox("Update local cached documentation",
                    "Do you want to update the local cached documentation from your edited files", 2, runUpdate, mc);
}

void MivoMarkdownPreview::editCurrentPage(const MarkdownLinkRecord& link, bool editShownText)
{
    // The shown text is edited as it is, so no file is looked up and the link is not used.
    if (editShownText)
    {
        openEditor({}, true);
        return;
    }

    // Resolvers are asked in order and the first one naming an existing file wins. The page path
    // below rootDirectory is the fallback.
    for (auto* r : linkResolvers)
    {
        const auto f = r->getFileToEdit(link);

        if (f.existsAsFile())
        {
            openEditor(f, false);
            return;
        }
    }

    const auto file = link.getPageContent(rootDirectory);

    if (file.existsAsFile())
    {
        openEditor(file, false);
        return;
    }

    juce::Component::SafePointer<MivoMarkdownPreview> safe(this);
    // The text is made now and captured by value, because link is a reference that may no longer
    // be valid when the answer arrives.
    const auto linkText = link.toString(MarkdownLinkRecord::FullUrl);

    showOkCancelBox("No file found", "Do you want to create the file " + file.getFullPathName(), 2,
                    [safe, file, linkText](bool ok) {
                        if (! ok || safe == nullptr)
                            return;

                        // The folder must exist before the page is created in it. For a file
                        // "guide/intro.md" this creates "guide" and then asks for a page named
                        // "intro" there.
                        if (file != juce::File() && file.getParentDirectory().createDirectory().wasOk())
                            createNewMarkdownFile(file.getParentDirectory(), file.getFileNameWithoutExtension(),
                                                  "Please enter a brief description.");

                        // Checking the disk catches a failure in either step above, whether the
                        // folder or the page could not be created.
                        if (! file.existsAsFile())
                        {
                            showMessageBox("File not found", "The file for the URL " + linkText + " + wasn't found.", 0,
                                           safe->mc);
                            return;
                        }

                        safe->openEditor(file, false);
                    },
                    mc);
}

void MivoMarkdownPreview::openEditor(const juce::File& file, bool editShownText)
{
    // The tabs are looked up from the root tile of the enclosing component with a backend
    // connection. Without such a component root is null, findFirstTabs returns null and nothing is
    // opened. Non-null tabs thus also guarantee that root can be used below.
    auto* backend = findParentComponentOfClass<ComponentWithBackendConnection>();
    auto* root = backend != nullptr ? backend->getRootFloatingTile() : nullptr;
    auto* tabs = findFirstTabs(root);

    if (tabs == nullptr)
        return;

    auto* tile = new FloatingTile(root->getController(), tabs);
    tabs->addFloatingTile(tile);

    // The editor is not one of the layout's panel types: the tile gets it ready-made.
    tile->setReadyContent(std::make_unique<MarkdownEditorPanel>(tile));
    // The panel is read back from the tile, since the editor was handed over to it as ready
    // content.
    auto* editor = dynamic_cast<MarkdownEditorPanel*>(tile->getPanel());

    if (editor == nullptr)
        return;

    // The editor is connected to this preview before it gets its content.
    editor->setPreview(this);

    // Shown text is loaded without naming a file; otherwise the editor loads the file that
    // editCurrentPage found.
    if (editShownText)
        editor->loadText(renderer.getCurrentText());
    else
        editor->loadFile(file);
}
} // namespace mivo
