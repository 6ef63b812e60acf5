/*
 * Hosts the graphical editor of one complex data slot, with a button to choose between embedded
 * and external data and, if the template asks for it, a drag handle. The slot tells the editor
 * through dataSourceReplaced() that its data changed; the new source is remembered at once and
 * rebuildEditor() makes a matching component later on the message thread. A menu choice takes the
 * other direction: it writes only the slot's index property and leaves the content component
 * alone. The timer carries the node's colour and the zoom down to the children.
 */
#include "dsp_network/editor/data/ComplexDataEditor.h"

#include "dsp_network/editor/data/ComplexUiLookAndFeel.h"

#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/editor/NodeEditorFactory.h"
#include "dsp_network/editor/analysers/OscillatorDisplay.h"
#include "dsp_network/editor/analysers/SimpleFftDisplay.h"
#include "dsp_network/editor/analysers/SimpleGonDisplay.h"
#include "dsp_network/editor/analysers/SimpleOscDisplay.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "ui/widgets/AhdsrGraph.h"
#include "ui/widgets/RingBufferComponentBase.h"
#include "ui/widgets/XYZMultiChannelAudioBufferEditor.h"
#include "ui/widgets/FilterGraph.h"
#include "ui/widgets/SliderPack.h"
#include "ui/widgets/TableEditor.h"
#include "ui/widgets/ComponentWithDefinedSize.h"

