// mivo_sdkhost: drives the plug-in as a DAW does, through the VST3 interfaces alone, and checks what
// a host relies on: every parameter acts on the sound, comes back with the state, takes only sane
// values and tells the host of its changes the way hosts expect. Each check prints its lines and
// one "check NAME: ok" or "check NAME: FAILED reason"; the exit code is 0 when all passed.
#include "tools/sdkhost/SdkHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace mivo::sdkhost;

struct Options
{
    std::string bundle, stateFile;
    std::vector<std::string> checks;
    std::vector<std::string> soundExempt; // parameters the stimulus cannot make heard: their state must change
    double rate = 48000.0;
    int block = 512;
    bool offline = false, editor = false;
};

int usage()
{
    std::cerr << "usage: mivo_sdkhost BUNDLE.vst3 [--state FILE] [--offline] [--editor] [--rate HZ] [--block N] CHECK...\n"
                 "  --editor        the round trips run with the plug-in's editor open in a window of the host,\n"
                 "                  whose run loop the plug-in then uses (needs a display)\n"
                 "checks:\n"
                 "  --list          every parameter: id, title, units, steps, default, value, texts\n"
                 "  --list-after-restore   the same once the state came to an instance that ran without it\n"
                 "  --acts          each parameter changed in a process block changes the sound (a knob\n"
                 "                  without a control, \"Slot N Knob K\", must not); prints the block it acted in\n"
                 "  --sound-exempt NAME  (with --acts) a parameter the notes cannot make heard: its state must change\n"
                 "  --round-trip    random values (process blocks and controller), save, other values, restore:\n"
                 "                  every parameter and the sound back (offline to the bit, in real time within\n"
                 "                  -54 dB); no edit outside a gesture\n"
                 "  --round-trip-second-thread   the same with the controller's values set from another thread\n"
                 "  --non-finite    NaN and infinities from the host change no parameter and the sound stays finite\n"
                 "  --resend        the values of a restored state sent again reach the controls\n"
                 "  --state-at-once a value the controller takes is in a state saved right after\n";
    return 2;
}

std::vector<char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/** One block's output of both channels. */
struct Block
{
    std::vector<float> left, right;

    bool operator==(const Block& o) const { return left == o.left && right == o.right; }

    float differenceTo(const Block& o) const
    {
        float d = 0.0f;

        for (size_t k = 0; k < left.size() && k < o.left.size(); ++k)
            d = std::max({ d, std::abs(left[k] - o.left[k]), std::abs(right[k] - o.right[k]) });

        return d;
    }

    float peak() const
    {
        float p = 0.0f;

        for (const auto* c : { &left, &right })
            for (auto v : *c)
                p = std::max(p, std::abs(v));

        return p;
    }
};

class Session
{
public:
    explicit Session(const Options& o) : options(o), module(o.bundle) {}

    bool isOpen() const { return module.isOpen(); }
    const std::string& getError() const { return module.getError(); }

    bool check(const std::string& name, bool passed, const std::string& detail = {})
    {
        std::cout << "check " << name << ": " << (passed ? std::string("ok") : "FAILED " + detail) << std::endl;
        allPassed = allPassed && passed;
        return passed;
    }

    /** A started instance with the session's state; none when a step fails. */
    std::unique_ptr<Plugin> makeInstance(ComponentHandler* handler = nullptr)
    {
        auto p = std::make_unique<Plugin>(module, host, handler);

        if (! p->isCreated() || ! p->setup(options.rate, options.block, options.offline))
            return nullptr;

        if (! state.empty() && ! p->setState(state))
            return nullptr;

        return p->start() ? std::move(p) : nullptr;
    }

