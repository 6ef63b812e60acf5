/*
 * The tests drive a SliderPackData through its setters, its text form, script values and undo, and
 * compare the values read back. A PackRecorder listens where it matters which changes are
 * announced and how often. The values live in a buffer that the pack may share with a script,
 * replace, or hold in a preallocated block, and several tests turn on which of these applies.
 * Listeners are removed before they or the pack go away.
 */
#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mivo
{
namespace
{
// Keeps the calls in order, so a test can check that a call did not happen as well as that it did.
struct PackRecorder : public SliderPackData::Listener
{
    void sliderPackChanged(SliderPackData* p, int index) override { changes.add(index); lastPack = p; }
    void sliderAmountChanged(SliderPackData*) override { ++amountChanges; }
    void displayedIndexChanged(SliderPackData*, int index) override { displayed.add(index); }

    juce::Array<int> changes, displayed;
    int amountChanges = 0;
    SliderPackData* lastPack = nullptr;
};

// Reads through getValue() slider by slider, so the result is a copy that later writes do not
// change.
juce::Array<float> packValuesOf(const SliderPackData& p)
{
    juce::Array<float> v;
    for (int i = 0; i < p.getNumSliders(); ++i)
        v.add(p.getValue(i));
    return v;
}
} // namespace

TEST(SliderPackDataModel, ANewPackHasSixteenSlidersAtOneWithTheDefaultRangeAndFlags)
{
    SliderPackData p;
    EXPECT_EQ(p.getNumSliders(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p.getValue(i), 1.0f);
    EXPECT_EQ(p.getRange(), juce::Range<double>(0.0, 1.0));
    EXPECT_EQ(p.getStepSize(), 0.01);
    EXPECT_EQ(p.getNextIndexToDisplay(), -1);
    EXPECT_TRUE(p.isFlashActive());
    EXPECT_TRUE(p.isValueOverlayShown());
    // Valid indices are 0 to 15. Both 16 and the -1 below fall back to the default value, which
    // follows setDefaultValue().
    EXPECT_EQ(p.getValue(16), 1.0f) << "past the end reads the default";
    p.setDefaultValue(0.25);
    EXPECT_EQ(p.getValue(-1), 0.25f);
}

TEST(SliderPackDataModel, TwoSlidersExportTheirTextAndBadTextsChangeNothing)
{
    SliderPackData p;
    p.setNumSliders(2);
    p.setValue(0, 0.5f, juce::dontSendNotification);
    p.setValue(1, 1.0f, juce::dontSendNotification);
    // The 8 before the dot is the size in bytes: two floats of four bytes each.
    EXPECT_EQ(p.exportAsText(), "8.....+....9C");

    SliderPackData q;
    PackRecorder l;
    q.addListener(&l);
    EXPECT_TRUE(q.restoreFromText("8.....+....9C"));
    EXPECT_EQ(packValuesOf(q), juce::Array<float>({ 0.5f, 1.0f }));
    // Going from 16 sliders to 2 is announced once, not once per slider.
    EXPECT_EQ(l.amountChanges, 1);

    // Empty, malformed, oversized and lying length prefixes are refused before any allocation.
    for (const char* bad : { "", "nodot", "2000000000.A", "-4.AAAA", "4000000.", "99999999999999999999.AAAA", "12.AAAA" })
    {
        // Restoring reports success even for a refused text, so the values and the listener count
        // are what show that nothing happened.
        EXPECT_TRUE(q.restoreFromText(bad)) << bad;
        EXPECT_EQ(packValuesOf(q), juce::Array<float>({ 0.5f, 1.0f })) << bad;
    }

    EXPECT_EQ(l.amountChanges, 1);
    q.removeListener(&l);
}

TEST(SliderPackDataModel, NonFiniteAndDenormalValuesAreStoredAsZero)
{
    SliderPackData p;

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e-40f })
    {
        // A non-zero value goes in first, since the round before left a zero that would hide a
        // write that did nothing.
        p.setValue(3, 0.7f, juce::dontSendNotification);
        p.setValue(3, bad, juce::dontSendNotification);
        EXPECT_EQ(p.getValue(3), 0.0f) << bad;
    }

    // The array also sets the number of sliders: three elements make three sliders.
    p.setFromVar(juce::Array<juce::var>({ 0.5, std::nan(""), 1e-40 }));
    EXPECT_EQ(packValuesOf(p), juce::Array<float>({ 0.5f, 0.0f, 0.0f }));
    // 0.5 and 1.0 are exact as floats, so they come back equal after the trip through text.
    EXPECT_EQ(SliderPackData::base64ToDataVar(SliderPackData::dataVarToBase64(juce::Array<juce::var>({ 0.5, 1.0 }))),
              juce::var(juce::Array<juce::var>({ 0.5, 1.0 })));
    // A value that holds no data gives the text of an empty block, not an empty string.
    EXPECT_EQ(SliderPackData::dataVarToBase64(juce::var()), juce::MemoryBlock().toBase64Encoding());
}