namespace scriptnode::data::ui::pimpl
{
editor_base::editor_base (data::pimpl::dynamic_base* slot, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<data::pimpl::dynamic_base> (slot, updater)
{
    if (slot != nullptr)
        slot->addSourceListener (this);
}

editor_base::~editor_base()
{
    // The slot may be destroyed before the editor. The weak reference is null then, and there is
    // nothing to unregister from.
    if (auto* s = getObject())
        s->removeSourceListener (this);
}

namespace
{
juce::String typeNameOf (const mivo::ComplexDataUIBase* data)
{
    return snex::ExternalData::getDataTypeName (snex::ExternalData::getDataType (data), false);
}

/** The zoom the component is shown at: the mean of the x and y scales of every transform up to the top. */
float getZoomOf (const juce::Component& c)
{
    float zoom = 1.0f;

    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        if (p->isTransformed())
        {
            const auto t = p->getTransform();
            // Nested scales multiply: a zoom of 1.5 inside one of 2 gives 3. The absolute values
            // keep a mirrored component from giving a negative zoom.
            zoom *= (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
        }
    }

    return zoom;
}
} // namespace

template <typename S, typename D, typename C, bool H>
editorT<S, D, C, H>::editorT (mivo::PooledUIUpdater* u, data::pimpl::dynamic_base* slot)
    : editor_base (slot, u),
      externalButton (slot != nullptr ? typeNameOf (slot->getBoundData()).toLowerCase() : juce::String(), this, iconFactory),
      updater (u)
{
    addAndMakeVisible (externalButton);
    updateExternalButton();

    shownData = slot != nullptr ? slot->getBoundData() : nullptr;

    // A slot without data starts with just the button; the content comes with the first
    // dataSourceReplaced().
    if (shownData != nullptr)
        rebuildEditor();

    if constexpr (H)
    {
        dragHandle = std::make_unique<ModulationSourceBaseComponent> (u);
        addAndMakeVisible (*dragHandle);
    }

    // Sizing comes last because setSize() runs resized(), which lays out the button, the content
    // and the handle made above. A component with a defined size sets the editor's size as well.
    if (auto* sized = dynamic_cast<mivo::ComponentWithDefinedSize*> (editorComponent.get()))
        setSize (sized->getFixedBounds().getWidth(), sized->getFixedBounds().getHeight());
    else
        setSize (512, 130);
}

template <typename S, typename D, typename C, bool H>
editorT<S, D, C, H>::~editorT()
{
    // The timer goes first, as its callback uses the children that are deleted below.
    stop();
    // A rebuild queued by dataSourceReplaced() holds a weak reference to this editor. Clearing the
    // master here makes that call find null and do nothing.
    masterReference.clear();
    dragHandle = nullptr;
    editorComponent = nullptr;
}

template <typename S, typename D, typename C, bool H>
C* editorT<S, D, C, H>::createComponent (mivo::ComplexDataUIBase* data)
{
    juce::ignoreUnused (data);

    // The constructors take different arguments, so the choice is made at compile time. Only the
    // ring buffer case depends on the object itself: its property object picks the display, and
    // the result is null if the data is no ring buffer or has no properties.
    if constexpr (std::is_same_v<C, mivo::RingBufferComponentBase>)
    {
        auto* rb = dynamic_cast<mivo::SimpleRingBuffer*> (data);
        auto properties = rb != nullptr ? rb->getPropertyObject() : nullptr;
        return properties != nullptr ? properties->createComponent() : nullptr;
    }
    else if constexpr (std::is_same_v<C, mivo::FilterGraph>)
        return new C (0);
    else if constexpr (std::is_same_v<C, mivo::TableEditor>)
        return new C (nullptr, nullptr);
    else if constexpr (std::is_same_v<C, mivo::SliderPack>)
        return new C (nullptr);
    else
        return new C();
}

template <typename S, typename D, typename C, bool H>
void editorT<S, D, C, H>::rebuildEditor()
{
    auto* data = shownData.get();

    // A null source leaves the component that is already there in place.
    if (data == nullptr)
        return;

    editorComponent.reset (createComponent (data));

    if (editorComponent == nullptr)
        return;

    editorComponent->bindDataObject (data);
    editorComponent->applyEditorLookAndFeel (new complex_ui_laf(), true);

    // An updater that the data already has is kept, since others may rely on it. The write lock
    // keeps readers of the data out while it is set.
    if (data->getUpdater() == nullptr && updater != nullptr)
    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl (data->getDataLock());
        data->setUpdater (updater);
    }

    addAndMakeVisible (*editorComponent);
    updateExternalButton();

    // In the constructor the bounds are still empty and setSize() does the layout later. When data
    // is swapped the size stays the same, so no resized() would follow and the new component would
    // have no bounds.
    if (! getLocalBounds().isEmpty())
    {
        resized();
        repaint();
    }
}

template <typename S, typename D, typename C, bool H>
void editorT<S, D, C, H>::updateExternalButton()
{
    auto* slot = getObject();
    // Index -1 stands for the slot's own embedded data; any other index is an external slot, which
    // switches the button on.
    const bool external = slot != nullptr && slot->getIndex() != -1;

    if (externalButton.getToggleState() != external)
        externalButton.setToggleStateAndUpdateIcon (external);
}

template <typename S, typename D, typename C, bool H>
int editorT<S, D, C, H>::getNumExternalObjects() const
{
    if (auto* slot = getObject())
        if (auto* n = slot->getParentNode())
            if (auto* network = n->getRootNetwork())
                if (auto* holder = network->getExternalDataHolder())
                    return holder->getNumDataObjects ((snex::ExternalData::DataType) slot->getSlotDataType());

    // Differs from 0 on purpose: with 0 the menu still offers to add a first external slot, while
    // -1 removes the external items altogether.
    return -1;
}

template <typename S, typename D, typename C, bool H>
juce::PopupMenu editorT<S, D, C, H>::createSourceMenu() const
{
    juce::PopupMenu m;
    auto* slot = getObject();

    if (slot == nullptr)
        return m;

    const int index = slot->getIndex();
    const int numExternal = getNumExternalObjects();
    const auto typeName = snex::ExternalData::getDataTypeName (slot->getSlotDataType(), false);

    // Each item id is the slot index plus 2, because JUCE keeps id 0 for a dismissed menu: 1 is
    // embedded (-1) and 2 the first external slot (0). With three external slots the ids 2 to 4
    // pick one of them, and 5 adds a fourth at index 3. handleSourceMenuResult() depends on this
    // offset.
    m.addItem (1, "Embedded", true, index == -1);

    // Without a hosting module there is nothing external to pick.
    if (numExternal >= 0)
    {
        // k counts from 1 as the label does, while the slot's index counts from 0, hence the
        // comparison with index + 1.
        for (int k = 1; k <= numExternal; ++k)
            m.addItem (k + 1, "External " + typeName + " Slot #" + juce::String (k), true, index + 1 == k);

        m.addItem (numExternal + 2, "Add new external " + typeName, true, index + 1 == numExternal + 1);
    }

    if constexpr (std::is_same_v<S, data::dynamic::displaybuffer>)
    {
        m.addSeparator();
        m.addItem (editPropertiesId, "Edit Properties");
    }

    return m;
}

template <typename S, typename D, typename C, bool H>
void editorT<S, D, C, H>::handleSourceMenuResult (int result)
{
    auto* slot = getObject();

    if (slot == nullptr || result == 0 || result == editPropertiesId)
        return;

    auto* node = slot->getParentNode();
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    if (network == nullptr)
        return;

    // Takes the menu's offset off again: 1 becomes -1 (embedded) and 2 becomes 0, the first
    // external slot.
    const int newIndex = result - 2;

    // A new external slot must stand for a real object of the module; if the module serves none
    // there, the slot keeps what it shows instead of pointing at nothing.
    if (newIndex >= 0)
    {
        auto* holder = network->getExternalDataHolder();
        const auto type = (snex::ExternalData::DataType) slot->getSlotDataType();

        if (holder == nullptr || snex::ExternalData::getComplexDataObject (*holder, type, newIndex) == nullptr)
            return;
    }

    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl (network->getNetworkLock());
        // The old error is removed before the index changes. An error thrown by the change is
        // added in the handler below, and removing afterwards would wipe it.
        network->getExceptionHandler().removeError (node, Error::BufferUsedMultipleTimes);

        try
        {
            // Goes through the undo manager, so the user can take the choice back.
            slot->getSlotTree().setProperty (data::SlotIds::Index, newIndex, network->getUndoManager());
        }
        catch (const Error& e)
        {
            network->getExceptionHandler().addError (node, e, {});
        }
    }

