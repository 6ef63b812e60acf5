/*
 * Draws a status strip for the debug logger and lets the user set its warning level, open its
 * folder or stop it. The logger is fetched anew from its reference at each use, so a button does
 * nothing once that yields null. Construction registers the strip as a listener, and errorsLogged
 * then starts a short red flash that the timer ends.
 */
#include "controller/logging/DebugLoggerComponent.h"

namespace mivo
{
DebugLoggerComponent::DebugLoggerComponent(DebugLogger* l) : logger(l)
{
    warningLevel.addItem("Low", 1);
    warningLevel.addItem("Mid", 2);
    warningLevel.addItem("High", 3);
    // Id 3 sits at index 2, the level a new logger starts with.
    warningLevel.setSelectedId(3, juce::dontSendNotification);
    warningLevel.onChange = [this]()
    {
        if (auto* lg = logger.get())
            lg->setWarningLevel(warningLevel.getSelectedItemIndex());
    };

    openFolderButton.onClick = [this]()
    {
        if (auto* lg = logger.get())
            lg->openLogFolder();
    };

    stopButton.onClick = [this]()
    {
        if (auto* lg = logger.get())
        {
            lg->stopLogging();
            DebugLogger::revealInFileBrowser(lg->getLogFile());
        }
    };

    addAndMakeVisible(warningLevel);
    addAndMakeVisible(openFolderButton);
    addAndMakeVisible(stopButton);

    if (auto* lg = logger.get())
    {
        lg->addListener(this);
        setVisible(lg->isLogging());
    }
    else
    {
        setVisible(false);
    }
}

DebugLoggerComponent::~DebugLoggerComponent()
{
    if (auto* lg = logger.get())
        lg->removeListener(this);
}

void DebugLoggerComponent::errorsLogged()
{
    flashing = true;
    repaint();
    // Another error within the 100 ms restarts the countdown and so prolongs the flash.
    startTimer(100);
}

void DebugLoggerComponent::timerCallback()
{
    // JUCE timers repeat, so stopping here makes the flash a single shot.
    stopTimer();
    flashing = false;
    repaint();
}

void DebugLoggerComponent::paint(juce::Graphics& g)
{
    g.fillAll(flashing ? juce::Colours::red.withAlpha(0.8f) : juce::Colour(0xcc222222));
    g.setColour(juce::Colours::white);

    auto area = getLocalBounds().reduced(8, 4);
    g.setFont(juce::Font(40.0f));
    g.drawText("DEBUG LOG ENABLED", area.removeFromLeft(420), juce::Justification::centredLeft);

    if (auto* lg = logger.get())
    {
        g.setFont(juce::Font(14.0f));
        auto text = area.removeFromLeft(260);
        g.drawText("# Errors: " + juce::String(lg->getNumErrors()) + ", Last Error Type: " + lg->getLastErrorType(),
                   text.removeFromTop(text.getHeight() / 2), juce::Justification::centredLeft);
        g.drawText("Warning Level:", text, juce::Justification::centredLeft);
    }
}

void DebugLoggerComponent::resized()
{
    auto area = getLocalBounds().reduced(8, 4);
    // The widths 420 and 260 must match those in paint. At a height of 50 the column is 42 high,
    // and the box takes the lower 21, leaving 100 on the left for the label.
    area.removeFromLeft(420);
    auto textColumn = area.removeFromLeft(260);
    warningLevel.setBounds(textColumn.removeFromBottom(textColumn.getHeight() / 2).withTrimmedLeft(100).reduced(2));
    stopButton.setBounds(area.removeFromRight(130).reduced(2));
    openFolderButton.setBounds(area.removeFromRight(130).reduced(2));
}
} // namespace mivo
