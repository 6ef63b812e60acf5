/*
 * Asks the user for a name or a confirmation on top of the preset browser and carries out the
 * answer. Requests form a stack: the last one added is shown, OK or Cancel takes it off, and
 * refreshModalWindow() shows the next or hides the window. A name that is refused goes back on top
 * with the typed text and the reason. Chained requests build on each other, so when one is
 * cancelled the chained ones directly below it go too.
 */
#include "ui/preset_browser/PresetBrowserModalWindow.h"

#include "controller/MainController.h"
#include "controller/presets/UserPresetHandler.h"
#include "presets/UserPresetIO.h"
#include "ui/dialogs/MessageBoxes.h"

namespace mivo
{
PresetBrowser::ModalWindow::ModalWindow(PresetBrowser* browser) : PresetBrowserChildComponentBase(browser)
{
    alertLaf = createAlertLookAndFeel(browser->getMainController());
    inputLabel = std::make_unique<BetterLabel>(browser);
    okButton = std::make_unique<juce::TextButton>("OK");
    cancelButton = std::make_unique<juce::TextButton>("Cancel");

    addAndMakeVisible(*inputLabel);
    addAndMakeVisible(*okButton);
    addAndMakeVisible(*cancelButton);

    // The last false keeps the typed text when the field loses focus, as it can when OK is
    // clicked.
    inputLabel->setEditable(true, true, false);
    inputLabel->setWhiteTextColours();
    inputLabel->setColour(juce::TextEditor::highlightColourId, juce::Colours::white);
    inputLabel->setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    inputLabel->setFont(getPresetBrowserLookAndFeel().font);

    for (auto* b : { okButton.get(), cancelButton.get() })
    {
        b->addListener(this);
        b->setLookAndFeel(alertLaf.get());
    }

    inputLabel->editNotification = false;

    // Return in the name field confirms, as it does while the window itself has the focus.
    inputLabel->onReturnKey = [this] {
        // triggerClick() acts later through the message queue, so the editor's key callback has
        // returned before buttonClicked() changes or hides the field.
        if (isVisible() && getCurrentAction().mode != None)
            okButton->triggerClick();
    };

    // Escape in it cancels, as the Cancel button does.
    inputLabel->onEscapeKey = [this] {
        if (isVisible() && getCurrentAction().mode != None)
            cancelButton->triggerClick();
    };

    setWantsKeyboardFocus(true);
    setAlwaysOnTop(true);
}

PresetBrowser::ModalWindow::~ModalWindow()
{
    inputLabel = nullptr;

    // The buttons let go of alertLaf before it is freed, since they do not own it.
    for (auto* b : { okButton.get(), cancelButton.get() })
        b->setLookAndFeel(nullptr);

    okButton = nullptr;
    cancelButton = nullptr;
    actions.clear();
    alertLaf = nullptr;
}

void PresetBrowser::ModalWindow::confirmReplacement(const juce::File& source, const juce::File& target)
{
    actions.add({ Replace, target, source, -1, -1, {}, false, {} });
    refreshModalWindow();
}

void PresetBrowser::ModalWindow::confirmDelete(int columnIndex, const juce::File& file)
{
    actions.add({ Delete, {}, file, columnIndex, -1, {}, false, {} });
    refreshModalWindow();
}

// The request added last is asked first: for a bank, a category and a preset in one go, they have
// to be added in the column order 2, 1, 0.
void PresetBrowser::ModalWindow::addActionToStack(int mode, const juce::String& preEnteredText, int columnIndex,
                                                  int rowIndex, bool chained)
{
    actions.add({ mode, {}, {}, columnIndex, rowIndex, preEnteredText, chained, {} });
    refreshModalWindow();
}

void PresetBrowser::ModalWindow::refreshModalWindow()
{
    const auto a = getCurrentAction();

    // Each request brings its own text: one that waited below another does not show the other's.
    if (a.mode == Rename || a.mode == Add)
        inputLabel->setText(a.text, juce::dontSendNotification);

    inputLabel->setVisible(a.mode == Rename || a.mode == Add);
    setVisible(a.mode != None);
    repaint();

    if (inputLabel->isVisible())
    {
        // A component that is not on screen cannot take the keyboard focus, hence the isShowing()
        // tests.
        if (isShowing())
            inputLabel->showEditor();
    }
    else if (isShowing())
        grabKeyboardFocus();
}

// Add with column 1 gives Add new Category. Replace requests carry column -1 and so get no noun.
juce::String PresetBrowser::ModalWindow::getTitleText() const
{
    const auto a = getCurrentAction();
    juce::String s;

    switch (a.mode)
    {
        case Rename: s = "Rename "; break;
        case Add: s = "Add new "; break;
        case Delete: s = "Delete "; break;
        case Replace: s = "Replace "; break;
        default: break;
    }

    switch (a.columnIndex)
    {
        case 2: s << "User Preset"; break;
        case 1: s << "Category"; break;
        case 0: s << "Bank"; break;
        default: break;
    }

    return s;
}

juce::String PresetBrowser::ModalWindow::getCommand() const
{
    const auto a = getCurrentAction();

    switch (a.mode)
    {
        case Rename:
        case Add: return a.error.isNotEmpty() ? a.error : juce::String("Enter the name");
        case Delete: return "Are you sure you want to delete the file " + UserPresetIO::getNameOfEntry(a.sourceFile) + "?";
        case Replace: return "Are you sure you want to replace the file " + UserPresetIO::getNameOfEntry(a.targetFile) + "?";
        default: return {};
    }
}

void PresetBrowser::ModalWindow::paint(juce::Graphics& g)
{
    // The label's bounds place the dialog even while the label is hidden. Its 300 by 30 become a
    // box of 400 by 130, and the buttons, 20 below the label and 30 high, end on the lower edge.
    const auto labelBounds = inputLabel->getBounds();
    const auto area = juce::Rectangle<int>(labelBounds.getX() - 50, labelBounds.getY() - 50,
                                           juce::jmax(0, labelBounds.getWidth() + 100),
                                           juce::jmax(0, labelBounds.getHeight() + 100));
    getPresetBrowserLookAndFeel().drawPresetBrowserDialog(g, area, inputLabel->isVisible() ? labelBounds : juce::Rectangle<int>(),
                                                          getTitleText(), getCommand());
}

bool PresetBrowser::ModalWindow::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        okButton->triggerClick();
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        cancelButton->triggerClick();
        return true;
    }

    return false;
}

