/*
 * Checks an MPE modulator against a fake of the controller's MPE data: when it is bypassed, how
 * the gestures of a note's channel become the gain of that voice, how changes are smoothed and how
 * its state is stored. The fake keeps the mode, the listeners and the assigned modulators, and
 * calls back into the modulator when these change. MpeController hands the fake to the modules
 * built on it. MpeRig puts one assigned modulator on a probe generator, so that its values can be
 * read from the rendered samples.
 */
#include <gtest/gtest.h>

#include "modules/core/FactoryType.h"
#include "modules/core/ModuleTreeHooks.h"
#include "modules/modulators/MPEModulator.h"
#include "modules/synths/TestSynthFixtures.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** The MPE data as the controller keeps it, reduced to what MPE modulators call. */
struct FakeMpeData : public MPEDataSeam
{
    bool isEnabled() const override { return enabled; }
    bool isAssigned(MPEModulator* m) const override { return assigned.contains(m); }

    // A new listener hears the current mode at once, so a modulator made while MPE is on need not
    // wait for the next switch.
    void addListener(MPEDataListener* l) override
    {
        listeners.addIfNotAlreadyThere(l);
        l->onMpeModeChanged(enabled);
    }

    void removeListener(MPEDataListener* l) override { listeners.removeAllInstancesOf(l); }
    void notifyModulatorSetChanged() override { ++numSetChanges; }

    void unassignModulator(MPEModulator* m) override
    {
        // The entry is gone before the callback runs, so isAssigned already answers false inside
        // it. A modulator that was not assigned gets no callback and only raises the change count.
        if (assigned.removeAllInstancesOf(m) > 0)
            m->onMpeModulatorAssigned(m, false);
        else
            notifyModulatorSetChanged();
    }

    void assign(MPEModulator* m)
    {
        // A second assignment of the same modulator adds nothing and calls nothing.
        if (assigned.addIfNotAlreadyThere(m))
            m->onMpeModulatorAssigned(m, true);
    }

    void setEnabled(bool on)
    {
        // The flag is set before the callbacks, so a listener that asks isEnabled gets the same
        // answer as its argument.
        enabled = on;
        for (auto l : listeners)
            l->onMpeModeChanged(on);
    }

    bool enabled = false;
    // These are plain pointers without ownership, so a modulator has to be taken out before it is
    // deleted.
    juce::Array<MPEModulator*> assigned;
    juce::Array<MPEDataListener*> listeners;
    int numSetChanges = 0;
};

/** The data outlives the module tree, as the controller's MPE data does. */
struct DataHolder
{
    FakeMpeData data;
};

// Bases are destroyed in reverse order. With DataHolder first, the data is still alive while
// RootController goes away and its modulators unregister. Changing the order of the bases would
// break that.
struct MpeController : public DataHolder, public RootController, public ModuleTreeHooks
{
    MPEDataSeam* getMPEData() override { return &data; }
};

MivoEvent pressure(int channel, int value, int timestamp)
{
    MivoEvent e(juce::MidiMessage::channelPressureChange(channel, value));
    e.setTimestamp(timestamp);
    return e;
}

/** A probe generator with an assigned MPE modulator in its gain chain, MPE on. */
struct MpeRig : public ProbeRigOf<MpeController>
{
    MpeRig()
    {
        // The probe has to exist first, because the modulator goes into its gain chain.
        addProbe(8);

        mpe = addGain(new MPEModulator(&mc, "GainMPE", 8, Modulation::GainMode));
        // Without smoothing a new value counts at once, so tests can compare the end of the block
        // with an exact value.
        mpe->setAttribute(MPEModulator::SmoothingTime, 0.0f, juce::dontSendNotification);
        // Both the mode and the assignment are needed, or the modulator stays bypassed.
        mc.data.setEnabled(true);
        mc.data.assign(mpe);
    }

    // Expected values pass through the modulator's own table, so the tests hold whatever curve it
    // starts with.
    float curve(float x) { return mpe->getTable().getInterpolatedValue(x, juce::dontSendNotification); }

    MPEModulator* mpe = nullptr;
};
} // namespace

