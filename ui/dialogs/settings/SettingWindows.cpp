/*
 * Builds and runs the settings editor on top of the shared settings tree. A tab click picks
 * category ids, setContent() turns them into sections, and createPropertyComponent() binds each
 * row to its tree node through the undo manager. An edit changes the tree, whose listener callback
 * checks the value and passes a valid one to the settings object. Closing is decided in the
 * destructor: it either saves the categories or rolls the tree back and reports the restored
 * values. The look and feel objects and the undo manager are used by the rows, so teardown order
 * matters.
 */
#include "ui/dialogs/settings/SettingWindows.h"

#include "controller/settings/SettingsData.h"
#include "controller/settings/SettingsKeyTable.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/dialogs/MarkdownHelpButton.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/widgets/FileNameValuePropertyComponent.h"

namespace mivo
{
namespace
{
/** An on/off key as a truth value: "Yes" in any case reads as on, a switch writes a bool. */
class YesNoValueSource : public juce::Value::ValueSource,
                         private juce::Value::Listener
{
public:
    // Listens to the stored value so that a change from elsewhere, such as an undo, also reaches
    // the switch.
    explicit YesNoValueSource(const juce::Value& stored) : value(stored) { value.addListener(this); }
    ~YesNoValueSource() override { value.removeListener(this); }

    juce::var getValue() const override
    {
        const auto v = value.getValue();
        // Text counts as on just when it is "yes": "YES" gives true, "No" and also "1" give false.
        // Other types use the normal bool conversion.
        return v.isString() ? v.toString().equalsIgnoreCase("yes") : (bool) v;
    }

    void setValue(const juce::var& newValue) override { value = (bool) newValue; }

private:
    void valueChanged(juce::Value&) override { sendChangeMessage(true); }

    juce::Value value;
};

// These texts are also keys: the constructor, getIdsForTab() and getTab("All") compare against
// them, so a renamed tab must be changed there too.
const char* tabNames[] = { "All", "Project", "Development", "Documentation", "SNEX Workbench" };
} // namespace

void SettingWindows::TabButtonLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& b, bool isMouseOver,
                                                            bool isButtonDown)
{
    auto area = b.getLocalBounds();
    // The lowest three pixels stay free for the shadow that the selected tab casts.
    area.removeFromBottom(3);

    if (b.getToggleState())
    {
        g.setColour(juce::Colour(0xff444444));
        g.fillRect(area);
        g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.2f), 0.0f, (float) area.getBottom(),
                                               juce::Colours::transparentBlack, 0.0f, (float) area.getBottom() + 3.0f, false));
        g.fillRect(area.getX(), area.getBottom(), area.getWidth(), 3);
    }

    if (isButtonDown)
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x0d));
        g.fillRect(area);
    }

    g.setColour(juce::Colours::white.withAlpha(isMouseOver ? (juce::uint8) 0xff : (juce::uint8) 0xcc));
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    g.drawText(b.getButtonText(), area.reduced(5), juce::Justification::centredRight, true);
}

SettingWindows::Content::Content()
{
    laf.labelWidth = 190;
    laf.setFontForAll(BuiltInTypefaces::sansBold.withHeight(14.0f));
    panel.setLookAndFeel(&laf);
    addAndMakeVisible(panel);

    auto& bar = panel.getViewport().getVerticalScrollBar();
    panel.getViewport().setScrollBarThickness(12);
    fader.addScrollBar(bar);
}

SettingWindows::Content::~Content()
{
    // The rows are deleted while the look and feel they draw with is still set.
    panel.clear();
    panel.setLookAndFeel(nullptr);
}