TEST(SliderPackDataModel, AScriptBufferBecomesTheValuesAndTheDataArrayIsTheLiveBuffer)
{
    SliderPackData p;
    juce::VariantBuffer::Ptr b = new juce::VariantBuffer(4);
    const float initial[] = { 0.1f, std::numeric_limits<float>::quiet_NaN(), 0.3f, 0.4f };
    std::copy(std::begin(initial), std::end(initial), b->getWritePointer());

    p.setFromVar(juce::var(b.get()));
    EXPECT_EQ(packValuesOf(p), juce::Array<float>({ 0.1f, 0.0f, 0.3f, 0.4f })) << "a NaN is set to 0 once";
    // The pack takes over the object itself and does not copy it, which the writes in both
    // directions below depend on.
    EXPECT_EQ(p.getDataArray().getObject(), b.get());

    // What the script writes later is what the sliders hold, and the other way round.
    b->getWritePointer()[2] = 0.9f;
    EXPECT_EQ(p.getValue(2), 0.9f);
    p.setValue(3, 0.25f, juce::dontSendNotification);
    EXPECT_EQ(b->getReadPointer()[3], 0.25f);
    // The export reads the live buffer: it has the script's 0.9 and the pack's 0.25, and the NaN
    // stays 0.
    EXPECT_EQ(p.exportAsText(), SliderPackData::dataVarToBase64(juce::Array<juce::var>({ 0.1f, 0.0f, 0.9f, 0.25f })));

    // An array replaces the buffer: the script's buffer is no longer the pack's.
    p.setFromVar(juce::Array<juce::var>({ 0.5, 0.5 }));
    b->getWritePointer()[0] = 0.7f;
    EXPECT_EQ(packValuesOf(p), juce::Array<float>({ 0.5f, 0.5f }));
    auto* live = dynamic_cast<juce::VariantBuffer*>(p.getDataArray().getObject());
    ASSERT_NE(live, nullptr);
    live->getWritePointer()[1] = 0.125f;
    EXPECT_EQ(p.getValue(1), 0.125f);

    // With a preallocated block the buffer's values are copied into the block.
    SliderPackData q;
    // The block holds three values while the script's buffer has four, so the fourth is dropped
    // and the count stays at three.
    q.setUsePreallocatedLength(3);
    q.setFromVar(juce::var(b.get()));
    EXPECT_EQ(q.getNumSliders(), 3);
    b->getWritePointer()[0] = 0.6f;
    // The copy was made while the buffer held 0.7, so the later 0.6 does not show here.
    EXPECT_EQ(q.getValue(0), 0.7f);

    // Empty buffers change nothing.
    juce::VariantBuffer::Ptr empty = new juce::VariantBuffer(0);
    p.setFromVar(juce::var(empty.get()));
    EXPECT_EQ(p.getNumSliders(), 2);
}

TEST(SliderPackDataModel, ResizingKeepsLeadingValuesAndFillsWithTheDefault)
{
    SliderPackData p;
    PackRecorder l;
    p.addListener(&l);

    // 0 and -3 are refused, and 16 is already the count, so none of them is announced.
    for (int bad : { 0, -3, 16 })
        p.setNumSliders(bad);
    EXPECT_EQ(l.amountChanges, 0);

    p.setValue(15, 0.3f, juce::dontSendNotification);
    p.setDefaultValue(0.5);
    // Old values stay at their indices, and the four new sliders take the default set just before,
    // 0.5. Existing sliders are not touched by a new default.
    p.setNumSliders(20);
    ASSERT_EQ(p.getNumSliders(), 20);
    EXPECT_EQ(p.getValue(15), 0.3f);
    for (int i = 16; i < 20; ++i)
        EXPECT_EQ(p.getValue(i), 0.5f);
    p.setNumSliders(4);
    EXPECT_EQ(packValuesOf(p), juce::Array<float>({ 1.0f, 1.0f, 1.0f, 1.0f }));
    // One call for growing to 20 and one for shrinking to 4.
    EXPECT_EQ(l.amountChanges, 2);
    p.removeListener(&l);
}

