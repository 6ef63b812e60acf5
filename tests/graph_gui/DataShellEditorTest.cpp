/*
 * Tests the editor shells around display buffers and audio files: their size and layout, the
 * display they create, and how they react when the slot's source changes. Some tests open a whole
 * graph window and look up the shell in the node's box, others build a network without a window
 * and construct a shell directly on a slot. A change of the slot's Index property rebinds the data
 * at once, while the shell replaces its display later through a posted message, so these tests
 * pump messages before they look at the new display. Painted results are checked by counting or
 * comparing pixels in snapshots.
 */
#include "GraphTestRig.h"
#include "dsp_network/editor/analysers/OscillatorDisplay.h"
#include "dsp_network/editor/analysers/SimpleFftDisplay.h"
#include "dsp_network/editor/analysers/SimpleGonDisplay.h"
#include "dsp_network/editor/analysers/SimpleOscDisplay.h"
#include "dsp_network/editor/data/ComplexDataEditor.h"
#include "dsp_network/editor/data/DataHolderEditor.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "ui/widgets/RingBufferComponentBase.h"
#include "ui/widgets/XYZMultiChannelAudioBufferEditor.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
using Slot = data::dynamic::displaybuffer;
using Ring = mivo::SimpleRingBuffer;
using FftShell = data::ui::pimpl::editorT<Slot, Ring, analyse::ui::simple_fft_display, false>;
using RingShell = data::ui::pimpl::editorT<Slot, Ring, mivo::RingBufferComponentBase, false>;
using RingShellWithHandle = data::ui::pimpl::editorT<Slot, Ring, mivo::RingBufferComponentBase, true>;

/** A hosting module that serves one display buffer. */
struct BufferModule : public snex::ExternalDataHolder
{
    // The count and getDisplayBuffer agree on index 0 of the display buffers. Other types and
    // indexes report nothing, so an Index of 0 is the one external source a slot can take from
    // this module.
    int getNumDataObjects (DataType t) const override { return t == DataType::DisplayBuffer ? 1 : 0; }
    mivo::Table* getTable (int) override { return nullptr; }
    mivo::SliderPackData* getSliderPack (int) override { return nullptr; }
    mivo::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    mivo::FilterDataObject* getFilterData (int) override { return nullptr; }
    mivo::SimpleRingBuffer* getDisplayBuffer (int i) override { return i == 0 ? buffer.get() : nullptr; }
    bool isFinal() const override { return false; }

    mivo::SimpleRingBuffer::Ptr buffer { new mivo::SimpleRingBuffer() };
};

struct BufferHolder : public DspNetwork::Holder
{
    explicit BufferHolder (mivo::MainController* mc) : DspNetwork::Holder (mc) {}
    // The module is a member, so the pointer stays valid as long as the holder lives.
    snex::ExternalDataHolder* getNetworkDataHolder() override { return &module; }
    BufferModule module;
};

// Has no defined size of its own, which makes a shell fall back to its default size.
struct PlainDisplay : public mivo::RingBufferComponentBase
{
    void refresh() override {}
};

// Stands for a kind of buffer whose component is a PlainDisplay. Setting it on a ring buffer
// decides which display a shell built afterwards contains.
struct PlainProperties : public mivo::SimpleRingBuffer::PropertyObject
{
    PlainProperties() : PropertyObject (nullptr) {}
    mivo::RingBufferComponentBase* createComponent() override { return new PlainDisplay(); }
};

/** A network of one node "n" with a display-buffer slot, outside any graph. */
struct ShellRig
{
    explicit ShellRig (const char* path) : holder (&mc)
    {
        // The network is built in the body because it needs the finished controller and holder.
        network = new DspNetwork (&mc, &holder, networkTree ("net", node ("container.chain", "net", { node (path, "n") })), false);
    }

    // Returns null when the node is missing, is no WrapperNode or has no data holder. The default
    // type 4 is the slot type from which the tests here get their ring buffers.
    data::pimpl::dynamic_base* slot (int type = 4) const
    {
        auto* w = dynamic_cast<WrapperNode*> (network->getNodeWithId ("n"));
        return w != nullptr && w->getDataHolder() != nullptr ? w->getDataHolder()->getSlot (type, 0) : nullptr;
    }

