/*
 * Shows a column of settings rows, ten selectors followed by three buttons, and applies each
 * choice to the controller at once. The Row enum ties everything together: it indexes the
 * switches, labels and selectors, and the buttons after an offset. isRowShown() combines a row's
 * switch with whether this instance drives an audio device; height, label width, layout and
 * painting all ask it, so they have to step through the rows alike. The rebuild methods fill the
 * selectors from the global settings, and comboBoxChanged() carries a choice back. Row switches,
 * font and zoom list only store their values, so the caller lays out, repaints or refills
 * afterwards.
 */
#include "ui/dialogs/settings/CustomSettingsWindow.h"

#include "controller/MainController.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "controller/files/AudioProcessorDriver.h"
#include "controller/files/FrontendHandler.h"
#include "controller/files/GlobalSettingManager.h"
#include "controller/logging/DebugLogger.h"
#include "controller/samples/SampleManager.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/dialogs/AsyncFileChooser.h"
#include "ui/dialogs/MessageBoxes.h"

#include <cmath>

namespace mivo
{
namespace
{
// The first button row has the value 10, which is also the number of selector rows before it.
constexpr int numSelectors = CustomSettingsWindow::ClearMidiCC;

// Component names in the order of the Row enum; the texts drawn beside the selectors come from
// getRowLabel().
const char* selectorNames[numSelectors] = { "Driver",      "Device",       "Output", "Buffer Sizes",
                                            "Sample Rate", "Global BPM",   "Scale Factor",
                                            "Open GL",     "Hard Disk",    "Voice Amount" };

const char* buttonNames[] = { "Clear MIDI CC", "Change sample folder location", "Toggle Debug Mode" };

// Matched by position: the item id is the multiplier that gets stored, and voices times id is 256
// in each pair. Choosing "64 voices" therefore stores 4.
const int voiceAmounts[] = { 256, 128, 64, 32 };
const int voiceAmountIds[] = { 1, 2, 4, 8 };

// A text that is not a number converts to 0 and is dropped by the range test.
bool isUsableZoom(const juce::var& v)
{
    const auto d = (double) v;
    return std::isfinite(d) && d >= CustomSettingsWindow::minZoom && d <= CustomSettingsWindow::maxZoom;
}
} // namespace

CustomSettingsWindow::CustomSettingsWindow(MainController& controller, bool buildMenus)
    : mc(controller), font(BuiltInTypefaces::sansBold.withHeight(14.0f))
{
    rowOn.fill(true);
    // The OpenGL row starts hidden and appears only after setRowEnabled() switches it on.
    rowOn[UseOpenGL] = false;
    setZoomList({ 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 });
    setColour(textColourId, juce::Colours::white);

    for (auto* name : selectorNames)
    {
        auto* s = selectors.add(new juce::ComboBox(name));
        addAndMakeVisible(s);
        s->addListener(this);
    }

    for (auto* name : buttonNames)
    {
        auto* b = buttons.add(new juce::TextButton(name));
        addAndMakeVisible(b);
        b->addListener(this);
        b->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        b->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    }

    // Asked once, while the form is built: a global script look and feel that is set later does
    // not reach these controls.
    if (ScriptingObjects::ScriptedLookAndFeel::getGlobal(&mc) != nullptr)
        scriptLookAndFeel = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf>(&mc);

    auto* laf = scriptLookAndFeel != nullptr ? scriptLookAndFeel.get() : static_cast<juce::LookAndFeel*>(&ownLookAndFeel);

    // The selectors and buttons must have been added by now, as this loop reaches only the present
    // children.
    for (auto* c : getChildren())
    {
        GlobalMivoLookAndFeel::setDefaultColours(*c);
        c->setLookAndFeel(laf);
    }

    // Without this the selectors stay empty until rebuildMenus() is called.
    if (buildMenus)
        rebuildMenus();

    setSize(320, 400);
}

CustomSettingsWindow::~CustomSettingsWindow()
{
    for (auto* s : selectors)
    {
        s->removeListener(this);
        s->setLookAndFeel(nullptr);
    }

    for (auto* b : buttons)
    {
        b->removeListener(this);
        b->setLookAndFeel(nullptr);
    }

    selectors.clear();
    buttons.clear();
    // From here on the weak reference held by a pending folder chooser reads as null, so its
    // callback returns early.
    masterReference.clear();
}

// The order has to follow the Row enum, with "ScaleFactorList" after the last row, because the
// panel picks ids by row number.
const juce::Array<juce::Identifier>& CustomSettingsWindow::getPropertyIds()
{
    static const juce::Array<juce::Identifier> ids { "Driver",          "Device",        "Output",
                                                     "BufferSize",      "SampleRate",    "GlobalBPM",
                                                     "ScaleFactor",     "UseOpenGL",     "StreamingMode",
                                                     "VoiceAmountMultiplier", "ClearMidiCC", "SampleLocation",
                                                     "DebugMode",       "ScaleFactorList" };
    return ids;
}

juce::String CustomSettingsWindow::getRowLabel(int row)
{
    static const char* labels[numSelectors] = { "Driver",     "Audio Device",   "Output",     "Buffer Size",
                                                "Sample Rate", "Global BPM",    "UI Zoom Factor",
                                                "Use OpenGL", "Streaming Mode", "Max Voices" };
    return row >= 0 && row < numSelectors ? juce::String(labels[row]) : juce::String();
}

void CustomSettingsWindow::setRowEnabled(int row, bool shouldBeOn)
{
    if (row >= 0 && row < numRows)
        rowOn[(size_t) row] = shouldBeOn;
}

// Order and duplicates are kept. The selector still holds its old items afterwards, so
// rebuildScaleFactorList() must follow, or a choice would be looked up in the wrong list. The
// argument must not be zoomList itself, which is emptied first.
void CustomSettingsWindow::setZoomList(const juce::Array<juce::var>& list)
{
    zoomList.clearQuick();

    for (const auto& v : list)
        if (isUsableZoom(v))
            zoomList.add((double) v);
}

bool CustomSettingsWindow::drivesAudioDevice() const
{
    auto* driver = dynamic_cast<AudioProcessorDriver*>(&mc);
    return driver != nullptr && driver->deviceManager != nullptr;
}

bool CustomSettingsWindow::isRowShown(int row) const
{
    return isRowEnabled(row) && (! isDeviceRow(row) || drivesAudioDevice());
}

// With seven rows shown, the sample location and debug rows among them, this gives 7 * 40 + 40 =
// 320. If the debug row is then hidden, six rows give 240 + 50 = 290.
int CustomSettingsWindow::getHeightForRows() const
{
    int numOn = 0;

    for (int row = 0; row < numRows; ++row)
        numOn += isRowShown(row) ? 1 : 0;

    // The sample location text under the last row needs the 10 pixels the first row starts down.
    const int locationText = isRowShown(SampleLocation) ? rowHeight + (isRowShown(DebugMode) ? 0 : 10) : 0;
    return rowHeight * numOn + locationText;
}

// At a width of 320 the label gets at least 130 pixels and at most 210. A widest text of 150 gives
// 156; one of 250 is held at 210, which leaves the selector 80. Hidden rows do not count, so a
// long label takes room only while it is shown.
int CustomSettingsWindow::getLabelWidth() const
{
    const int w = getWidth();
    int widest = 0;

    for (int row = 0; row < numSelectors; ++row)
        if (isRowShown(row))
            widest = juce::jmax(widest, (int) std::ceil(font.getStringWidthFloat(getRowLabel(row))));

    // The selector keeps at least 80 pixels; a narrower form cuts the label instead.
    return juce::jlimit(0, juce::jmax(0, w - 110), juce::jmax(w / 2 - 30, widest + 6));
}

// Hidden rows take no space: with the device rows hidden and the rest shown, GlobalBPM lies at y =
// 10 and ScaleFactor at 50. The steps must match those of resized(), or labels and selectors drift
// apart.
juce::Rectangle<int> CustomSettingsWindow::getRowLabelBounds(int row) const
{
    if (row < 0 || row >= numSelectors || ! isRowShown(row))
        return {};

    int y = 10;

    for (int r = 0; r < row; ++r)
        if (isRowShown(r))
            y += rowHeight;

    return { 0, y, getLabelWidth(), controlHeight };
}

juce::ComboBox* CustomSettingsWindow::getSelector(int row)
{
    return row >= 0 && row < numSelectors ? selectors[row] : nullptr;
}

// Button rows start at ClearMidiCC, so DebugMode, row 12, is buttons[2]. Selector rows and numbers
// out of range give null.
juce::TextButton* CustomSettingsWindow::getButton(int row)
{
    return row >= ClearMidiCC && row < numRows ? buttons[row - ClearMidiCC] : nullptr;
}

void CustomSettingsWindow::rebuildMenus()
{
    rebuildScaleFactorList();
    sampleLocationText = FrontendHandler::getSampleLocation().getFullPathName();

    auto* gsm = mc.getGlobalSettingManager();

    // The item order carries meaning: the index, 0 for fast and 1 for slow, is the diskMode value
    // itself, read below and written in comboBoxChanged().
    auto& disk = *selectors[StreamingMode];
    disk.clear(juce::dontSendNotification);
    disk.addItem("Fast - SSD", 1);
    disk.addItem("Slow - HDD", 2);

    auto& voices = *selectors[VoiceAmountMultiplier];
    voices.clear(juce::dontSendNotification);

    for (int i = 0; i < 4; ++i)
        voices.addItem(juce::String(voiceAmounts[i]) + " voices", voiceAmountIds[i]);

    // Selects by id, since the ids are the multipliers. A stored value other than 1, 2, 4 or 8
    // leaves the selector without a selection.
    if (gsm != nullptr)
        voices.setSelectedId(gsm->voiceAmountMultiplier, juce::dontSendNotification);

    auto& openGl = *selectors[UseOpenGL];
    openGl.clear(juce::dontSendNotification);
    openGl.addItem("Yes", 1);
    openGl.addItem("No", 2);

    if (gsm != nullptr)
    {
        openGl.setSelectedItemIndex(gsm->useOpenGL ? 0 : 1, juce::dontSendNotification);
        disk.setSelectedItemIndex(gsm->diskMode, juce::dontSendNotification);
    }
}

void CustomSettingsWindow::rebuildScaleFactorList()
{
    auto& zoom = *selectors[ScaleFactor];
    zoom.clear(juce::dontSendNotification);

    const auto* gsm = mc.getGlobalSettingManager();
    const float current = gsm != nullptr ? gsm->getGlobalScaleFactor() : 1.0f;

    for (int i = 0; i < zoomList.size(); ++i)
    {
        const auto value = (double) zoomList[i];
        // Ids start at 1 because a ComboBox uses 0 for "nothing selected". The percentage is cut,
        // not rounded: 1.25 reads "125%" and 0.336 reads "33%".
        zoom.addItem(juce::String((int) (value * 100.0)) + "%", i + 1);

        // The entry is narrowed to float before comparing, because a double 1.1 never equals a
        // float 1.1. If no entry matches, nothing is selected; of several equal ones the last is.
        if ((float) value == current)
            zoom.setSelectedId(i + 1, juce::dontSendNotification);
    }
}

void CustomSettingsWindow::rebuildVoiceLimits(MainController& controller)
{
    auto* gsm = controller.getGlobalSettingManager();

    if (gsm == nullptr)
        return;

    ProcessorIterator<ModulatorSynth> it(controller.getMainSynthChain());

    while (auto* s = it.getNextProcessor())
        s->setVoiceAmountMultiplier(gsm->voiceAmountMultiplier);
}

void CustomSettingsWindow::comboBoxChanged(juce::ComboBox* selector)
{
    auto* gsm = mc.getGlobalSettingManager();

    if (gsm == nullptr)
        return;

    const int index = selector->getSelectedItemIndex();

    if (selector == selectors[ScaleFactor])
    {
        // Item i stands for zoomList[i], so the third item of the initial list sets 1.0. The test
        // also drops the index -1 of an empty selection.
        if (juce::isPositiveAndBelow(index, zoomList.size()))
            gsm->setGlobalScaleFactor((double) zoomList[index], juce::sendNotificationSync);
    }
    else if (selector == selectors[UseOpenGL])
    {
        gsm->useOpenGL = index == 0;
        showMessageBox("Open GL Setting changed", "Close this window and reopen it in order to apply the changes", 0, &mc);
    }
    else if (selector == selectors[StreamingMode])
    {
        // Without a selection the index is -1, which must not be stored as a disk mode.
        if (index < 0)
            return;

        gsm->diskMode = index;
        mc.getSampleManager().setDiskMode(index);
    }
    else if (selector == selectors[VoiceAmountMultiplier])
    {
        // An id of 0 means no selection; it would otherwise reach every sound generator as its
        // multiplier.
        if (selector->getSelectedId() == 0)
            return;

        // Stored first, because rebuildVoiceLimits() reads the multiplier from the global
        // settings.
        gsm->voiceAmountMultiplier = selector->getSelectedId();
        rebuildVoiceLimits(mc);
    }
}

void CustomSettingsWindow::buttonClicked(juce::Button* b)
{
    if (b == buttons[0])
    {
        // Tested first, since the getter below returns a reference and has no way to report a
        // missing handler.
        if (! mc.hasMidiControllerAutomationHandler())
            return;

        // Held while clearing, so that other code taking the controller's lock does not meet a
        // half cleared handler.
        const juce::ScopedLock sl(mc.getLock());
        mc.getMidiControllerAutomationHandler().clear();
    }
    else if (b == buttons[1])
    {
        chooseSampleFolder();
    }
    else if (b == buttons[2])
    {
        auto& logger = mc.getDebugLogger();

        // The logger's own state decides, not one kept by the button, so the toggle is right even
        // when logging was started elsewhere.
        if (logger.isLogging())
            logger.stopLogging();
        else
            logger.startLogging();
    }
}

void CustomSettingsWindow::chooseSampleFolder()
{
    FileChooserRequest request;
    request.title = "Select new Sample folder";
    request.start = FrontendHandler::getSampleLocation();
    request.patterns = "*";
    request.chooseFolder = true;

    // The chooser answers after this method has returned, and the form may have been deleted by
    // then.
    juce::WeakReference<CustomSettingsWindow> safeThis(this);

    chooseFileAsync(request, [safeThis](juce::File folder) {
        if (safeThis == nullptr || ! folder.isDirectory())
            return;

        auto& controller = safeThis->mc;
        FrontendHandler::setSampleLocation(folder);

        auto* handler = dynamic_cast<FrontendHandler*>(&controller.getProjectHandler());

        // The message stays away only when there is a FrontendHandler that still does not find its
        // samples.
        if (handler == nullptr || handler->areSamplesFound())
            showMessageBox("Sample Folder relocated", "You need to close and reopen the plugin to complete this step", 0,
                           &controller);

        // Taken from the chosen folder, so the new path shows without another rebuildMenus().
        safeThis->sampleLocationText = folder.getFullPathName();
        safeThis->repaint();
    });
}

// Hidden rows are skipped without leaving a gap. With GlobalBPM, ScaleFactor, StreamingMode and
// VoiceAmountMultiplier shown, the selectors start at 10, 50, 90 and 130, and the three buttons at
// 170, 210 and 290. The last one ends at 320, just the height getHeightForRows() gives for these
// seven rows.
void CustomSettingsWindow::resized()
{
    const int w = getWidth();
    const int controlX = getLabelWidth() + 10;
    int y = 10;

    for (int row = 0; row < numSelectors; ++row)
    {
        auto* s = selectors[row];
        s->setVisible(isRowShown(row));

        if (isRowShown(row))
        {
            s->setBounds(controlX, y, juce::jmax(0, w - 20 - controlX), controlHeight);
            y += rowHeight;
        }
    }

    auto placeButton = [&](int row, int top) {
        auto* b = getButton(row);
        b->setVisible(isRowShown(row));

        if (isRowShown(row))
            b->setBounds(10, top, w - 20, controlHeight);
    };

    placeButton(ClearMidiCC, y);

    if (isRowShown(ClearMidiCC))
        y += rowHeight;

    placeButton(SampleLocation, y);

    if (isRowShown(SampleLocation))
        y += rowHeight;

    // The sample location text is painted directly below its button, so the debug button moves
    // down by one more row to leave it free.
    placeButton(DebugMode, isRowShown(SampleLocation) ? y + rowHeight : y);
}

void CustomSettingsWindow::paint(juce::Graphics& g)
{
    const int w = getWidth();
    g.setColour(findColour(textColourId));
    g.setFont(font);

    // Repeats the steps of resized() just to find where the sample location text goes; the labels
    // get their places from getRowLabelBounds().
    int y = 10;

    for (int row = 0; row < numSelectors; ++row)
    {
        if (! isRowShown(row))
            continue;

        g.drawText(getRowLabel(row), getRowLabelBounds(row), juce::Justification::centredRight, true);
        y += rowHeight;
    }

    if (isRowShown(ClearMidiCC))
        y += rowHeight;

    if (isRowShown(SampleLocation))
    {
        y += rowHeight;
        g.drawText("Sample Location:", 15, y, w - 30, 15, juce::Justification::centredTop, true);

        // A long path breaks after a folder separator onto a second line before it is shortened.
        const auto pathFont = font.withHeight(juce::jmin(font.getHeight(), 11.0f));
        const auto room = (float) (w - 20);
        auto first = sampleLocationText;
        juce::String second;

        // Searches backwards for the last separator whose left part still fits, so
        // "/data/audio/samples" can become "/data/audio/" and "samples". The search begins at the
        // last but one character and ends at index 1, so neither a trailing separator nor one at
        // the start is used. If no part fits, the path stays on one line and is shortened with an
        // ellipsis.
        if (pathFont.getStringWidthFloat(first) > room)
            for (int i = first.length() - 1; --i > 0;)
                if (first[i] == juce::File::getSeparatorChar()
                    && pathFont.getStringWidthFloat(first.substring(0, i + 1)) <= room)
                {
                    second = first.substring(i + 1);
                    first = first.substring(0, i + 1);
                    break;
                }

        g.setFont(pathFont);
        g.drawText(first, 10, y + 15, w - 20, 12, juce::Justification::centred, true);

        if (second.isNotEmpty())
            g.drawText(second, 10, y + 27, w - 20, 12, juce::Justification::centred, true);
    }
}
} // namespace mivo
