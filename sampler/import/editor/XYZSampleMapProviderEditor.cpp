/*
 * Keeps a combo box of map references and the reference of the bound buffer in step, in both
 * directions. A choice is joined to the provider's wildcard and given to the buffer; a buffer
 * event goes the other way through refreshSelector, which strips the wildcard and sets the text
 * silently, so the two do not trigger each other in a loop. The list of maps is read once, at
 * construction.
 */
#include "sampler/import/editor/XYZSampleMapProviderEditor.h"

#include "toolkit/notifications/LambdaBroadcaster.h"
#include "ui/widgets/ComponentWeakPointer.h"

namespace mivo
{
namespace
{
// The provider's editor is made here, in the interface library.
const bool sampleMapEditorSet = []
{
    XYZSampleMapProvider::setEditorCreator ([] (XYZSampleMapProvider& p) -> juce::Component* { return new XYZSampleMapProvider::Editor (&p); });
    return true;
}();
} // namespace

XYZEditorLayout XYZEditorLayout::forSize (int w, int h, int controlRightMargin)
{
    // Small heights use up the display first. Height 200 gives a strip of 28 and a display of 152
    // at y 10; height 30 keeps the strip at 28 and leaves a display of height 0, not a negative
    // one.
    const int c = juce::jmin (h, 28);
    const int r = h - c - juce::jmin (h - c, 10);
    const int top = juce::jmin (r, 10);

    XYZEditorLayout l;
    l.control = { 0, h - c, w - juce::jmin (w, controlRightMargin), c };
    l.display = { 0, top, w, r - top };
    return l;
}

XYZSampleMapProvider::Editor::Editor (XYZSampleMapProvider* p) : provider (p)
{
    addAndMakeVisible (display);
    addAndMakeVisible (selector);
    selector.setColour (juce::ComboBox::textColourId, juce::Colour (selectorTextColour));

    if (auto* pr = provider.get())
    {
        // JUCE reserves item id 0 for "nothing selected".
        int id = 1;

        for (const auto& r : pr->getSampleMapReferences())
            selector.addItem (r, id++);
    }

    selector.addListener (this);
}

XYZSampleMapProvider::Editor::~Editor()
{
    selector.removeListener (this);

    if (auto* b = buffer.get())
        b->removeEventListener (this);
}

void XYZSampleMapProvider::Editor::bindDataObject (ComplexDataUIBase* data)
{
    display.bindDataObject (data);

    if (auto* old = buffer.get())
        old->removeEventListener (this);

    buffer = dynamic_cast<MultiChannelAudioBuffer*> (data);

    if (auto* b = buffer.get())
        b->addEventListener (this);

    // A buffer that already has a reference may send no event after binding.
    refreshSelector();
}

void XYZSampleMapProvider::Editor::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    if (type != ComplexDataUIUpdaterBase::EventType::DisplayPosition)
        refreshSelector();
}

void XYZSampleMapProvider::Editor::refreshSelector()
{
    auto* b = buffer.get();

    if (b == nullptr)
        return;

    auto text = b->exportAsText();

    // A text without this wildcard becomes empty here, so the selector keeps what it shows.
    if (auto* p = provider.get())
        text = text.fromFirstOccurrenceOf (p->getWildcard(), false, false);

    if (text.isEmpty())
        return;

    // Always posted: the event may come from the thread that set the reference.
    SafeAsyncCall::call (this, [text] (Editor& e) { e.selector.setText (text, juce::dontSendNotification); });
}

void XYZSampleMapProvider::Editor::comboBoxChanged (juce::ComboBox*)
{
    auto* b = buffer.get();
    auto* p = provider.get();

    if (b == nullptr || p == nullptr)
        return;

    // A map that fails to load empties the buffer without an event: show that too.
    if (! b->fromBase64String (p->getWildcard() + selector.getText()))
        display.rebuildZones();
}

void XYZSampleMapProvider::Editor::resized()
{
    const auto l = XYZEditorLayout::forSize (getWidth(), getHeight(), 10);
    selector.setBounds (l.control);
    display.setBounds (l.display);
}
} // namespace mivo