void PresetBrowser::ModalWindow::resized()
{
    inputLabel->centreWithSize(300, 30);
    const auto l = inputLabel->getBounds();
    okButton->setBounds(l.getX(), l.getBottom() + 20, 100, 30);
    cancelButton->setBounds(l.getRight() - 100, l.getBottom() + 20, 100, 30);
}

// Stops at the first request that stands alone, so an unrelated question further down is still
// asked.
void PresetBrowser::ModalWindow::dropChainedActions()
{
    while (!actions.isEmpty() && actions.getLast().chained)
        actions.removeLast();
}

// Works on a copy, since buttonClicked() has already taken the request off the stack. The chained
// mark is kept, so later steps go on waiting below.
void PresetBrowser::ModalWindow::askAgain(Action a, const juce::String& typed, const juce::String& why)
{
    a.text = typed;
    a.error = why;
    actions.add(a);
}

void PresetBrowser::ModalWindow::replaceFile(PresetBrowser& browser, const Action& a)
{
    // Notes and tags are read first because the move overwrites the target. They are written back
    // where the old preset had them; otherwise those of the source stay.
    const auto notes = UserPresetIO::getNotes(a.targetFile);
    const auto tags = UserPresetIO::getTags(a.targetFile);
    auto& handler = browser.getMainController()->getUserPresetHandler();

    if (!a.sourceFile.moveFileTo(a.targetFile))
    {
        showMessageBox("Replace failed", "The file " + a.targetFile.getFullPathName() + " could not be replaced.", 3,
                       browser.getMainController());
        return;
    }

    if (notes.isNotEmpty())
        UserPresetIO::setNotes(a.targetFile, notes);

    if (!tags.isEmpty())
        UserPresetIO::setTags(a.targetFile, tags);

    // The state in the target is the one the user works on (a save, or a rename onto it).
    handler.setCurrentPresetFile(a.targetFile);

    // Announced after notes and tags are in place, so a reader of the new list finds the file
    // complete.
    handler.getTagCache().markDirty();
    handler.sendPresetListChanged();
    browser.rebuildAllPresets();
}

void PresetBrowser::ModalWindow::buttonClicked(juce::Button* b)
{
    const auto a = getCurrentAction();

    // Taken off before the answer is carried out, because that can put the same request back on
    // top; removing it afterwards would lose the new one.
    if (!actions.isEmpty())
        actions.removeLast();

    auto* browser = findParentComponentOfClass<PresetBrowser>();

    if (b == okButton.get() && browser != nullptr)
    {
        const auto text = inputLabel->getText();

        switch (a.mode)
        {
            // A name such as a/b is refused and asked again with the reason shown in place of the
            // prompt.
            case Rename:
                // An empty name leaves the entry as it is.
                if (auto r = UserPresetIO::checkName(text); r.failed() && text.trim().isNotEmpty())
                    askAgain(a, text, r.getErrorMessage());
                else
                    browser->renameEntry(a.columnIndex, a.rowIndex, text);
                break;
            case Add:
            {
                auto* column = a.columnIndex == 0   ? &browser->getBankColumn()
                               : a.columnIndex == 1 ? &browser->getCategoryColumn()
                               : a.columnIndex == 2 ? &browser->getPresetColumn()
                                                    : nullptr;

                if (column == nullptr)
                    break;

                // A chained bank or category has to become the chosen folder, because the next
                // request adds inside it. If that fails, the remaining steps have no place to go
                // and are dropped.
                if (auto r = column->addEntry(text); r.failed())
                    askAgain(a, text, r.getErrorMessage());
                else if (a.chained && a.columnIndex < 2 && !browser->chooseAddedFolder(a.columnIndex, text))
                    dropChainedActions();
                break;
            }
            case Delete: browser->deleteEntry(a.columnIndex, a.sourceFile); break;
            case Replace: replaceFile(*browser, a); break;
            default: break;
        }
    }
    else if (a.mode == Replace && a.sourceFile.getFileName() == temporaryFileName)
    {
        // Applies to the temporary file of a save. After a rename onto an existing name the source
        // is the user's own preset and has to stay.
        a.sourceFile.deleteFile();
    }
    else if (a.chained)
    {
        dropChainedActions();
    }

    refreshModalWindow();
}
} // namespace mivo