    if (auto* nc = findParentComponentOfClass<NodeComponent>())
        nc->repaint();
}

template <typename S, typename D, typename C, bool H>
void editorT<S, D, C, H>::buttonClicked (juce::Button*)
{
    if (getObject() == nullptr)
        return;

    // The menu returns at once and reports later, when the editor may already be deleted; the safe
    // pointer is null in that case.
    juce::Component::SafePointer<editorT> safeThis (this);
    createSourceMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&externalButton),
                                      [safeThis] (int result)
                                      {
                                          if (safeThis != nullptr)
                                              safeThis->handleSourceMenuResult (result);
                                      });
}

template <typename S, typename D, typename C, bool H>
void editorT<S, D, C, H>::resized()
{
    const int w = getWidth(), h = getHeight();
    // Reserves up to 28 pixels at either side. The left share is cut first when the editor is
    // narrow: at a width of 40 the right gets 28 and the left 12.
    const int rc = juce::jmin (w, 28);
    const int lc = juce::jmax (0, juce::jmin (w - rc, 28));
    const int bh = juce::jmin (h, 28);
    const bool handle = dragHandle != nullptr && dragHandle->isVisible();

    if (handle)
        externalButton.setBounds (w - rc + 3, h - bh + 3, juce::jmax (0, rc - 6), juce::jmax (0, bh - 6));
    else
        externalButton.setBounds (w - lc + 3, h - bh + 3, juce::jmax (0, lc - 6), juce::jmax (0, bh - 6));

    if (handle)
    {
        // The handle fills the bottom row between both margins. At 512 x 130 it is 452 x 24 at
        // (30, 104), and the content above it is 512 x 89, starting at y = 3 and ending 10 pixels
        // above the row.
        dragHandle->setBounds (lc + 2, h - bh + 2, juce::jmax (0, w - rc - lc - 4), juce::jmax (0, bh - 4));

        const int eh = (h - bh) - juce::jmin (h - bh, 10);

        if (editorComponent != nullptr)
            editorComponent->setBounds (0, juce::jmin (eh, 3), w, juce::jmax (0, eh - juce::jmin (eh, 3)));
    }
    else if (editorComponent != nullptr)
    {
        // Without a handle there is no bottom row, so the content keeps the height and gives up
        // both margins instead, the right one to the button. At 512 x 130 that is 456 x 127 at
        // (28, 3).
        editorComponent->setBounds (rc, juce::jmin (h, 3), juce::jmax (0, w - rc - lc), h - juce::jmin (h, 3));
    }

    if (editorComponent != nullptr)
    {
        juce::Path frame;
        frame.addRectangle (editorComponent->getBounds().toFloat());
        // Dashes of 3 pixels with gaps of 2. The outline is computed here because it depends on
        // the content's bounds alone, and paintOverChildren() can then fill it without building it
        // for each paint.
        const float dashes[] = { 3.0f, 2.0f };
        dashedOutline.clear();
        juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashedOutline, frame, dashes, 2, {}, 1.0f);
    }
}