SettingWindows::SettingWindows(MivoSettings::Data& s, juce::Array<juce::Identifier> ids) : settings(s)
{
    // An empty list stands for all categories.
    idsToShow = ids.isEmpty() ? MivoSettings::getCategoryIds() : ids;
    dialogLookAndFeel = createAlertLookAndFeel(nullptr);
    settings.addChangeListener(this);

    for (auto* name : tabNames)
    {
        const auto text = juce::String(name);
        // A named tab appears when its leading category was asked for, but then shows its whole
        // group. With ids holding just ProjectSettings, "All" lists that one category and
        // "Project" lists three.
        const bool shown = text == "All"
                           || (text == "Project" && idsToShow.contains(SettingFileIds::ProjectSettings))
                           || (text == "Development" && idsToShow.contains(SettingFileIds::OtherSettings))
                           || (text == "Documentation" && idsToShow.contains(SettingFileIds::DocSettings))
                           || (text == "SNEX Workbench" && idsToShow.contains(SettingFileIds::SnexWorkbenchSettings));

        if (! shown)
            continue;

        auto* t = tabs.add(new juce::ToggleButton(text));
        // One radio group for the tabs: switching one on switches the former one off.
        t->setRadioGroupId(1);
        t->setClickingTogglesState(true);
        t->setLookAndFeel(&tabLookAndFeel);
        t->addListener(this);
        addAndMakeVisible(t);
    }

    for (auto* b : { &saveButton, &cancelButton, &undoButton })
    {
        b->addListener(this);
        b->setLookAndFeel(dialogLookAndFeel.get());
        addAndMakeVisible(b);
    }

    saveButton.addShortcut(juce::KeyPress(juce::KeyPress::returnKey));
    cancelButton.addShortcut(juce::KeyPress(juce::KeyPress::escapeKey));
    undoButton.addShortcut(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0));

    // Must exist before setSize() below, because resized() places it, and before the first tab is
    // selected, because that fills it.
    content = std::make_unique<Content>();
    addAndMakeVisible(*content);

    searchBox.addListener(this);
    searchBox.setColour(juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha(0.2f));
    searchBox.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xff90ffb1));
    searchBox.setFont(BuiltInTypefaces::sansRegular.withHeight(13.0f));
    addAndMakeVisible(searchBox);

    settings.getTree().addListener(this);

    setSize(800, 650);

    // The synchronous notification runs buttonClicked(), which fills the panel with the first
    // content.
    if (auto* all = getTab("All"))
        all->setToggleState(true, juce::sendNotificationSync);
}

SettingWindows::~SettingWindows()
{
    // Nothing below may react: the undo steps only restore the tree.
    settings.getTree().removeListener(this);
    settings.removeChangeListener(this);

    if (saveOnDestroy)
    {
        // Covers every category, also those this window was not asked to show.
        for (const auto& id : MivoSettings::getCategoryIds())
            settings.saveCategory(id);
    }
    else
    {
        // The edits are undone, and the engine follows the restored values, so that engine and
        // tree agree again (the OpenGL switch only ever showed a message: nothing to undo there).
        juce::Array<juce::ValueTree> keys;
        // Holds the edited values, index for index with keys. A ValueTree is a handle to a shared
        // node, so after the undo the same keys give the restored values: for a key changed from
        // 10 to 20, before holds 20 and the later read gives 10.
        juce::Array<juce::var> before;

        for (const auto& category : settings.getTree())
            for (const auto& key : category)
            {
                keys.add(key);
                before.add(key[MivoSettings::Data::valueId]);
            }

        // Stops when an undo fails, as canUndo() could otherwise stay true and the loop would not
        // end.
        while (undoManager.canUndo())
            if (! undoManager.undo())
                break;

        for (int i = 0; i < keys.size(); ++i)
        {
            const auto now = keys.getReference(i)[MivoSettings::Data::valueId];

            // Just the values that the undo really changed are reported, and those only if they
            // pass the same check as an edit.
            if (now != before[i] && keys.getReference(i).getType() != OtherSettingIds::UseOpenGL
                && MivoSettings::checkInput(keys.getReference(i).getType(), now).wasOk())
                settings.settingWasChanged(keys.getReference(i).getType(), now);
        }
    }

    // The rows hold pointers to the undo manager, which is declared last and would be destroyed
    // before the content if this were left to the members' own order.
    content.reset();

    // These buttons are members and outlive the reset of dialogLookAndFeel below, so they must let
    // go of it first.
    for (auto* b : { &saveButton, &cancelButton, &undoButton })
        b->setLookAndFeel(nullptr);

    for (auto* t : tabs)
        t->setLookAndFeel(nullptr);

    tabs.clear();
    dialogLookAndFeel.reset();
}

