#pragma once

#include "ui/preset_browser/PresetBrowser.h"

namespace mivo
{
/** The dialog layer over the preset browser: asks for a name (add, rename) or for a
    confirmation (delete, replace) before the browser changes a file. Requests stack up; the
    last one shows, and the window hides when none is left. */
class PresetBrowser::ModalWindow : public juce::Component,
                                   public PresetBrowserChildComponentBase,
                                   public juce::Button::Listener
{
public:
    enum Mode
    {
        None = 0,
        Rename,
        Add,
        Delete,
        Replace,
        numModes
    };

    struct Action
    {
        int mode = None;
        juce::File targetFile;
        juce::File sourceFile;
        int columnIndex = -1;
        int rowIndex = -1;
        juce::String text;

        /** A step of the save flow: the folder it adds becomes the chosen one, and a cancel
            drops the steps that wait below it. */
        bool chained = false;

        /** Why the name typed last was refused: the dialog asks again with it. */
        juce::String error;
    };

    explicit ModalWindow(PresetBrowser* browser);
    ~ModalWindow() override;

    void update() override {}

    void confirmReplacement(const juce::File& source, const juce::File& target);
    void confirmDelete(int columnIndex, const juce::File& file);
    void addActionToStack(int mode, const juce::String& preEnteredText, int columnIndex, int rowIndex,
                          bool chained = false);
    void refreshModalWindow();

    juce::String getTitleText() const;
    juce::String getCommand() const;
    Action getCurrentAction() const { return actions.isEmpty() ? Action() : actions.getLast(); }
    int getNumActions() const noexcept { return actions.size(); }

    BetterLabel& getInputLabel() noexcept { return *inputLabel; }
    juce::TextButton& getOkButton() noexcept { return *okButton; }
    juce::TextButton& getCancelButton() noexcept { return *cancelButton; }

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void buttonClicked(juce::Button* b) override;

private:
    /** Moves the new file over the old one, keeping the old one's notes and tags; a failed move
        keeps the new file and tells the user. */
    void replaceFile(PresetBrowser& browser, const Action& a);

    /** Removes the waiting steps of a save flow whose earlier step was cancelled or failed. */
    void dropChainedActions();

    /** Shows the name dialog again with what the user typed and why it was refused. */
    void askAgain(Action a, const juce::String& typed, const juce::String& why);

    std::unique_ptr<juce::LookAndFeel> alertLaf;
    std::unique_ptr<juce::TextButton> okButton, cancelButton;
    juce::Array<Action> actions;
    std::unique_ptr<BetterLabel> inputLabel;
};
} // namespace mivo
