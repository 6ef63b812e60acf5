#pragma once

#include "controller/ControlledObject.h"
#include "toolkit/mixins/EngineMixins.h"
#include "ui/preset_browser/PresetBrowserChildComponentBase.h"

namespace mivo
{
/** The strip of tag buttons above the preset browser's columns. A click selects the tag as a
    filter; in edit mode ("Edit Tags") it adds the tag to the loaded preset or removes it. */
class TagList : public juce::Component,
                public PresetBrowserChildComponentBase,
                public ControlledObject,
                public UserPresetListener,
                public juce::Button::Listener,
                public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }

        virtual void tagSelectionChanged(const juce::StringArray& selectedTags) = 0;
        virtual void presetTagsChanged() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    class Tag : public juce::Component
    {
    public:
        Tag(TagList& owner, const juce::String& name);

        void paint(juce::Graphics& g) override;
        void mouseDown(const juce::MouseEvent& e) override;

        const juce::String& getName() const noexcept { return tagName; }

        TagList& parent;
        const juce::String tagName;
        bool active = false;
        bool selected = false;
    };

    TagList(MainController* mc, juce::Component* browser);
    ~TagList() override;

    void update() override {}

    void rebuildTags();
    void setCurrentPresetFile(const juce::File& file);
    void toggleTag(Tag* tag);

    void addTagListener(Listener* l) { listeners.addIfNotAlreadyThere(l); }
    void removeTagListener(Listener* l) { listeners.removeAllInstancesOf(l); }

    /** The browser's option: the edit button shows only with it, and only while a preset is loaded. */
    void setShowEditButton(bool shouldShow);

    int getNumTags() const noexcept { return tags.size(); }
    Tag* getTag(int index) const { return tags[index]; }
    juce::TextButton& getEditButton() noexcept { return editButton; }
    bool isEditMode() const noexcept { return editMode; }
    bool isBlinking() const noexcept { return blinkPhase; }
    const juce::StringArray& getSelectedTags() const noexcept { return selectedTags; }

    void presetChanged(const juce::File& newPreset) override { setCurrentPresetFile(newPreset); }
    void presetListUpdated() override { rebuildTags(); }

    void buttonClicked(juce::Button* b) override;
    void timerCallback() override;
    void resized() override;

private:
    juce::File currentFile;
    juce::StringArray currentFileTags;
    juce::StringArray selectedTags;
    bool blinkPhase = false;
    bool editMode = false;
    bool showEditButton = true;
    juce::TextButton editButton { "Edit Tags" };
    juce::OwnedArray<Tag> tags;
    juce::Array<juce::WeakReference<Listener>> listeners;
};
} // namespace mivo
