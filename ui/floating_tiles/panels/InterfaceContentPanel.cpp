/*
 * Shows the interface script's content, or a short notice and a button for trying again while
 * there is none. The constructor, each preset load and a button click go through updateContent,
 * which builds a content only when none is held. Whoever wants a fresh one must therefore reset
 * the old one first, as onModuleTreeLoaded does unless the call comes from the registration
 * itself.
 */
#include "ui/floating_tiles/panels/InterfaceContentPanel.h"

#include "controller/MainController.h"
#include "modules/core/Processor.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/view/ScriptContentComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
InterfaceContentPanel::InterfaceContentPanel(FloatingTile* parent) : FloatingTileContent(parent)
{
    if (! updateContent())
    {
        refreshButton = std::make_unique<juce::TextButton>("Refresh");
        refreshButton->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        refreshButton->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
        refreshButton->setLookAndFeel(&lookAndFeel);
        refreshButton->addListener(this);
        addAndMakeVisible(*refreshButton);
    }

    // The dispatcher tells a new listener at once, for the tree the content was just built on:
    // that call keeps it, later preset loads build a fresh one.
    if (auto* mc = getController())
    {
        registering = true;
        mc->getLockFreeDispatcher().addPresetLoadListener(this);
        registering = false;
    }
}

InterfaceContentPanel::~InterfaceContentPanel()
{
    if (auto* mc = getController())
        mc->getLockFreeDispatcher().removePresetLoadListener(this);

    // The content goes once no preset load can reach the panel any more, so nothing rebuilds it
    // during destruction.
    content.reset();

    // The button must let go of the look and feel, which is a member of this panel, before either
    // is destroyed.
    if (refreshButton != nullptr)
        refreshButton->setLookAndFeel(nullptr);

    refreshButton.reset();
}

const juce::Identifier& InterfaceContentPanel::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("InterfacePanel");
    return id;
}

bool InterfaceContentPanel::updateContent()
{
    if (content != nullptr)
        return true;

    auto* mc = getController();

    if (mc == nullptr)
        return false;

    auto* seam = mc->getInterfaceScriptProcessor();
    // Casting null gives null, so the one check below covers both a missing interface processor
    // and one without scripting content.
    auto* sp = dynamic_cast<ProcessorWithScriptingContent*>(seam);

    if (sp == nullptr)
        return false;

    content = std::make_unique<ScriptContentComponent>(sp);
    addAndMakeVisible(*content);
    processor = dynamic_cast<Processor*>(seam);

    // No button exists when the constructor's first attempt succeeds.
    if (refreshButton != nullptr)
        refreshButton->setVisible(false);

    repaint();
    return true;
}

void InterfaceContentPanel::onModuleTreeLoaded()
{
    if (! registering)
        content.reset();

    updateContent();
    // A new content has no bounds until this call lays it out, as the panel's own size has not
    // changed.
    resized();
}

void InterfaceContentPanel::buttonClicked(juce::Button* b)
{
    if (b == refreshButton.get())
    {
        updateContent();
        resized();
    }
}

void InterfaceContentPanel::paint(juce::Graphics& g)
{
    if (content != nullptr)
        return;

    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(14.0f));
    g.drawText("No interface found", 0, 0, getWidth(), juce::jmin(getHeight(), 40), juce::Justification::centred, true);
}

void InterfaceContentPanel::resized()
{
    if (content != nullptr)
        content->setBounds(getLocalBounds());
    else if (refreshButton != nullptr)
        refreshButton->setBounds(getLocalBounds().withSizeKeepingCentre(200, 30));
}
} // namespace mivo