    // The order matters: the holder is constructed with a pointer to the controller, and the
    // network with pointers to both. Members are destroyed in reverse, so the rig lets go of the
    // network first.
    NetworkController mc;
    BufferHolder holder;
    DspNetwork::Ptr network;
};

/** The first slot editor in the box of node "n". */
juce::Component* shellOf (GraphRig& rig)
{
    // Gives null if any step of the walk fails: no box, a box of another class, no data block, or
    // a block without editors. Callers assert on the result before they use it.
    auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.box ("n"));
    auto* holderEditor = box != nullptr ? dynamic_cast<OpaqueNodeDataHolder::Editor*> (box->getExtraComponent()) : nullptr;
    return holderEditor != nullptr && holderEditor->getNumEditors() > 0 ? holderEditor->getEditor (0) : nullptr;
}

/** Pixels brighter than 0xd0 in every channel. */
int countWhite (const juce::Image& img, juce::Rectangle<int> area)
{
    // The right and bottom limits are exclusive, and a channel of exactly 0xd0 does not count, so
    // mid greys of the display and its frame stay out of the sum.
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (auto c = img.getPixelAt (x, y); c.getRed() > 0xd0 && c.getGreen() > 0xd0 && c.getBlue() > 0xd0)
                ++n;

    return n;
}
} // namespace

TEST (DataShellEditors, EachDataNodeShowsItsShellAtTheSizeOfItsDisplay)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* path;
        const char* buttonName;
        int width, height;
        std::function<bool (juce::Component*)> isExpectedDisplay;
    };

    // Builds a predicate from a type. The argument is a null pointer that is never dereferenced,
    // only its static type is used as the target of the dynamic_cast.
    auto is = [] (auto* typeTag) { return [] (juce::Component* c) { return dynamic_cast<std::remove_pointer_t<decltype (typeTag)>*> (c) != nullptr; }; };

    // A width of -1 turns the size and layout checks off for that node. Its shell takes the size
    // of whichever component the buffer supplies, which is tested separately below.
    const Case cases[] = { { "analyse.fft", "displaybuffer", 512, 256, is ((analyse::ui::simple_fft_display*) nullptr) },
                           { "analyse.oscilloscope", "displaybuffer", 512, 200, is ((analyse::ui::simple_osc_display*) nullptr) },
                           { "analyse.goniometer", "displaybuffer", 256, 256, is ((analyse::ui::simple_gon_display*) nullptr) },
                           { "core.oscillator", "displaybuffer", 300, 60, is ((mivo::OscillatorDisplayProvider::osc_display*) nullptr) },
                           { "filters.convolution", "audiofile", 512, 130, is ((mivo::XYZMultiChannelAudioBufferEditor*) nullptr) },
                           { "core.peak", "displaybuffer", -1, -1, is ((mivo::RingBufferComponentBase*) nullptr) } };

    for (const auto& c : cases)
    {
        // Every case gets its own graph, so node "n" is the one under test each time.
        GraphRig rig (node ("container.chain", "net", { node (c.path, "n") }));
        rig.open (1200, 900);
        rig.settle();

        auto* shell = shellOf (rig);
        ASSERT_NE (shell, nullptr) << c.path;
        EXPECT_TRUE (shell->isShowing()) << c.path;

        // The first child is the slot button, the display follows it.
        auto* button = dynamic_cast<juce::Button*> (shell->getChildComponent (0));
        ASSERT_NE (button, nullptr) << c.path;
        EXPECT_EQ (button->getName(), c.buttonName) << c.path;

        juce::Component* display = nullptr;

        // The display is searched by type, because its class differs from node to node.
        for (auto* child : shell->getChildren())
            if (c.isExpectedDisplay (child))
                display = child;

        ASSERT_NE (display, nullptr) << c.path;

        if (c.width > 0)
        {
            EXPECT_EQ (shell->getWidth(), c.width) << c.path;
            EXPECT_EQ (shell->getHeight(), c.height) << c.path;
            // Between the two 28-pixel columns, without its top 3 pixels.
            EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (28, 3, c.width - 56, c.height - 3)) << c.path;
            // The button keeps 3 pixels free to the right and below, as 25 - 22 = 3. For the 512 x
            // 256 shell of analyse.fft it sits at (487, 231), and the display takes (28, 3, 456,
            // 253).
            EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (c.width - 25, c.height - 25, 22, 22)) << c.path;
        }
    }
}