juce::ToggleButton* SettingWindows::getTab(const juce::String& text)
{
    for (auto* t : tabs)
        if (t->getButtonText() == text)
            return t;

    return nullptr;
}

// A name other than "Save" or "Cancel" gives the Undo button.
juce::TextButton& SettingWindows::getButton(const juce::String& name)
{
    return name == "Save" ? saveButton : (name == "Cancel" ? cancelButton : undoButton);
}

juce::ValueTree SettingWindows::getCategoryTree(const juce::Identifier& id) const
{
    return settings.getTree().getChildWithName(id);
}

juce::String SettingWindows::getCategoryTitle(const juce::Identifier& id)
{
    return MivoSettings::prettifyId(id);
}

juce::Array<juce::Identifier> SettingWindows::getIdsForTab(const juce::String& text) const
{
    namespace F = SettingFileIds;

    if (text == "Project")
        return { F::ProjectSettings, F::UserSettings, F::ExpansionSettings };

    if (text == "Development")
        return { F::CompilerSettings, F::ScriptingSettings, F::OtherSettings };

    if (text == "Documentation")
        return { F::DocSettings };

    if (text == "SNEX Workbench")
        return { F::SnexWorkbenchSettings };

    // Reached by "All" and by unknown texts. The named tabs above return fixed groups and do not
    // look at idsToShow.
    return idsToShow;
}

void SettingWindows::setContent(const juce::Array<juce::Identifier>& ids)
{
    auto& panel = content->panel;
    panel.clear();
    // Kept so that the search box and change callbacks can rebuild the same page. They pass
    // currentIds itself, so ids may be this very array and must not be emptied before the loop.
    currentIds = ids;

    for (const auto& id : ids)
        addCategorySection(id, panel);
}

void SettingWindows::addCategorySection(const juce::Identifier& categoryId, juce::PropertyPanel& panel)
{
    const auto node = getCategoryTree(categoryId);

    // A category without a node in the tree is skipped, and so is one without rows, which would
    // leave a bare heading.
    if (! node.isValid())
        return;

    juce::Array<juce::PropertyComponent*> list;

    for (const auto& key : node)
        if (auto* p = createPropertyComponent(key))
            list.add(p);

    if (list.isEmpty())
        return;

    // The panel takes ownership of the rows here; until then the list holds plain pointers.
    panel.addSection(getCategoryTitle(categoryId), list, true);

    // The buttons delete themselves with their rows (Content's panel owns those).
    for (auto* p : list)
    {
        // Gets the key back from the displayed name by dropping the spaces: a row called "Extra
        // Flags" asks for the help of ExtraFlags. This relies on prettifyId() adding nothing but
        // spaces. An empty name is caught because an Identifier must not be empty.
        const auto keyId = p->getName().removeCharacters(" ");
        const auto help = keyId.isNotEmpty() ? MivoSettings::getMarkdownText(juce::Identifier(keyId)) : juce::String();

        if (help.isEmpty())
            continue;

        auto* b = new MarkdownHelpButton();
        b->setFontSize(15.0f);
        b->setHelpText(help);
        b->attachTo(p, MarkdownHelpButton::InsideLeft);
    }
}