    /** Notes until every instance sounds (what they play may still be loading), each given the
        same blocks, so that they share their history; then a while for what the instances finish
        on their own threads (names, texts), and a reset as hosts do before an export: the sound
        starts from silence. */
    void warmUp(const std::vector<Plugin*>& instances, int settleMs = 200)
    {
        Block b;
        std::vector<bool> sounded(instances.size(), false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);

        for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i)
        {
            if (std::find(sounded.begin(), sounded.end(), false) == sounded.end())
                break;

            EventList notes;

            if (i % 20 == 0)
                notes.addNote(true, 0, 36);

            for (size_t k = 0; k < instances.size(); ++k)
            {
                audio.run([&] { instances[k]->process(options.block, nullptr, &notes, b.left, b.right); });
                sounded[k] = sounded[k] || b.peak() > 0.0f;
            }

            // Without a sound yet, the instances' loading threads get the time.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }

        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));

        for (auto* p : instances)
        {
            p->stop();
            p->start();
        }
    }

    /** The notes of block i of a render: hits on four keys; the two short sounds are held past
        their end, so that a loop is heard. */
    static void notesOf(int i, EventList& notes)
    {
        notes.events.clear();
        const auto key = [](int hit) { return (Steinberg::int16) (36 + hit % 4); };
        const auto heldFor = [](int hit) { return hit % 2 == 1 ? 20 : 4; };

        if (i % 8 == 0)
            notes.addNote(true, 0, key(i / 8), 0.4f + 0.15f * (float) ((i / 8) % 4));

        for (int hit = std::max(0, i / 8 - 3); hit <= i / 8; ++hit)
            if (hit * 8 + heldFor(hit) == i)
                notes.addNote(false, 0, key(hit));
    }

    /** In real time the plug-in's own threads get the time a block takes. */
    void pace() const
    {
        if (! options.offline)
            std::this_thread::sleep_for(std::chrono::microseconds((int) (1.0e6 * options.block / options.rate)));
    }

    /** Offline, the same input gives the same output to the bit. In real time the plug-in's own
        threads work beside the blocks, and two instances part by about 1e-4 (more on a busy
        machine): they count as the same within -54 dB, and a parameter as heard above -74 dB. A
        knob that sets what it should not moves the sound by far more than either. */
    float sameWithin() const { return options.offline ? 0.0f : 2.0e-3f; }
    float heardAbove() const { return options.offline ? 0.0f : 2.0e-4f; }

    static bool isUnboundKnob(const ParameterInfo& p)
    {
        // "Slot N Knob K": a slot knob that shows no parameter of its effect.
        const auto at = p.title.find(" Knob ");
        return p.title.rfind("Slot ", 0) == 0 && at != std::string::npos && p.title.find_first_not_of("0123456789", at + 6) == std::string::npos;
    }

    static double farFrom(double v) { return v < 0.5 ? 1.0 : 0.0; }

    //==============================================================================
    /** With restoredWhileRunning the state comes to an instance that runs without it first, and
        the list is read once the plug-in has told the host what the restore changed (the slot
        knobs' names, units and defaults). */
    void list(bool restoredWhileRunning)
    {
        const std::string name = restoredWhileRunning ? "list after a restore" : "list";
        std::unique_ptr<Plugin> p;

        if (restoredWhileRunning)
        {
            p = std::make_unique<Plugin>(module, host, nullptr);

            if (! p->isCreated() || ! p->setup(options.rate, options.block, options.offline) || ! p->start())
            {
                check(name, false, "no instance");
                return;
            }

            settle(*p, 500);

            if (! state.empty() && ! p->setState(state))
            {
                check(name, false, "the state was refused");
                return;
            }

            settle(*p, 1000);
        }
        else
        {
            p = std::make_unique<Plugin>(module, host, nullptr);

            if (! p->isCreated() || (! state.empty() && ! p->setState(state)))
            {
                check(name, false, "no instance");
                return;
            }
        }

        const auto params = p->readParameters();

        for (const auto& info : params)
        {
            std::cout << "parameter " << info.id << " \"" << info.title << "\" units \"" << info.units << "\" steps "
                      << info.stepCount << " default " << info.defaultValue << " value " << p->getNormalized(info.id)
                      << " texts \"" << p->getText(info.id, 0.0) << "\" \"" << p->getText(info.id, 0.5) << "\" \""
                      << p->getText(info.id, 1.0) << "\"" << std::endl;
        }

        check(name + " (" + std::to_string(params.size()) + " parameters)", ! params.empty());
    }

    /** For every parameter: a fresh instance beside a reference, both fed the same notes; at one
        block the fresh one gets the parameter's change. Their outputs must agree before it and,
        unless the parameter names nothing, differ within the window after it. */
    void acts(bool alsoThroughController)
    {
        const std::string variant = alsoThroughController ? " (with the controller)" : "";
        auto reference = makeInstance();

        if (reference == nullptr)
        {
            check("acts" + variant, false, "no instance");
            return;
        }

        // Long enough for the names the restore gave the slot knobs to reach the controller.
        warmUp({ reference.get() }, 500);
        const auto params = reference->readParameters();
        const int before = 16;
        // What the engine applies off the audio thread (a sample range) comes a few blocks late,
        // later on a busy machine: a change counts if it is heard within 3 s (each parameter's
        // line tells the block it came in). Only a parameter that never acts waits all of it; one
        // that must not be heard, or cannot be, is listened to for half a second.
        const int window = (int) std::ceil(3.0 * options.rate / options.block);
        const int shortWindow = (int) std::ceil(0.5 * options.rate / options.block);
        int failures = 0;

        for (const auto& info : params)
        {
            auto changed = makeInstance();
            reference = makeInstance();

            if (changed == nullptr || reference == nullptr)
            {
                ++failures;
                std::cout << "acts \"" << info.title << "\": FAILED no instance" << std::endl;
                continue;
            }

            warmUp({ reference.get(), changed.get() });

            const double value = farFrom(changed->getNormalized(info.id));
            int actedAt = -1, differedBefore = -1;
            float difference = 0.0f;
            std::string peaks;
            bool ok = true;

            const bool unbound = isUnboundKnob(info);
            const bool exempt = std::find(options.soundExempt.begin(), options.soundExempt.end(), info.title) != options.soundExempt.end();
            const int listened = unbound || exempt ? shortWindow : window;

            for (int i = 0; i < before + listened && ok && actedAt < 0; ++i)
            {
                EventList notes;
                notesOf(i, notes);
                ParamChanges changes;

                if (i == before)
                {
                    changes.add(info.id, value);

                    if (alsoThroughController)
                        changed->controller->setParamNormalized(info.id, value);
                }

                Block a, b;
                audio.run([&] {
                    ok = reference->process(options.block, nullptr, &notes, a.left, a.right)
                         && changed->process(options.block, i == before ? &changes : nullptr, &notes, b.left, b.right);
                });

                const auto d = a.differenceTo(b);

                if (i < before && d > sameWithin() && differedBefore < 0)
                {
                    differedBefore = i;
                    difference = d;
                    peaks = std::to_string(a.peak()) + " and " + std::to_string(b.peak());
                }

                if (i >= before && d > (unbound ? sameWithin() : heardAbove()))
                    actedAt = i - before;

                if (i >= before)
                    pace();
            }

            bool stateChanged = false;

            if (exempt && actedAt < 0)
            {
                stateChanged = reference->getState() != changed->getState();
            }

            std::string verdict;

            if (! ok)
                verdict = "FAILED a process call failed or gave non-finite output";
            else if (differedBefore >= 0)
                verdict = "FAILED the instances differ before the change (block " + std::to_string(differedBefore) + " by up to "
                          + std::to_string(difference) + ", peaks " + peaks + ")";
            else if (unbound)
                verdict = actedAt < 0 ? "nothing, as it names nothing" : "FAILED changed the sound in block " + std::to_string(actedAt) + " although it names nothing";
            else if (actedAt >= 0)
                verdict = "block " + std::to_string(actedAt);
            else if (exempt)
                verdict = stateChanged ? "its state changed (the notes cannot make it heard)" : "FAILED neither the sound nor the state changed";
            else
                verdict = "FAILED no change in " + std::to_string(listened) + " blocks";

            failures += verdict.rfind("FAILED", 0) == 0 ? 1 : 0;
            std::cout << "acts \"" << info.title << "\" -> " << value << variant << ": " << verdict << std::endl;

            changed->stop();
        }

        check("acts" + variant + " (" + std::to_string(params.size()) + " parameters)", failures == 0 && ! params.empty(),
              std::to_string(failures) + " parameters");
    }

    //==============================================================================
    /** The host's part of setting values: the controller takes them on the host's thread, and
        the next block brings them to the processor. */
    void setValues(Plugin& p, const std::vector<ParameterInfo>& params, const std::vector<double>& values, bool fromSecondThread,
                   bool throughProcess = true)
    {
        const auto setController = [&] {
            for (size_t i = 0; i < params.size(); ++i)
                p.controller->setParamNormalized(params[i].id, values[i]);
        };

        if (fromSecondThread)
            std::thread(setController).join();
        else
            setController();

        ParamChanges changes;

        if (throughProcess)
            for (size_t i = 0; i < params.size(); ++i)
                changes.add(params[i].id, values[i]);

        Block b;
        audio.run([&] { p.process(options.block, &changes, nullptr, b.left, b.right); });
        settle(p);
    }

    /** Blocks without notes while the plug-in's threads (and, with an editor open, the host's
        run loop) finish what the last calls started. */
    void settle(Plugin& p, int milliseconds = 250)
    {
        Block b;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        const int blockMs = std::max(1, (int) (1000.0 * options.block / options.rate));

        while (std::chrono::steady_clock::now() < end)
        {
            audio.run([&] { p.process(options.block, nullptr, nullptr, b.left, b.right); });

            if (editor != nullptr)
                editor->pump(blockMs);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(blockMs));
        }
    }

    std::vector<double> randomValues(const std::vector<ParameterInfo>& params, std::mt19937& random)
    {
        std::vector<double> v;

        for (const auto& info : params)
        {
            const double x = std::uniform_real_distribution<double>(0.0, 1.0)(random);
            v.push_back(info.stepCount > 0 ? std::round(x * info.stepCount) / info.stepCount : x);
        }

        return v;
    }

    std::vector<double> readValues(Plugin& p, const std::vector<ParameterInfo>& params)
    {
        std::vector<double> v;

        for (const auto& info : params)
            v.push_back(p.getNormalized(info.id));

        return v;
    }

    /** The sound of a short phrase from silence. */
    std::vector<Block> phrase(Plugin& p, int numBlocks)
    {
        p.stop();
        p.start();
        std::vector<Block> blocks((size_t) numBlocks);

        for (int i = 0; i < numBlocks; ++i)
        {
            EventList notes;
            notesOf(i, notes);
            audio.run([&] { p.process(options.block, nullptr, &notes, blocks[(size_t) i].left, blocks[(size_t) i].right); });
        }

        return blocks;
    }

    /** What a strict validator does with parameters and state: random values, save, other
        random values, restore; every parameter and the sound must come back, and the host must
        never meet an edit outside a gesture. */
    void roundTrip(bool fromSecondThread)
    {
        const std::string name = std::string(fromSecondThread ? "round trip (values from a second thread)" : "round trip")
                                 + (options.editor ? " with the editor open" : "");
        auto* handler = new ComponentHandler();
        auto p = makeInstance(handler);

        if (p == nullptr)
        {
            handler->release();
            check(name, false, "no instance");
            return;
        }

        warmUp({ p.get() }, 500);

        if (options.editor)
        {
            std::string problem;
            editor = std::make_unique<EditorWindow>();

            if (! editor->open(*p->controller, problem))
            {
                editor.reset();
                p.reset();
                handler->release();
                check(name, false, problem);
                return;
            }

            // The plug-in's messages move to the host's thread: the interface settles there.
            settle(*p, 500);
        }

        const auto params = p->readParameters();
        std::mt19937 random(fromSecondThread ? 11u : 7u);
        std::string problems;

        setValues(*p, params, randomValues(params, random), fromSecondThread);
        const auto state = p->getState();
        // Effects glide to new values (the wobble's amount over a second), and what the values
        // load (a sample range) comes on the instance's threads, later on a slow (sanitizer)
        // build: in real time the sound is taken once two phrases in a row agree. Offline, where
        // the sound must come back exactly, the phrase keeps its place after the values.
        settle(*p, 1500);
        auto savedSound = phrase(*p, 40);

        for (int attempt = 0; ! options.offline && attempt < 6; ++attempt)
        {
            settle(*p, 1000);
            auto again = phrase(*p, 40);
            float change = 0.0f;

            for (size_t i = 0; i < savedSound.size(); ++i)
                change = std::max(change, savedSound[i].differenceTo(again[i]));

            savedSound = std::move(again);

            if (change <= sameWithin())
                break;
        }

        setValues(*p, params, randomValues(params, random), fromSecondThread);
        handler->takeCounts();

        if (! p->setState(state))
            problems += " the state was refused;";

        settle(*p);
        const auto counts = handler->takeCounts();
        const auto restored = readValues(*p, params);

        // What the saved state holds, as any host reads it back: a fresh instance given the state.
        Plugin fresh(module, host, nullptr);
        fresh.setState(state);
        const auto saved = readValues(fresh, params);
        int wrong = 0;

        for (size_t i = 0; i < params.size(); ++i)
        {
            if (! (std::abs(restored[i] - saved[i]) <= 0.001))
            {
                ++wrong;
                std::cout << name << " \"" << params[i].title << "\": saved " << saved[i] << ", restored " << restored[i] << std::endl;
            }
        }

        if (wrong > 0)
            problems += " " + std::to_string(wrong) + " of " + std::to_string(params.size()) + " parameters did not come back;";

        if (counts.performEditsOutsideGestures > 0)
            problems += " " + std::to_string(counts.performEditsOutsideGestures) + " edits outside a gesture;";

        if (counts.valueRestarts == 0)
            problems += " the host was not told of the restored values;";

        float difference = 0.0f;

        // In real time too: a sample range the host set while no editor was open must be in the
        // sound before the save as it is after the restore. What the restore loads on the
        // instance's threads may take longer on a slow (sanitizer) build: the sound is asked for
        // again a few times before it counts as different.
        for (int attempt = 0; attempt < 6; ++attempt)
        {
            settle(*p, 1500);
            const auto restoredSound = phrase(*p, 40);
            difference = 0.0f;

            for (size_t i = 0; i < savedSound.size(); ++i)
                difference = std::max(difference, savedSound[i].differenceTo(restoredSound[i]));

            if (difference <= sameWithin())
                break;
        }

        if (difference > sameWithin())
            problems += " the restored sound differs by up to " + std::to_string(difference) + ";";

        std::cout << name << ": " << params.size() << " parameters, " << counts.performEdits << " edits (" << counts.performEditsOutsideGestures
                  << " outside a gesture), " << counts.valueRestarts << " value restarts, sound difference " << difference << std::endl;
        check(name, problems.empty(), problems);
        editor.reset();
        p.reset();
        handler->release();
    }

    /** NaN and infinities through process blocks and the controller, and NaN through the
        controller alone while playing: no parameter moves, the sound stays finite, and the controller reads
        a number again, with its text, once the plug-in answered. */
    void nonFinite()
    {
        auto p = makeInstance();

        if (p == nullptr)
        {
            check("non-finite values", false, "no instance");
            return;
        }

        warmUp({ p.get() }, 500);
        const auto params = p->readParameters();
        const auto before = readValues(*p, params);
        const auto stateBefore = p->getState();
        std::string problems;
        bool finite = true;

        // The last through the controller alone, which the wrapper does not hand on while playing.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double bads[] = { nan, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), nan };

        for (int pass = 0; pass < 4; ++pass)
        {
            std::vector<double> values(params.size(), bads[pass]);
            setValues(*p, params, values, false, pass < 3);

            for (int i = 0; i < 20; ++i)
            {
                EventList notes;
                notesOf(i, notes);
                Block b;
                audio.run([&] { finite = p->process(options.block, nullptr, &notes, b.left, b.right) && finite; });
            }
        }

        settle(*p, 400);
        const auto after = readValues(*p, params);
        int moved = 0;

        for (size_t i = 0; i < params.size(); ++i)
        {
            if (! (std::abs(after[i] - before[i]) <= 1.0e-6) || p->getText(params[i].id, after[i]) != p->getText(params[i].id, before[i]))
            {
                ++moved;
                std::cout << "non-finite \"" << params[i].title << "\": " << before[i] << " (" << p->getText(params[i].id, before[i])
                          << ") became " << after[i] << " (" << p->getText(params[i].id, after[i]) << ")" << std::endl;
            }
        }

        if (! finite)
            problems += " the output was not finite;";

        if (moved > 0)
            problems += " " + std::to_string(moved) + " parameters moved or read no number;";

        if (p->getState() != stateBefore)
            problems += " the state changed;";

        check("non-finite values", problems.empty(), problems);
    }

    /** The values the host sent last, sent again after a restore moved the controls: each must
        reach its control as a first sending would. */
    void resend()
    {
        auto p = makeInstance();

        if (p == nullptr)
        {
            check("values sent again after a restore", false, "no instance");
            return;
        }

        warmUp({ p.get() }, 500);
        const auto params = p->readParameters();
        std::mt19937 random(3);

        setValues(*p, params, randomValues(params, random), false);
        const auto other = p->getState();
        const auto values = randomValues(params, random);
        setValues(*p, params, values, false);
        const auto expected = p->getState();

        p->setState(other);
        settle(*p);
        setValues(*p, params, values, false);

        check("values sent again after a restore", p->getState() == expected, "the state differs from the one with those values");
    }

    /** A value the controller takes (the host not playing, so the controller hands it on) is
        in a state saved at once, and a fresh instance restored from it holds the value. */
    void stateAtOnce()
    {
        auto p = makeInstance();

        if (p == nullptr)
        {
            check("a state saved at once holds the value", false, "no instance");
            return;
        }

        warmUp({ p.get() }, 500);
        Block b;
        audio.run([&] { p->process(options.block, nullptr, nullptr, b.left, b.right, false); });

        const auto params = p->readParameters();
        int missed = 0;

        for (const auto& info : params)
        {
            const double value = farFrom(p->getNormalized(info.id));
            p->controller->setParamNormalized(info.id, value);
            const auto saved = p->getState();

            auto fresh = std::make_unique<Plugin>(module, host, nullptr);

            if (! fresh->isCreated() || ! fresh->setState(saved) || std::abs(fresh->getNormalized(info.id) - value) > 0.001)
            {
                ++missed;
                std::cout << "state at once \"" << info.title << "\": set " << value << ", the saved state gives "
                          << (fresh->isCreated() ? fresh->getNormalized(info.id) : -1.0) << std::endl;
            }
        }

        check("a state saved at once holds the value", missed == 0, std::to_string(missed) + " of " + std::to_string(params.size()) + " missed");
    }

    //==============================================================================
    const Options& options;
    Module module;
    HostApplication host;
    AudioThread audio;
    std::vector<char> state;
    std::unique_ptr<EditorWindow> editor;
    bool allPassed = true;
};
} // namespace