TEST(SliderPackDataModel, APreallocatedLengthBoundsTheCountAndKeepsShrunkValues)
{
    SliderPackData p;
    PackRecorder l;
    p.addListener(&l);

    p.setUsePreallocatedLength(8);
    EXPECT_EQ(p.getNumSliders(), 8);
    EXPECT_EQ(l.amountChanges, 1);
    // With a preallocated length the request is cut to 8 and not refused.
    p.setNumSliders(32);
    EXPECT_EQ(p.getNumSliders(), 8);

    for (int i = 0; i < 8; ++i)
        p.setValue(i, (float) i / 10.0f, juce::dontSendNotification);

    // Shrinking only lowers the count. The values 0.4 to 0.7 stay in the block and are there again
    // when the count returns to 8, unlike the plain resize, which fills with the default.
    p.setNumSliders(4);
    p.setNumSliders(8);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(p.getValue(i), (float) i / 10.0f) << i;

    // Zero switches the block off. Count and values survive, and the limit of 8 is gone, as the
    // growth to 32 shows.
    p.setUsePreallocatedLength(0);
    EXPECT_EQ(p.getPreallocatedLength(), 0);
    EXPECT_EQ(p.getNumSliders(), 8);
    EXPECT_EQ(p.getValue(7), 0.7f);
    // One change was counted after the first call. The four later calls bring it to five, although
    // the request for 32 and the release both leave eight sliders.
    EXPECT_EQ(l.amountChanges, 5);
    p.setNumSliders(32);
    EXPECT_EQ(p.getNumSliders(), 32);
    p.removeListener(&l);
}

TEST(SliderPackDataModel, UndoableWritesRestoreTheValueReadBeforeAndFailOnceThePackIsGone)
{
    // Declared before the pack so that it outlives it.
    juce::UndoManager um;
    SliderPackData::Ptr p = new SliderPackData();
    PackRecorder l;
    p->addListener(&l);
    p->setUndoManager(&um);

    p->setValue(2, 0.25f, juce::sendNotificationSync, true);
    EXPECT_EQ(p->getValue(2), 0.25f);
    p->setValue(3, 0.75f, juce::sendNotificationSync, false);
    // The last undoable step is the write to slider 2, so undo passes over the later write to
    // slider 3.
    EXPECT_TRUE(um.undo());
    EXPECT_EQ(p->getValue(2), 1.0f);
    EXPECT_EQ(p->getValue(3), 0.75f) << "a write without the undo manager is no step";
    // Undo notifies like a normal write, which gives the second 2.
    EXPECT_EQ(l.changes, juce::Array<int>({ 2, 3, 2 }));
    EXPECT_EQ(l.lastPack, p.get());
    EXPECT_TRUE(um.redo());
    EXPECT_EQ(p->getValue(2), 0.25f);

    // Built by hand and kept outside the undo manager, so the test can still call it when the pack
    // no longer exists.
    SliderPackData::SliderPackAction orphan(p.get(), 0, 1.0f, 0.5f, juce::dontSendNotification);
    p->removeListener(&l);
    // Dropping this reference deletes the pack. The action notices and returns false where it
    // would otherwise write to freed memory.
    p = nullptr;
    EXPECT_FALSE(orphan.perform());
    EXPECT_FALSE(orphan.undo());
}

TEST(SliderPackDataModel, TheDisplayedIndexIsStoredAndPostedToListeners)
{
    PooledUIUpdater updater;
    SliderPackData p;
    PackRecorder l;
    p.setUpdater(&updater);
    p.addListener(&l);
    p.setDisplayedIndex(5);
    // The index can be read at once, while listeners hear of it only when the message loop runs.
    EXPECT_EQ(p.getNextIndexToDisplay(), 5);
    ASSERT_TRUE(test::pumpUntil([&] { return ! l.displayed.isEmpty(); }));
    EXPECT_EQ(l.displayed, juce::Array<int>({ 5 }));
    p.removeListener(&l);
}
} // namespace mivo