TEST (DataShellEditors, TheOscillatorShowsOnePeriodOfItsWaveformInsideItsArea)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("core.oscillator", "n") }));
    rig.open (1200, 900);
    rig.settle();

    auto* shell = shellOf (rig);
    ASSERT_NE (shell, nullptr);
    mivo::OscillatorDisplayProvider::osc_display* display = nullptr;

    for (auto* child : shell->getChildren())
        if (auto* d = dynamic_cast<mivo::OscillatorDisplayProvider::osc_display*> (child))
            display = d;

    ASSERT_NE (display, nullptr);

    // 244 x 57 between the shell's columns: less 10 and 3 pixels, 180 wide around the centre.
    const auto area = display->getWaveformArea();
    // Taking 10 pixels off each side leaves 224 x 51 starting at (10, 3). Centring 180 in 224 adds
    // (224 - 180) / 2 = 22, so x is 32, the right edge 212 and the bottom 54.
    EXPECT_EQ (area, juce::Rectangle<float> (32.0f, 3.0f, 180.0f, 51.0f));

    std::vector<juce::Point<float>> points;

    // For start and line elements the iterator puts the end point in x1 and y1, so one entry per
    // element gives the outline in drawing order.
    for (juce::Path::Iterator it (display->getWaveformPath()); it.next();)
        points.push_back ({ it.x1, it.y1 });

    // The start, 256 samples of a sine starting upwards, and the way back to the middle.
    ASSERT_EQ (points.size(), 258u);
    // Index 0 is the path's start, so sample i is found at 1 + i. Of 256 samples, number 64 is a
    // quarter period in, at the peak, and number 192 is three quarters in, at the trough. The y
    // axis points down, which puts the peak at the top of the area.
    EXPECT_NEAR (points[0].y, area.getCentreY(), 0.5f);
    EXPECT_NEAR (points[1 + 64].y, area.getY(), 0.5f);
    EXPECT_NEAR (points[1 + 192].y, area.getBottom(), 0.5f);
    EXPECT_NEAR (points[1 + 255].x, area.getRight(), 0.5f);
    EXPECT_NEAR (points[1].x, area.getX(), 0.5f);

    // It draws over its background only: the area grown by 3 pixels.
    const auto img = display->createComponentSnapshot (display->getLocalBounds(), true, 1.0f);
    // The limits in the loop follow from the area: 32 - 3 = 29 is the first column of the
    // background, and 212 + 3 = 215 is the first one past it.
    int outside = 0, inside = 0;

    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt (x, y).getAlpha() > 0)
                ++(x < 29 || x >= 215 ? outside : inside);

    EXPECT_EQ (outside, 0);
    EXPECT_GT (inside, 0);

    // Between the sine's peak and the middle line, the waveform is drawn over the background.
    const auto peakX = juce::roundToInt (points[1 + 64].x);
    EXPECT_NE (img.getPixelAt (peakX, 15), img.getPixelAt (peakX, 45));
}

