/*
 * Turns the preset handler's tag list into a row of clickable tags whose clicks all end in
 * toggleTag. Outside edit mode a click changes the selection and sends it to the listeners; in
 * edit mode it changes the tags of the loaded preset's file, while a timer blinks the strip. The
 * preset handler drives the rest: a changed list rebuilds the tags, and a newly loaded preset
 * marks those its file carries. The layout must run again whenever the tags or the edit button's
 * visibility change.
 */
#include "ui/preset_browser/TagList.h"

#include "controller/MainController.h"
#include "controller/presets/UserPresetHandler.h"
#include "presets/UserPresetIO.h"

namespace mivo
{
TagList::Tag::Tag(TagList& owner, const juce::String& name) : parent(owner), tagName(name) {}

void TagList::Tag::paint(juce::Graphics& g)
{
    parent.getPresetBrowserLookAndFeel().drawPresetBrowserTag(g, parent.blinkPhase, active, selected, tagName,
                                                              getLocalBounds());
}

void TagList::Tag::mouseDown(const juce::MouseEvent&)
{
    parent.toggleTag(this);
}

TagList::TagList(MainController* mc, juce::Component* browser)
    : PresetBrowserChildComponentBase(browser), ControlledObject(mc)
{
    addAndMakeVisible(editButton);
    editButton.addListener(this);
    mc->getUserPresetHandler().addListener(this);
    // The tags must exist before the preset file is set, because that call marks them active.
    rebuildTags();
    setCurrentPresetFile(mc->getUserPresetHandler().getCurrentPresetFile());
}

TagList::~TagList()
{
    stopTimer();
    getMainController()->getUserPresetHandler().removeListener(this);
    editButton.removeListener(this);
}

void TagList::rebuildTags()
{
    tags.clear();

    for (const auto& name : getMainController()->getUserPresetHandler().getTagList())
    {
        // The array owns the tags: clearing it above deleted the old ones, so no Tag pointer
        // survives a rebuild.
        auto* t = tags.add(new Tag(*this, name));
        addAndMakeVisible(t);
        t->active = currentFileTags.contains(name);
        t->repaint();
    }

    resized();
}

void TagList::setCurrentPresetFile(const juce::File& file)
{
    currentFile = file;
    editButton.setVisible(showEditButton && file.existsAsFile());

    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        currentFileTags.clear();
    else
        currentFileTags = UserPresetIO::getTags(file);

    for (auto* t : tags)
    {
        t->active = currentFileTags.contains(t->tagName);
        t->repaint();
    }

    resized();
}

void TagList::setShowEditButton(bool shouldShow)
{
    showEditButton = shouldShow;
    editButton.setVisible(showEditButton && currentFile.existsAsFile());
    resized();
}

void TagList::toggleTag(Tag* tag)
{
    auto& cache = getMainController()->getUserPresetHandler().getTagCache();

    if (!editMode)
    {
        cache.buildIfNeeded(false);
        tag->selected = !tag->selected;
        tag->repaint();

        if (!selectedTags.contains(tag->tagName))
            selectedTags.add(tag->tagName);
        else
            selectedTags.removeString(tag->tagName);

        const auto selection = selectedTags;

        // Walks a copy, so a listener may add or remove listeners from its callback; the weak
        // reference of one deleted meanwhile reads null. The tag is not touched after this, since
        // a rebuild from a callback would delete it.
        for (auto& l : juce::Array<juce::WeakReference<Listener>>(listeners))
            if (l != nullptr)
                l->tagSelectionChanged(selection);

        return;
    }

    if (!currentFile.existsAsFile())
        return;

    if (!currentFileTags.contains(tag->tagName))
    {
        currentFileTags.add(tag->tagName);
        tag->active = true;
    }
    else
    {
        currentFileTags.removeString(tag->tagName);
        tag->active = false;
    }

    tag->repaint();
    // The file is written before the cache call, and the listeners hear last, after both.
    UserPresetIO::setTags(currentFile, currentFileTags);
    cache.buildIfNeeded(true);

    for (auto& l : juce::Array<juce::WeakReference<Listener>>(listeners))
        if (l != nullptr)
            l->presetTagsChanged();
}

void TagList::buttonClicked(juce::Button*)
{
    // A click does not flip the toggle state by itself, so the button still holds the old mode
    // here.
    editMode = !editButton.getToggleState();
    editButton.setToggleState(editMode, juce::dontSendNotification);

    if (editMode)
        startTimer(500);
    else
    {
        blinkPhase = false;
        stopTimer();

        for (auto* t : tags)
            t->repaint();
    }
}

void TagList::timerCallback()
{
    blinkPhase = !blinkPhase;

    for (auto* t : tags)
        t->repaint();
}

void TagList::resized()
{
    auto w = getWidth();
    const auto h = getHeight();

    if (editButton.isVisible())
    {
        const auto bw = juce::jmin(w, 80);
        editButton.setBounds(w - bw + 3, 3, juce::jmax(bw - 6, 0), juce::jmax(h - 6, 0));
        w -= bw;
    }

    const auto font = getPresetBrowserLookAndFeel().font;
    int x = 0;

    for (auto* t : tags)
    {
        // Text 40 wide takes a slot of 60 and a tag of 50. With only 30 left the slot is 30 and
        // the tag 20; once nothing is left, tags get width zero.
        const auto slot = juce::jmin((int) font.getStringWidthFloat(t->tagName) + 20, juce::jmax(0, w - x));
        t->setBounds(x + 5, 5, juce::jmax(slot - 10, 0), juce::jmax(h - 10, 0));
        x += slot;
    }
}
} // namespace mivo
