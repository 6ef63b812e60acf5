/*
 * Installs the expansion handler's default message box and builds the markdown summary of the
 * loaded expansions. A call to rebuild() reads the handler, assembles the text and passes it to
 * the base class, which parses it and sizes the popup. That sizing leads back into resized(),
 * which places the button in the strip above the text.
 */
#include "ui/dialogs/ExpansionHandlerPopup.h"

#include "pools/expansion/ExpansionHandler.h"

namespace mivo
{
namespace
{
// The expansion handlers' messages show as alert windows once the interface library is linked.
const bool expansionMessageBoxSet = []
{
    // Registration is a side effect of initialising the constant, so no caller has to set it up.
    ExpansionHandler::setDefaultMessageBoxFunction([](const juce::String& title, const juce::String& text, int iconType)
    {
        const auto icon = iconType == 3 ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon;
        juce::AlertWindow::showMessageBoxAsync(icon, title, text);
    });
    return true;
}();
} // namespace

ExpansionHandlerPopup::ExpansionHandlerPopup(MainController* mc) : ExpansionPopupBase(mc)
{
    addAndMakeVisible(refreshButton);
    refreshButton.setLookAndFeel(&blaf);
}

ExpansionHandlerPopup::~ExpansionHandlerPopup()
{
    refreshButton.setLookAndFeel(nullptr);
}

void ExpansionHandlerPopup::rebuild()
{
    auto* h = getHandler();
    // Without a handler the count is 0 and the current expansion null, so the text still comes out
    // whole, with an empty list.
    const auto num = h != nullptr ? h->getNumExpansions() : 0;
    auto* current = h != nullptr ? h->getCurrentExpansion() : nullptr;

    juce::String text = "### Global Expansion Properties\n";
    text << "There are " << num << " expansions that have been initialised successfully.  \n";
    text << (current != nullptr ? "The current expansion is: " + current->getName() + "\n"
                                : juce::String("The current expansion has not been set\n"));
    // Folder expansions are the only kind this build makes.
    text << "#### Allowed expansion types\n- **FileBased**\n";
    text << "#### Expansion list\n| Expansion | Type |\n| ==== | === |\n";

    for (int i = 0; i < num; ++i)
        if (auto* e = h->getExpansion(i))
        {
            // Compares pointers, so two expansions with equal names can't both turn bold.
            const auto name = e == current ? "**" + e->getName() + "**" : e->getName();
            text << "| " << name << " | File-Based |\n";
        }

    text << "\n";
    // Must be set before setMarkdownText(), whose setSize() can call resized(), and that reads the
    // height to place the text.
    topAreaHeight = 50;
    setMarkdownText(text, 500, 50);
}

void ExpansionHandlerPopup::resized()
{
    ExpansionPopupBase::resized();
    // A popup 40 high gets a button of 20; from 50 up it is 30. The width stops at 160, which is
    // 180 less two margins of 10.
    const auto h = getHeight() < 50 ? juce::jmax(getHeight() - 20, 0) : 30;
    refreshButton.setBounds(10, 10, juce::jmax(juce::jmin(getWidth(), 180) - 20, 0), h);
}
} // namespace mivo