TEST (DataShellEditors, AnExternalBufferIsFramedAndNumbered)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ShellRig rig ("analyse.fft");
    auto* slot = rig.slot();
    ASSERT_NE (slot, nullptr);

    FftShell shell (rig.mc.getPooledUIUpdater(), slot);
    ASSERT_NE (shell.getEditorComponent(), nullptr);
    // The display starts at (28, 3), so the column covers the frame's left edge with a pixel to
    // spare on either side. The label area is inset by 5 from the same corner: 28 + 5 = 33 and 3 +
    // 5 = 8.
    const juce::Rectangle<int> frameColumn (27, 3, 3, 253), labelArea (33, 8, 30, 16);

    // The baseline: the embedded state must have no bright pixels in these two areas, otherwise
    // the counts after the switch would prove nothing about the overlay.
    auto embedded = shell.createComponentSnapshot (shell.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (countWhite (embedded, frameColumn), 0);
    EXPECT_EQ (countWhite (embedded, labelArea), 0);
    EXPECT_FALSE (shell.externalButton.getToggleState());

    // Index 0 selects the module's first buffer. The change goes to the slot's tree directly,
    // without an undo manager and without the shell's menu.
    slot->getSlotTree().setProperty (data::SlotIds::Index, 0, nullptr);
    mivo::test::pumpMessages (50);
    // From here on the display must be fetched from the shell again, as the rebuild may have
    // replaced the component.
    EXPECT_EQ (slot->getBoundData(), rig.holder.module.buffer.get());
    ASSERT_NE (shell.getEditorComponent(), nullptr);
    // The asynchronous rebuild bound the display to the module's buffer.
    EXPECT_EQ (shell.getEditorComponent()->getRingBuffer(), rig.holder.module.buffer.get());
    shell.updateExternalButton();
    EXPECT_TRUE (shell.externalButton.getToggleState());
    // Indexes count from 0, labels from 1.
    EXPECT_EQ (FftShell::getIndexLabel (slot->getIndex()), "#1");

    // Dashes of 3 in every 5 pixels cover about 151 of the 253 rows, so more than 126 bright
    // pixels are expected in the frame column. That bound leaves room for softened dash ends.
    auto external = shell.createComponentSnapshot (shell.getLocalBounds(), true, 1.0f);
    // Dashes of 3 with gaps of 2 along the left edge, and the number at the top left.
    EXPECT_GT (countWhite (external, frameColumn), 253 / 2);
    EXPECT_GT (countWhite (external, labelArea), 5);
}

TEST (DataShellEditors, AShellDeletedBeforeItsRebuildIsLeftAlone)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ShellRig rig ("analyse.fft");
    auto* slot = rig.slot();
    ASSERT_NE (slot, nullptr);

    // Held by a unique_ptr so that the test can delete the shell while its rebuild is still
    // waiting in the message queue.
    auto shell = std::make_unique<FftShell> (rig.mc.getPooledUIUpdater(), slot);
    auto* before = shell->getEditorComponent();
    ASSERT_NE (before, nullptr);

    slot->getSlotTree().setProperty (data::SlotIds::Index, 0, nullptr);
    // The rebuild is posted, not done on the spot.
    EXPECT_EQ (shell->getEditorComponent(), before);
    // The order is the point here: the shell goes after the rebuild was posted and before any
    // message is delivered. Pumping then runs the pending callback, which has to notice that its
    // shell is gone.
    shell = nullptr;
    mivo::test::pumpMessages (50);
    // The slot's binding does not depend on a shell being there.
    EXPECT_EQ (slot->getBoundData(), rig.holder.module.buffer.get());
}

TEST (DataShellEditors, ARingBufferShellTakesTheComponentOfTheBuffersKind)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ShellRig rig ("core.peak");
    auto* slot = rig.slot();
    ASSERT_NE (slot, nullptr);
    auto* rb = dynamic_cast<mivo::SimpleRingBuffer*> (slot->getBoundData());
    ASSERT_NE (rb, nullptr);

    // A buffer that already has an updater keeps it.
    mivo::PooledUIUpdater other;
    // Has to happen before the shell is built, since the shell is given a different updater and
    // must not put it in place of this one.
    rb->setUpdater (&other);

    // The last template argument is true here, which gives the shell a drag handle. The plain
    // shell further down passes false and has none.
    RingShellWithHandle shell (rig.mc.getPooledUIUpdater(), slot);
    EXPECT_EQ (rb->getUpdater(), &other);
    EXPECT_EQ (shell.externalButton.getName(), "displaybuffer");
    ASSERT_NE (shell.getDragHandle(), nullptr);
    ASSERT_NE (shell.getEditorComponent(), nullptr);
    EXPECT_EQ (shell.getEditorComponent()->getRingBuffer(), rb);

    // The plotter of a peak buffer has a size of its own, and the shell takes it.
    auto* sized = dynamic_cast<mivo::ComponentWithDefinedSize*> (shell.getEditorComponent());
    ASSERT_NE (sized, nullptr);
    EXPECT_EQ (shell.getWidth(), sized->getFixedBounds().getWidth());

    // A kind whose component has no size of its own gives a shell of 512 x 130.
    rb->setPropertyObject (new PlainProperties());
    // The new property object is set before this shell is constructed, because the shell gets its
    // display from it while it is being built. The cast below confirms that createComponent was
    // used.
    RingShell plain (rig.mc.getPooledUIUpdater(), slot);
    ASSERT_NE (dynamic_cast<PlainDisplay*> (plain.getEditorComponent()), nullptr);
    EXPECT_EQ (plain.getWidth(), 512);
    EXPECT_EQ (plain.getHeight(), 130);
    EXPECT_EQ (plain.getDragHandle(), nullptr);
}

