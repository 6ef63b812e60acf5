/*
 * Turns a dropped or chosen SFZ file into the reference text of the bound buffer. Both ways end in
 * the drop target's loadInEditor, which looks up the enclosing editor; that puts the provider's
 * wildcard before the path and hands the text to the buffer. A file has no effect until
 * bindDataObject has supplied a multi-channel buffer. The factory for this editor is registered
 * during static initialisation.
 */
#include "sampler/import/editor/XYZSFZProviderEditor.h"

#include "sampler/import/editor/XYZSampleMapProviderEditor.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/DarkBackground.h"
#include "ui/widgets/MultiChannelAudioBufferDisplay.h"

namespace mivo
{
namespace
{
// The provider's editor is made here, in the interface library.
const bool sfzEditorSet = []
{
    XYZSFZProvider::setEditorCreator ([] (XYZSFZProvider& p) -> juce::Component* { return new XYZSFZProvider::Editor (&p); });
    return true;
}();
} // namespace

XYZSFZProvider::Editor::DropTarget::DropTarget()
{
    // The hint's alpha depends on isMouseOver, so entering and leaving must repaint.
    setRepaintsOnMouseActivity (true);
}

bool XYZSFZProvider::Editor::DropTarget::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Dropped texts are not checked for being absolute paths: the extension is all that counts.
    return files.size() == 1 && juce::File::createFileWithoutCheckingPath (files[0]).hasFileExtension ("sfz");
}

void XYZSFZProvider::Editor::DropTarget::fileDragEnter (const juce::StringArray&, int, int)
{
    hover = true;
    repaint();
}

void XYZSFZProvider::Editor::DropTarget::fileDragExit (const juce::StringArray&)
{
    hover = false;
    repaint();
}

void XYZSFZProvider::Editor::DropTarget::filesDropped (const juce::StringArray& files, int, int)
{
    // Reset before the load starts, so the highlight does not depend on a drag exit following the
    // drop.
    hover = false;
    repaint();

    if (! files.isEmpty())
        loadInEditor (juce::File::createFileWithoutCheckingPath (files[0]));
}

void XYZSFZProvider::Editor::DropTarget::loadInEditor (const juce::File& f)
{
    // Without an enclosing editor the file is ignored.
    if (auto* editor = findParentComponentOfClass<XYZSFZProvider::Editor>())
        editor->loadSfzFile (f.getFullPathName());
}

void XYZSFZProvider::Editor::DropTarget::mouseDown (const juce::MouseEvent&)
{
    // The audio-file editors' chooser: asynchronous, and replaced by tests.
    MultiChannelAudioBufferDisplay::chooserHook() (chooserTitle, juce::File(), chooserPattern,
                                                   [safe = juce::Component::SafePointer<DropTarget> (this)] (juce::File f) {
                                                       // The target may be gone by the time the chooser
                                                       // answers, and an empty file, as after a cancelled
                                                       // choice, fails existsAsFile.
                                                       if (safe != nullptr && f.existsAsFile())
                                                           safe->loadInEditor (f);
                                                   });
}

float XYZSFZProvider::Editor::DropTarget::getTextAlpha (bool hovering, bool mouseOver)
{
    // Gives 0.6 at rest, 0.7 under the mouse, 0.8 during a file drag and 0.9 for both.
    return (hovering ? 0.8f : 0.6f) + (mouseOver ? 0.1f : 0.0f);
}

void XYZSFZProvider::Editor::DropTarget::paint (juce::Graphics& g)
{
    drawDarkPanel (g, getLocalBounds().toFloat(), true);
    g.setColour (juce::Colours::white.withAlpha (getTextAlpha (hover, isMouseOver (true))));
    g.setFont (BuiltInTypefaces::sansBold.withHeight (14.0f));
    g.drawText (hintText, getLocalBounds(), juce::Justification::centred, true);
}

XYZSFZProvider::Editor::Editor (XYZSFZProvider* p) : provider (p)
{
    addAndMakeVisible (display);
    addAndMakeVisible (dropTarget);
}

void XYZSFZProvider::Editor::bindDataObject (ComplexDataUIBase* data)
{
    display.bindDataObject (data);
}

void XYZSFZProvider::Editor::loadSfzFile (const juce::String& fullPath)
{
    auto* p = provider.get();
    auto* b = display.getBuffer();

    // The provider and the buffer are both held weakly, so either may have died since binding.
    if (p == nullptr || b == nullptr)
        return;

    // A file that fails to load empties the buffer without an event: show that too.
    if (! b->fromBase64String (p->getWildcard() + fullPath))
        display.rebuildZones();
}

void XYZSFZProvider::Editor::resized()
{
    const auto l = XYZEditorLayout::forSize (getWidth(), getHeight(), 0);
    dropTarget.setBounds (l.control);
    display.setBounds (l.display);
}
} // namespace mivo