juce::PropertyComponent* SettingWindows::createPropertyComponent(const juce::ValueTree& keyNode)
{
    const auto key = keyNode.getType();
    // getPropertyAsValue() is not const, hence the copy of the handle; it still points to the same
    // node. With the undo manager passed in, edits made in the row can be undone.
    auto value = juce::ValueTree(keyNode).getPropertyAsValue(MivoSettings::Data::valueId, &undoManager);
    const auto name = MivoSettings::prettifyId(key);
    const auto choices = MivoSettings::getChoicesForSetting(key);

    // Files and folders come first, then switches, then choices; whatever is left becomes a text
    // field. The external editor is picked as a file, so it goes without the folder mode.
    if (MivoSettings::isFileId(key))
        return new FileNameValuePropertyComponent(name, value,
                                                  key == OtherSettingIds::ExternalEditorPath ? 0 : FileNameValuePropertyComponent::folderMode);

    // A first choice of "Yes" marks an on/off key: "Yes", "No" becomes a switch, while "No", "Yes"
    // would become a choice box.
    if (! choices.isEmpty() && choices[0] == "Yes")
    {
        auto* p = new juce::BooleanPropertyComponent(juce::Value(new YesNoValueSource(value)), name, "Enabled");
        p->setColour(juce::BooleanPropertyComponent::backgroundColourId, juce::Colours::transparentBlack);
        p->setColour(juce::BooleanPropertyComponent::outlineColourId, juce::Colours::transparentBlack);

        // The panel's look and feel draws the row; the button inside it gets its own.
        for (auto* c : p->getChildren())
            c->setLookAndFeel(&toggleLookAndFeel);

        return p;
    }

    if (! choices.isEmpty())
    {
        juce::Array<juce::var> values;

        // The choice texts themselves are the stored values, not their positions, so reordering
        // the choices leaves saved settings intact.
        for (const auto& c : choices)
            values.add(c);

        return new juce::ChoicePropertyComponent(value, name, choices, values);
    }

    // Up to 1024 characters; a displayed name containing "Extra" gets a multi-line field.
    return new juce::TextPropertyComponent(value, name, 1024, name.contains("Extra"));
}

void SettingWindows::buttonClicked(juce::Button* b)
{
    if (tabs.contains(dynamic_cast<juce::ToggleButton*>(b)))
    {
        // A tab that is being switched off can report a click too; only the one now on fills the
        // panel.
        if (b->getToggleState())
            setContent(getIdsForTab(b->getButtonText()));

        return;
    }

    if (b == &saveButton)
    {
        // The destructor reads this flag, so it must be set before destroy().
        saveOnDestroy = true;
        destroy();
    }
    else if (b == &cancelButton)
        destroy();
    else if (b == &undoButton)
        undoManager.undo();
}

// Runs for typed edits, for the Undo button and for the default written below, so each of them
// passes the same check. An invalid value stays in the tree while the user is asked, but is not
// passed on.
void SettingWindows::valueTreePropertyChanged(juce::ValueTree& node, const juce::Identifier&)
{
    const auto key = node.getType();
    const auto value = node[MivoSettings::Data::valueId];
    const auto check = MivoSettings::checkInput(key, value);

    if (check.wasOk())
    {
        settings.settingWasChanged(key, value);
        return;
    }

    juce::ValueTree target(node);
    // The answer can come after this window has closed. The lambda therefore holds the node by its
    // own handle and the settings weakly, and does not capture this.
    juce::WeakReference<SafeChangeBroadcaster> safeSettings(&settings);

    showOkCancelBox("Wrong input", MivoSettings::getWrongInputText(check.getErrorMessage()), 2,
                    [target, key, safeSettings](bool ok) mutable {
                        // Written without the undo manager, which belongs to the window and may be
                        // gone. If the window is still open, its tree listener then reports the
                        // default.
                        if (auto* data = dynamic_cast<MivoSettings::Data*>(safeSettings.get()); ok && data != nullptr)
                            target.setProperty(MivoSettings::Data::valueId, data->getDefaultSetting(key), nullptr);
                    });
}

