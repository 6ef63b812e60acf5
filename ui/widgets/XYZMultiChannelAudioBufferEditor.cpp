/*
 * Switches an audio buffer between a plain sample and its providers, and shows the editor that
 * matches. Binding a buffer builds the radio buttons and then the editor; a click selects the
 * provider in the buffer and rebuilds the editor alone. The buffer is held weakly, so the methods
 * that use it later check it first.
 */
#include "ui/widgets/XYZMultiChannelAudioBufferEditor.h"

#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
XYZMultiChannelAudioBufferEditor::~XYZMultiChannelAudioBufferEditor()
{
    currentEditor = nullptr;
    buttons.clear();
}

void XYZMultiChannelAudioBufferEditor::bindDataObject(ComplexDataUIBase* data)
{
    auto* b = dynamic_cast<MultiChannelAudioBuffer*>(data);

    // Data of another type leaves the earlier buffer, buttons and editor in place.
    if (b == nullptr)
        return;

    buffer = b;
    rebuildButtons();
    rebuildEditor();
}

void XYZMultiChannelAudioBufferEditor::rebuildButtons()
{
    buttons.clear();

    if (buffer == nullptr)
        return;

    const auto current = buffer->getXYZProviderId();
    juce::Array<juce::Identifier> ids{ MIVO_STATIC_ID("Single Sample") };
    ids.addArray(buffer->getAvailableXYZProviders());

    for (const auto& id : ids)
    {
        auto* b = buttons.add(new juce::TextButton(id.toString()));
        b->setButtonText(id.toString());
        b->setClickingTogglesState(true);
        b->setRadioGroupId(radioGroup);
        // A buffer without a valid provider id counts as a single sample, so that button starts
        // lit.
        b->setToggleState(id == current || (! current.isValid() && id == MIVO_STATIC_ID("Single Sample")),
                          juce::dontSendNotification);
        addAndMakeVisible(b);
        b->addListener(this);
        b->setLookAndFeel(getSpecialLookAndFeel());
    }

    resized();
}

void XYZMultiChannelAudioBufferEditor::rebuildEditor()
{
    if (buffer == nullptr)
        return;

    std::unique_ptr<juce::Component> editor;

    if (auto p = buffer->getXYZProvider())
        editor.reset(p->createProviderEditor());

    if (editor == nullptr)
        editor = std::make_unique<MultiChannelAudioBufferDisplay>();

    if (auto* e = dynamic_cast<ComplexDataUIBase::EditorBase*>(editor.get()))
        e->bindDataObject(buffer.get());

    // The assignment deletes the old editor, which also takes it off this component.
    currentEditor = std::move(editor);
    addAndMakeVisible(*currentEditor);
    resized();
}

void XYZMultiChannelAudioBufferEditor::buttonClicked(juce::Button* b)
{
    if (buffer == nullptr)
        return;

    // The name given to the button's constructor is the provider id, so it can be read back here.
    buffer->selectXYZProvider(juce::Identifier(b->getName()));
    rebuildEditor();
}

void XYZMultiChannelAudioBufferEditor::resized()
{
    const int rowHeight = juce::jmin(getHeight(), 24);

    if (! buttons.isEmpty())
    {
        const int w = getWidth() / buttons.size();

        for (int i = 0; i < buttons.size(); ++i)
            buttons[i]->setBounds(i * w, 0, juce::jmin(w, getWidth() - i * w), rowHeight);
    }

    if (currentEditor != nullptr)
        currentEditor->setBounds(0, rowHeight, getWidth(), getHeight() - rowHeight);
}
} // namespace mivo