TEST(MPEModulator, BypassFollowsTheModeAndTheAssignment)
{
    MpeController mc;
    auto m = std::make_unique<MPEModulator>(&mc, "PressMPE", 4, Modulation::GainMode);

    // The constructor reports the new modulator exactly once.
    EXPECT_EQ(mc.data.numSetChanges, 1);
    EXPECT_TRUE(mc.data.listeners.contains(m.get()));
    EXPECT_TRUE(m->isBypassed()); // MPE is off

    mc.data.setEnabled(true);
    EXPECT_TRUE(m->isBypassed()); // on, but not assigned

    mc.data.assign(m.get());
    EXPECT_FALSE(m->isBypassed());

    // Switching the mode off bypasses the modulator but keeps its assignment, so switching it on
    // again is enough.
    mc.data.setEnabled(false);
    EXPECT_TRUE(m->isBypassed());

    mc.data.setEnabled(true);
    EXPECT_FALSE(m->isBypassed());

    // Another modulator's assignment does not touch this one.
    MPEModulator other(&mc, "SlideMPE", 4, Modulation::GainMode);
    m->onMpeModulatorAssigned(&other, false);
    EXPECT_FALSE(m->isBypassed());

    // Going away unregisters and unassigns.
    auto* raw = m.get();
    // The raw pointer is only compared with list entries after this and is not followed.
    m.reset();
    EXPECT_FALSE(mc.data.listeners.contains(raw));
    EXPECT_FALSE(mc.data.assigned.contains(raw));
}

TEST(MPEModulator, EachVoiceFollowsThePressureOfItsOwnChannel)
{
    MpeRig rig;

    // The pressure arrives at sample 0 and the note at sample 8, so the voice has to start from a
    // value its channel received earlier. 64 / 127 is about 0.504.
    auto out = rig.render({ pressure(2, 64, 0), noteOn(60, 100, 8, 1, 2) });
    EXPECT_FLOAT_EQ(out.getSample(0, 63), rig.curve(64.0f / 127.0f));

    // A second note on channel 3 with full pressure; channel 2 lightens. The voices add up.
    out = rig.render({ pressure(3, 127, 0), pressure(2, 32, 0), noteOn(64, 100, 8, 2, 3) });
    EXPECT_NEAR(out.getSample(0, 63), rig.curve(32.0f / 127.0f) + rig.curve(1.0f), 1.0e-5f);

    // Pressure on a channel without a note changes nothing.
    out = rig.render({ pressure(5, 0, 0) });
    // Pressure 0 would pull both voices down if it were not kept to its own channel.
    EXPECT_NEAR(out.getSample(0, 63), rig.curve(32.0f / 127.0f) + rig.curve(1.0f), 1.0e-5f);
}

TEST(MPEModulator, GesturesTable)
{
    struct Case
    {
        MPEModulator::Gesture gesture;
        MivoEvent before;
        int velocity;
        float expected;
    };

    MivoEvent slide(juce::MidiMessage::controllerEvent(2, 74, 127));
    MivoEvent otherCc(juce::MidiMessage::controllerEvent(2, 1, 127));
    MivoEvent bend(juce::MidiMessage::pitchWheel(2, 16383));

    // Controller 74 at 127 and the highest 14-bit bend, 16383, both give 1. The centre of the bend
    // is 0.5. For Stroke the event before the note is only filler, and 0x40 is velocity 64.
    const Case cases[] = {
        { MPEModulator::Slide, slide, 100, 1.0f },
        { MPEModulator::Slide, otherCc, 100, 0.0f },   // not controller 74: the default value
        { MPEModulator::Glide, bend, 100, 1.0f },
        { MPEModulator::Glide, otherCc, 100, 0.5f },   // no bend yet: the centre
        { MPEModulator::Stroke, otherCc, 127, 1.0f },  // the note-on velocity
        { MPEModulator::Stroke, otherCc, 0x40, 64.0f / 127.0f },
    };

    for (const auto& c : cases)
    {
        MpeRig rig;
        rig.mpe->setAttribute(MPEModulator::GestureCC, (float) c.gesture, juce::dontSendNotification);
        // The cases are const, so the event is copied before its timestamp is set.
        auto before = c.before;
        before.setTimestamp(0);
        auto out = rig.render({ before, noteOn(60, c.velocity, 8, 1, 2) });
        EXPECT_NEAR(out.getSample(0, 63), rig.curve(c.expected), 1.0e-5f) << "gesture " << int(c.gesture);
    }
}