int main(int argc, char** argv)
{
    Options o;

    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;

        if (a == "--state" && hasValue)
            o.stateFile = argv[++i];
        else if (a == "--rate" && hasValue)
            o.rate = std::atof(argv[++i]);
        else if (a == "--block" && hasValue)
            o.block = std::atoi(argv[++i]);
        else if (a == "--offline")
            o.offline = true;
        else if (a == "--editor")
            o.editor = true;
        else if (a == "--sound-exempt" && hasValue)
            o.soundExempt.push_back(argv[++i]);
        else if (a.rfind("--", 0) == 0)
            o.checks.push_back(a.substr(2));
        else if (o.bundle.empty())
            o.bundle = a;
        else
            return usage();
    }

    if (o.bundle.empty() || o.checks.empty() || o.rate <= 0.0 || o.block <= 0)
        return usage();

    int exitCode = 0;

    {
        Session s(o);

        if (! s.isOpen())
        {
            std::cout << "error: " << s.getError() << std::endl;
            return 1;
        }

        if (! o.stateFile.empty())
        {
            s.state = readFile(o.stateFile);

            if (s.state.empty())
            {
                std::cout << "error: cannot read the state " << o.stateFile << std::endl;
                return 1;
            }
        }

        for (const auto& c : o.checks)
        {
            if (c == "list")
                s.list(false);
            else if (c == "list-after-restore")
                s.list(true);
            else if (c == "acts")
                s.acts(false);
            else if (c == "acts-with-controller")
                s.acts(true);
            else if (c == "round-trip")
                s.roundTrip(false);
            else if (c == "round-trip-second-thread")
                s.roundTrip(true);
            else if (c == "non-finite")
                s.nonFinite();
            else if (c == "resend")
                s.resend();
            else if (c == "state-at-once")
                s.stateAtOnce();
            else
                return usage();
        }

        exitCode = s.allPassed ? 0 : 1;
    }

    return exitCode;
}
