/*
 * Draws the debug logger's bar, lays out its controls and passes their changes on to the logger.
 * The logger is held by a weak reference that each use tests first, so the bar can outlive it.
 * Listener calls from the logger show or hide the bar, and errorsLogged() turns it red until a
 * one-shot timer restores the black.
 */
#include "ui/dialogs/DebugLoggerComponent.h"

namespace mivo
{
DebugLoggerComponent::DebugLoggerComponent(DebugLogger* l) : logger(l)
{
    // Item ids start at 1 because JUCE keeps 0 for "nothing selected". The logger gets the item
    // index instead, so "Low" is sent as 0 and "High" as 2.
    warningLevel.addItem("Low", 1);
    warningLevel.addItem("Mid", 2);
    warningLevel.addItem("High", 3);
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

    for (auto* b : { &openFolderButton, &stopButton })
    {
        b->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        b->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    }

    addAndMakeVisible(openFolderButton);
    addAndMakeVisible(stopButton);
    addAndMakeVisible(warningLevel);

    if (auto* lg = logger.get())
    {
        lg->addListener(this);
        // A bar created while logging is already running missed loggingStarted(), so it takes its
        // first visibility from the logger's state.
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
    // Starting a running timer restarts its countdown, so with a burst of errors the bar stays red
    // until 100 ms after the last one.
    startTimer(100);
}

void DebugLoggerComponent::timerCallback()
{
    stopTimer();
    flashing = false;
    repaint();
}

void DebugLoggerComponent::paint(juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll(flashing ? juce::Colours::red.withAlpha((juce::uint8) 0xcc) : juce::Colours::black.withAlpha((juce::uint8) 0xcc));

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x66));
    g.fillRect(0, 0, w, 2);

    // The lower limit of 0 keeps the rectangle valid while the bar is narrower than 200 or lower
    // than 40 pixels, as before its first layout.
    const juce::Rectangle<int> textArea(20, 20, juce::jmax(0, w - 200), juce::jmax(0, getHeight() - 40));

    g.setFont(juce::Font(40.0f));
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x1a));
    g.drawText("DEBUG LOG ENABLED", textArea, juce::Justification::centred);

    if (auto* lg = logger.get())
    {
        g.setFont(juce::Font(14.0f));
        g.setColour(juce::Colours::white);
        g.drawText("# Errors: " + juce::String(lg->getNumErrors()) + ", Last Error Type: " + lg->getLastErrorType(),
                   textArea, juce::Justification::centredLeft);
    }

    g.setColour(juce::Colours::white);
    g.drawText("Warning Level:", juce::Rectangle<int>(warningLevel.getX(), 5, 140, 20), juce::Justification::centred);
}

void DebugLoggerComponent::resized()
{
    const int w = getWidth();
    // Positions count from the right edge: with a width of 600 the buttons span 480 to 580 and the
    // level box 320 to 460. paint() puts the box's caption at the same x, in the 20 pixels above
    // it.
    openFolderButton.setBounds(w - 120, 5, 100, 20);
    stopButton.setBounds(w - 120, 35, 100, 20);
    warningLevel.setBounds(w - 280, 25, 140, 30);
}
} // namespace mivo
