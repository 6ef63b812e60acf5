#pragma once

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "scripting/modules/builtin/HardcodedScriptProcessor.h"
#include "controller/automation/MPEData.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "modules/synths/TestSynthFixtures.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace mivo::test
{
/** A root controller whose host gives a settable tempo; its uptime advances with every block
    of its real audio path. */
struct TempoController : public RootController
{
    struct Head : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    juce::AudioPlayHead* getHostPlayHead() override { return &head; }
    Head head;
};

/** One event as the sound generator saw it after its MIDI chain, at its time since the start. */
struct OutEvent
{
    juce::int64 time = 0;
    MivoEvent::Type type = MivoEvent::Type::Empty;
    int number = 0;
    int value = 0;
    int channel = 0;
    int id = 0;
    bool artificial = false;
};

/** An input event at an absolute sample time. */
struct InEvent
{
    juce::int64 time = 0;
    juce::MidiMessage message;
};

inline InEvent on(juce::int64 time, int note, int velocity = 100, int channel = 1)
{
    return { time, juce::MidiMessage::noteOn(channel, note, (uint8_t) velocity) };
}

inline InEvent off(juce::int64 time, int note, int channel = 1)
{
    return { time, juce::MidiMessage::noteOff(channel, note) };
}

inline InEvent cc(juce::int64 time, int number, int value, int channel = 1)
{
    return { time, juce::MidiMessage::controllerEvent(channel, number, value) };
}

/** A probe generator at 44.1 kHz / 512 with one built-in processor in its MIDI chain, made by
    the generator's MIDI processor factory from its type id. */
struct BuiltInRig : public ProbeRigOf<TempoController>
{
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 512;

    explicit BuiltInRig(const juce::Identifier& type, double bpm = 120.0)
    {
        mc.head.info.setBpm(bpm);
        mc.updateBufferSpecs(rate, blockSize);
        addProbe(8, rate, blockSize);

        auto* f = synth->getMidiChain()->getFactoryType();
        processor = dynamic_cast<HardcodedScriptProcessor*>(f->createProcessor(f->getProcessorTypeIndex(type), "BuiltIn"));

        if (processor != nullptr)
            synth->getMidiChain()->getHandler()->add(processor, nullptr);
    }

    template <class T>
    T* as() const
    {
        return dynamic_cast<T*>(processor);
    }

    /** Runs f on a thread the controller knows as an audio thread (the test thread is the
        message thread, which never is one). */
    template <class F>
    void onAudioThread(F&& f)
    {
        std::thread t([&] {
            mc.getKillStateHandler().addCurrentThreadAsAudioThread();
            f();
            mc.getKillStateHandler().removeCurrentThreadAsAudioThread();
        });
        t.join();
    }

    /** One event through the processor alone, on the audio thread; the event afterwards. */
    MivoEvent process(MivoEvent e)
    {
        onAudioThread([&] { processor->processMivoEvent(e); });
        return e;
    }

    /** The events the processor scheduled for later (note-offs, added notes). */
    std::vector<MivoEvent> takeScheduled()
    {
        auto& future = synth->getMidiChain()->getFutureEvents();
        std::vector<MivoEvent> list(future.begin(), future.end());
        future.clear();
        return list;
    }

    /** Renders whole blocks through the controller's audio path on an audio thread and returns
        every event the generator kept (not ignored), in time order. With a guard the report of
        the rendering goes to *report. */
    std::vector<OutEvent> render(const std::vector<InEvent>& input, int numBlocks, RealtimeReport* report = nullptr)
    {
        std::vector<OutEvent> out;
        out.reserve(4096);
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(4096);

        onAudioThread([&] {
            std::optional<RealtimeGuard> guard;

            if (report != nullptr)
                guard.emplace();

            for (int b = 0; b < numBlocks; ++b)
            {
                const juce::int64 start = blockStart;
                midi.clear();

                for (const auto& e : input)
                    if (e.time >= start && e.time < start + blockSize)
                        midi.addEvent(e.message, (int) (e.time - start));

                buffer.clear();
                mc.processBlockCommon(buffer, midi);

                for (const auto& e : synth->getEventBuffer())
                {
                    if (e.isIgnored() || e.isTimerEvent())
                        continue;

                    OutEvent o;
                    o.time = start + e.getTimestamp();
                    o.type = e.getType();
                    o.number = e.isNoteOnOrOff() ? e.getNoteNumber() : e.getControllerNumber();
                    o.value = e.isPitchWheel() ? e.getPitchBendValue() : e.getVelocity();
                    o.channel = e.getChannel();
                    o.id = e.getEventId();
                    o.artificial = e.isArtificial();
                    out.push_back(o);
                }

                blockStart += blockSize;
            }

            if (report != nullptr)
                *report = guard->report();
        });

        return out;
    }

    static std::vector<OutEvent> ofType(const std::vector<OutEvent>& list, MivoEvent::Type t)
    {
        std::vector<OutEvent> r;

        for (const auto& e : list)
            if (e.type == t)
                r.push_back(e);

        return r;
    }

    static std::vector<int> notesOf(const std::vector<OutEvent>& list)
    {
        std::vector<int> r;

        for (const auto& e : list)
            if (e.type == MivoEvent::Type::NoteOn)
                r.push_back(e.number);

        return r;
    }

    /** The first note-off of the id after the time, or null. */
    static const OutEvent* findNoteOff(const std::vector<OutEvent>& list, int id, juce::int64 after = -1)
    {
        for (const auto& e : list)
            if (e.type == MivoEvent::Type::NoteOff && e.id == id && e.time >= after)
                return &e;

        return nullptr;
    }

    ScriptingApi::Content::ScriptComponent* control(const juce::Identifier& name) const
    {
        return processor->getContent()->getComponentWithName(name);
    }

    /** Sets a control as a user would: its attribute, which runs the module's onControl. */
    void setControl(const juce::Identifier& name, double value)
    {
        const int index = processor->getContent()->getComponentIndex(name);
        ASSERT_GE(index, 0) << name.toString();
        processor->setAttribute(index, (float) value, juce::dontSendNotification);
    }

    double value(const juce::Identifier& name) const
    {
        auto* c = control(name);
        return c != nullptr ? (double) c->getValue() : -1.0;
    }

    HardcodedScriptProcessor* processor = nullptr;
    juce::int64 blockStart = 0;
};

inline MivoEvent eventOf(const juce::MidiMessage& m, uint16_t id = 0, int timestamp = 0)
{
    MivoEvent e(m);
    e.setEventId(id);
    e.setTimestamp(timestamp);
    return e;
}
} // namespace mivo::test