void SettingWindows::valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&)
{
    // The window listens to this broadcaster itself, so the message leads back to setContent() and
    // the new key gets its row.
    settings.sendChangeMessage();
}

void SettingWindows::resized()
{
    // The strips must match those in paint(). At 800 x 650 the inner area is 798 x 648; after 50,
    // 32 and 80 in height and 120 for the tabs, the content gets 658 x 466 with its margin of 10.
    auto area = getLocalBounds().reduced(1);
    area.removeFromTop(50);

    auto searchRow = area.removeFromTop(32);
    searchRow.removeFromLeft(32);
    searchRow.removeFromBottom(4);
    searchBox.setBounds(searchRow);

    auto buttonRow = area.removeFromBottom(80);
    // Three buttons of 80 pixels each, 70 x 30 after their margins.
    auto strip = buttonRow.withSizeKeepingCentre(240, 40);

    for (auto* b : { &saveButton, &cancelButton, &undoButton })
        b->setBounds(strip.removeFromLeft(80).reduced(5));

    auto tabColumn = area.removeFromLeft(120);

    for (auto* t : tabs)
        t->setBounds(tabColumn.removeFromTop(40));

    content->setBounds(area.reduced(10));
}

void SettingWindows::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff444444));

    auto area = getLocalBounds().reduced(1);
    auto header = area.removeFromTop(50);
    auto searchRow = area.removeFromTop(32);
    auto buttonRow = area.removeFromBottom(80);
    auto tabColumn = area.removeFromLeft(120);

    g.setColour(juce::Colour(0xff333333));
    g.fillRect(header);
    g.fillRect(searchRow.withTrimmedBottom(4));
    g.fillRect(buttonRow);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff333333), 0.0f, (float) tabColumn.getY(), juce::Colour(0xff222222),
                                           0.0f, (float) tabColumn.getBottom(), false));
    g.fillRect(tabColumn);

    const auto shadow = juce::Colours::black.withAlpha((juce::uint8) 0x33);
    // Fills the four pixels that resized() keeps free below the search box.
    g.setGradientFill(juce::ColourGradient(shadow, 0.0f, (float) searchRow.getBottom() - 4.0f, juce::Colours::transparentBlack,
                                           0.0f, (float) searchRow.getBottom(), false));
    g.fillRect(searchRow.getX(), searchRow.getBottom() - 4, searchRow.getWidth(), 4);
    // Runs upwards, from the top edge of the button row into the content area.
    g.setGradientFill(juce::ColourGradient(shadow, 0.0f, (float) buttonRow.getY(), juce::Colours::transparentBlack, 0.0f,
                                           (float) buttonRow.getY() - 4.0f, false));
    g.fillRect(buttonRow.getX(), buttonRow.getY() - 4, buttonRow.getWidth(), 4);

    g.setColour(juce::Colours::white);
    g.setFont(BuiltInTypefaces::sansBold.withHeight(18.0f));
    g.drawText("Settings", header, juce::Justification::centred);

    // The search icon: a magnifier turned by half a turn.
    juce::Path icon;
    icon.addEllipse(0.0f, 0.0f, 14.0f, 14.0f);
    icon.addLineSegment({ 12.0f, 12.0f, 20.0f, 20.0f }, 2.5f);
    icon.applyTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::pi));
    // Fits into the 32 pixels that resized() leaves in front of the search box.
    const auto iconArea = juce::Rectangle<float>(5.0f, (float) searchRow.getY() + 4.0f, 20.0f, 20.0f);
    icon.applyTransform(icon.getTransformToScaleToFit(iconArea, true));
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x99));
    g.strokePath(icon, juce::PathStrokeType(1.5f));

    g.setColour(juce::Colour(0xff666666));
    // Drawn last, on the one-pixel margin that the layout leaves around everything.
    g.drawRect(getLocalBounds(), 1);
}
} // namespace mivo