TEST (DataShellEditors, TheAnalyserDisplaysAnswerTheirColours)
{
    using Ids = mivo::RingBufferComponentBase::ColourIds;
    analyse::ui::simple_osc_display osc;
    analyse::ui::simple_gon_display gon;

    // The pointers are to the base class, so one loop can ask two unrelated display classes for
    // the same colour ids.
    for (auto* d : std::initializer_list<mivo::RingBufferComponentBase*> { &osc, &gon })
    {
        EXPECT_EQ (d->getColourForAnalyserBase (Ids::bgColour), juce::Colour (0xff333333));
        // The cast selects the 8-bit overload of withAlpha, not the one taking a float from 0 to
        // 1. 0xb2 is 178 of 255, about 70 percent.
        EXPECT_EQ (d->getColourForAnalyserBase (Ids::fillColour), juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
        EXPECT_EQ (d->getColourForAnalyserBase (Ids::lineColour), juce::Colours::white);
        // An id that the displays do not know gives a transparent colour instead of one of the
        // three above.
        EXPECT_EQ (d->getColourForAnalyserBase (99), juce::Colours::transparentBlack);
    }

    // The spectrum is framed in grey.
    analyse::ui::simple_fft_display fft;
    EXPECT_EQ (fft.getFixedBounds(), juce::Rectangle<int> (0, 0, 512, 256));
    // No setSize is needed before the snapshot: the display already has its fixed size after
    // construction. Columns 0 and 511 are therefore its outermost ones.
    auto img = fft.createComponentSnapshot (fft.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (img.getPixelAt (0, 100), juce::Colour (0xff717171));
    EXPECT_EQ (img.getPixelAt (511, 100), juce::Colour (0xff717171));
}

TEST (DataShellEditors, ZoomingTheGraphLaysTheDisplayOutAgain)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("analyse.fft", "n") }));
    rig.open (1200, 900);
    rig.settle();
    auto* shell = dynamic_cast<FftShell*> (shellOf (rig));
    ASSERT_NE (shell, nullptr);
    // The starting value, so that reaching 0.5 below can only come from the zoom.
    EXPECT_FLOAT_EQ (shell->getLastScale(), 1.0f);

    rig.window.viewport->setZoomFactor (0.5f, {});
    // The layout follows asynchronously; a loaded machine may take long over it.
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return std::abs (shell->getLastScale() - 0.5f) < 1.0e-3f; }, 10000))
        << shell->getLastScale();
}

TEST (DataShellEditors, ModulationSourcesShowADragAreaUnderTheirDataButPackWritersDoNot)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* path;
        bool hasDragArea;
    };

    // The pack writers and analyse.fft have data editors but no drag area. The other nodes show
    // both, so an editor alone does not imply a drag area.
    for (auto c : { Case { "control.pack2_writer", false }, Case { "control.pack8_writer", false }, Case { "control.pack_resizer", true },
                    Case { "control.cable_pack", true }, Case { "control.clone_pack", true }, Case { "core.peak", true },
                    Case { "analyse.fft", false } })
    {
        GraphRig rig (node ("container.chain", "net", { node (c.path, "n") }));
        rig.open (1200, 900);
        rig.settle();

        auto* holderEditor = editorOf<OpaqueNodeDataHolder::Editor> (rig, "n");
        ASSERT_NE (holderEditor, nullptr) << c.path;
        EXPECT_EQ (holderEditor->getDragger() != nullptr, c.hasDragArea) << c.path;
        // Checked for the nodes without a drag area too, so that a missing dragger cannot be
        // explained by an empty block.
        ASSERT_GT (holderEditor->getNumEditors(), 0) << c.path;
    }
}