TEST(MPEModulator, ChangesAreSmoothedOverTheSmoothingTime)
{
    MpeRig rig;
    // 10 ms at 48 kHz are 480 samples, or 60 steps of 8 samples.
    rig.mpe->setAttribute(MPEModulator::SmoothingTime, 10.0f, juce::dontSendNotification); // 60 control steps

    rig.render({ pressure(2, 0, 0), noteOn(60, 100, 0, 1, 2) });
    auto out = rig.render({ pressure(2, 127, 0) }, 256);

    // Halfway along a 60-step ramp after 32 steps would be 0.53; the ramp is rising, not there.
    const float a = out.getSample(0, 63), b = out.getSample(0, 255);
    // Sample 63 is about 8 of 60 steps along and sample 255 about 32. The loose limits rule out
    // both a jump to full pressure and a value that has not moved.
    EXPECT_GT(a, 0.05f);
    EXPECT_LT(a, b);
    EXPECT_LT(b, 0.7f);

    // Another 64 steps are more than the 28 that remain, so the ramp has reached its end.
    out = rig.render({}, 512);
    EXPECT_NEAR(out.getSample(0, 511), rig.curve(1.0f), 1.0e-5f);
}

TEST(MPEModulator, ResetToDefaultAndState)
{
    MpeController mc;
    MPEModulator m(&mc, "SlideMPE", 4, Modulation::GainMode);
    m.setAttribute(MPEModulator::GestureCC, (float) MPEModulator::Slide, juce::dontSendNotification);
    m.setAttribute(MPEModulator::SmoothingTime, 50.0f, juce::dontSendNotification);
    m.setAttribute(MPEModulator::DefaultValue, 0.25f, juce::dontSendNotification);
    // The new point lies between the two default ones, which makes three.
    m.getTable().addTablePoint(0.5f, 0.9f);

    auto state = m.exportAsValueTree();
    EXPECT_EQ((int) state["GestureCC"], int(MPEModulator::Slide));

    MPEModulator copy(&mc, "SlideMPE", 4, Modulation::GainMode);
    copy.restoreFromValueTree(state);
    EXPECT_EQ(copy.getGesture(), MPEModulator::Slide);
    EXPECT_FLOAT_EQ(copy.getAttribute(MPEModulator::SmoothingTime), 50.0f);
    EXPECT_FLOAT_EQ(copy.getAttribute(MPEModulator::DefaultValue), 0.25f);
    EXPECT_EQ(copy.getTable().getNumPoints(), 3);

    m.resetToDefault();
    EXPECT_EQ(m.getGesture(), MPEModulator::defaultGesture);
    EXPECT_FLOAT_EQ(m.getAttribute(MPEModulator::SmoothingTime), MPEModulator::defaultSmoothingTime);
    EXPECT_FLOAT_EQ(m.getAttribute(MPEModulator::DefaultValue), MPEModulator::defaultDefaultValue);
    EXPECT_EQ(m.getTable().getNumPoints(), 2);

    // Bad stored values fall back or are limited.
    auto bad = state.createCopy();
    // No gesture has this number. The copy held Slide before, so reading Lift shows a real
    // fallback and not a value left over.
    bad.setProperty("GestureCC", 99, nullptr);
    bad.setProperty("SmoothingTime", "nan", nullptr);
    copy.restoreFromValueTree(bad);
    EXPECT_EQ(copy.getGesture(), MPEModulator::Lift);
}

TEST(MPEModulator, TheCatalogueCreatesIt)
{
    MpeController mc;
    EnvelopeModulatorFactoryType f(4, Modulation::GainMode, &mc.root);
    // The factory returns a raw pointer that the caller has to own.
    std::unique_ptr<Processor> p(f.createProcessor(f.getProcessorTypeIndex("MPEModulator"), "X"));
    ASSERT_NE(dynamic_cast<MPEModulator*>(p.get()), nullptr);
    EXPECT_EQ(p->getVoiceAmount(), 4);
}