template <typename S, typename D, typename C, bool H>
void editorT<S, D, C, H>::paintOverChildren (juce::Graphics& g)
{
    auto* slot = getObject();

    // The outline and the label mark external data, so an embedded slot shows neither.
    if (slot == nullptr || slot->getIndex() == -1)
        return;

    g.setColour (juce::Colour (0xE6FFFFFF));
    g.setFont (juce::Font (14.0f));
    g.fillPath (dashedOutline);

    const auto area = editorComponent != nullptr ? editorComponent->getBounds() : getLocalBounds();
    g.drawText (getIndexLabel (slot->getIndex()), area.reduced (5), juce::Justification::topLeft, true);
}

template <typename S, typename D, typename C, bool H>
void editorT<S, D, C, H>::timerCallback()
{
    auto* nc = findParentComponentOfClass<NodeComponent>();

    if (nc == nullptr)
        return;

    const auto colour = juce::Colour (nc->header.getColour());

    // The colour is passed on at each tick, so a new node colour reaches the children without a
    // notification of its own.
    if (editorComponent != nullptr)
        editorComponent->setColour (0xff123532, colour);

    if (dragHandle != nullptr)
        dragHandle->setColour (1, colour);

    const auto zoom = getZoomOf (*this);

    // A zoom on a parent leaves this editor's own bounds as they are, so JUCE sends no resized().
    // The content gets the call by hand, and only when the factor has changed.
    if (zoom != lastScale)
    {
        lastScale = zoom;

        if (editorComponent != nullptr)
            editorComponent->resized();
    }
}

template <typename S, typename D, typename C, bool H>
void editorT<S, D, C, H>::dataSourceReplaced (mivo::ComplexDataUIBase*, mivo::ComplexDataUIBase* newSource)
{
    // The queued call reads shownData when it runs, not when it is queued. If two replacements
    // follow each other quickly, both rebuilds show the later source.
    shownData = newSource;

    // Components are built on the message thread only, and never for an editor that is gone.
    juce::WeakReference<editorT> safeThis (this);
    juce::MessageManager::callAsync ([safeThis]
    {
        if (auto* e = safeThis.get())
            e->rebuildEditor();
    });
}

// The template bodies are in this source file, so each combination that other sources use has to
// be instantiated here, or linking fails. The last argument says whether the editor gets a drag
// handle.
template class editorT<data::dynamic::table, mivo::Table, mivo::TableEditor, false>;
template class editorT<data::dynamic::table, mivo::Table, mivo::TableEditor, true>;
template class editorT<data::dynamic::sliderpack, mivo::SliderPackData, mivo::SliderPack, false>;
template class editorT<data::dynamic::sliderpack, mivo::SliderPackData, mivo::SliderPack, true>;
template class editorT<data::dynamic::filter, mivo::FilterDataObject, mivo::FilterGraph, false>;
template class editorT<data::dynamic::displaybuffer, mivo::SimpleRingBuffer, mivo::AhdsrGraph, false>;
template class editorT<data::dynamic::displaybuffer, mivo::SimpleRingBuffer, mivo::RingBufferComponentBase, false>;
template class editorT<data::dynamic::displaybuffer, mivo::SimpleRingBuffer, mivo::RingBufferComponentBase, true>;
template class editorT<data::dynamic::displaybuffer, mivo::SimpleRingBuffer, analyse::ui::simple_fft_display, false>;
template class editorT<data::dynamic::displaybuffer, mivo::SimpleRingBuffer, analyse::ui::simple_osc_display, false>;
template class editorT<data::dynamic::displaybuffer, mivo::SimpleRingBuffer, analyse::ui::simple_gon_display, false>;
template class editorT<data::dynamic::displaybuffer, mivo::SimpleRingBuffer, mivo::OscillatorDisplayProvider::osc_display, false>;
template class editorT<data::dynamic::audiofile, mivo::MultiChannelAudioBuffer, mivo::XYZMultiChannelAudioBufferEditor, false>;
} // namespace scriptnode::data::ui::pimpl
