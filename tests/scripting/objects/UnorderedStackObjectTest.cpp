/*
 * Tests the unordered stack in its two modes, as a store of float numbers and as a store of events
 * held in message holders. Most checks run script snippets on a new rig and compare the JSON text
 * of the result, so differences between integers, floats and booleans count too. Event tests first
 * run a script helper that builds notes by cloning the rig's holder, then switch the stack to
 * event mode before inserting. The remaining tests work from C++ on the lifetime of buffer views
 * and on allocations during audio-style use.
 */
#include "scripting/objects/ObjectScriptRig.h"

#include "common/RealtimeGuard.h"
#include "scripting/objects/ScriptUnorderedStack.h"

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::ScriptUnorderedStack;

namespace
{
struct StackRig : public ObjectScriptRig
{
    StackRig()
    {
        // Made by the script's own factories.
        stack = dynamic_cast<ScriptUnorderedStack*>(eval("Engine.createUnorderedStack()").getObject());
        EXPECT_NE(stack, nullptr);
        expose("stack", stack.get());
        holder = dynamic_cast<ScriptingObjects::ScriptingMessageHolder*>(eval("Engine.createMessageHolder()").getObject());
        EXPECT_NE(holder, nullptr);
        expose("holder", holder.get());
        // The two lengths serve the copyTo rows: one sample is too short for a single stored
        // number, four are enough for two.
        exposeBuffer("buf1", 1);
        exposeBuffer("buf4", 4);
    }

    juce::ReferenceCountedObjectPtr<ScriptUnorderedStack> stack;
    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptingMessageHolder> holder;
};

// A script helper that makes a holder for a note-on.
const juce::String noteHelper = "function note(n, v, ch, id) { var h = holder.clone(); h.setType(h.NoteOn); h.setNoteNumber(n);"
                                " h.setVelocity(v); h.setChannel(ch); return h; }";
} // namespace

TEST(ScriptUnorderedStack, NumberStoreCallsGiveTheTabledResults)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };

    // Removing 1 from 1, 2, 3 gives 3, 2 because the last element moves into the gap, so order is
    // not kept. NaN never equals itself, so it can be inserted twice and is not found by contains.
    // A negative index reads the first element. A buffer must be longer than the element count, as
    // one number does not fit buf1, and the samples after the copied ones are cleared, which turns
    // the 5 in buf4 into 0. asBuffer(false) spans the used elements and asBuffer(true) all 128
    // slots.
    const Case cases[] = {
        { "stack.insert(1); stack.insert(2); stack.insert(3); stack.remove(1); var a = []; stack.copyTo(a); r = a;", "[3.0, 2.0]" },
        { "r = [stack.insert(5), stack.insert(5), stack.size()];", "[true, false, 1]" },
        { "r = [stack.isEmpty(), stack.remove(4), stack.insert(4), stack.isEmpty(), stack.contains(4), stack.contains(5)];",
          "[true, false, true, false, true, false]" },
        { "stack.insert(1); r = [stack.removeElement(-1), stack.removeElement(stack.size()), stack.removeElement(0), stack.size()];",
          "[false, false, true, 0]" },
        { "stack.insert(Math.sqrt(-1)); r = [stack.size(), stack.insert(Math.sqrt(-1)), stack.size(), stack.contains(Math.sqrt(-1))];",
          "[1, true, 2, false]" },
        { "r = [stack.clear(), stack.insert(1), stack.clear(), stack.size()];", "[false, true, true, 0]" },
        { "stack.insert(7); stack.insert(8); r = [stack[0], stack[1], stack[200], stack[-5]];", "[7.0, 8.0, 0.0, 7.0]" },
        { "stack.insert(7); r = stack.copyTo(buf1);", "false" },
        { "stack.insert(7); stack.insert(9); buf4[3] = 5; r = [stack.copyTo(buf4), buf4[0], buf4[1], buf4[3]];", "[true, 7.0, 9.0, 0.0]" },
        { "stack.insert(1); stack.insert(2); var u = stack.asBuffer(false); var w = stack.asBuffer(true);"
          "r = [u.length, w.length, u[1], stack.asBuffer(false) == u];", "[2, 128, 2.0, true]" },
        { "r = [stack.storeEvent(0, holder), stack.removeIfEqual(holder), stack.copyTo(5)];", "[false, false, false]" },
        { "r = [stack.BitwiseEqual, stack.EventId, stack.NoteNumberAndVelocity, stack.NoteNumberAndChannel, stack.EqualData];",
          "[0, 1, 2, 3, 4]" },
    };

    for (auto& c : cases)
    {
        StackRig rig;
        // The function wrapper keeps the var declarations of a row local and hands back r, which
        // the row has to assign.
        EXPECT_EQ(rig.json("(function() { " + juce::String(c.code) + " return r; })()"), juce::String(c.expected)) << c.code;
    }
}

TEST(ScriptUnorderedStack, AFullNumberStoreAnswersTrueButCountsOnly127)
{
    StackRig rig;
    // The loop stores 0 to 126, which fills the 127 countable places. The further 500 is written
    // to slot 127, where indexing can read it, but the size stays at 127 and contains does not see
    // it.
    EXPECT_EQ(rig.json("(function() { for (var i = 0; i < 127; i++) stack.insert(i);"
                       " return [stack.insert(500), stack.size(), stack.contains(500), stack[127]]; })()"),
              "[true, 127, false, 500.0]");
}

TEST(ScriptUnorderedStack, MisuseIsReportedAndAnswersFalse)
{
    // Declared before the rig, so it is in place while the rig is built and is destroyed after it.
    RecordingErrorSink errors;
    StackRig rig;
    // These misuses go to the error sink and do not abort the script, so one run can collect them
    // all. Order matters: the first four statements need number mode, and setIsEventStack switches
    // to event mode even though 9 is no valid constant, which the last three rely on. The texts
    // below follow the order of the statements.
    ASSERT_TRUE(rig.run("stack[2] = 4; stack.storeEvent(0, holder); stack.removeIfEqual(holder); stack.copyTo(5);"
                        "stack.setIsEventStack(true, 9); stack.asBuffer(true); stack.storeEvent(0, 3); stack.copyTo(buf4);")
                    .wasOk());

    for (auto* text : { "Can't assign via index", "storeEvent does not work with float number stack", "removeIfEqual does not work with float number stack",
                        "No valid container", "eventCompareFunction is not a valid compare constant", "Can't use asBuffer on a stack for events",
                        "holder must be a MessageHolder", "Can't copy event stack to buffer" })
        EXPECT_TRUE(errors.contains(text)) << text;

    // The refused assignment of 4 must have left the slot at zero.
    EXPECT_EQ(rig.stack->getAssignedValue(2), juce::var(0.0));
}

TEST(ScriptUnorderedStack, EventModeMatchesByTheChosenCompareFunction)
{
    struct Case
    {
        const char* mode;
        const char* stored;  // note(n, v, ch) of the stored note-on
        const char* lookup;  // the holder looked for
        bool found;
    };

    // The EventId row matches despite a different type, note, velocity and channel, because both
    // notes are clones of one holder and the setters leave the id alone. A script function
    // receives the stored event first and the wanted one second: 100 equals 50 * 2, whereas
    // swapped arguments would compare 50 with 200. An unknown constant such as 9 matches nothing.
    const Case cases[] = {
        { "stack.BitwiseEqual", "note(60, 100, 1)", "note(60, 100, 1)", true },
        { "stack.BitwiseEqual", "note(60, 100, 1)", "note(60, 101, 1)", false },
        { "stack.EventId", "note(60, 100, 1)", "(function() { var h = note(20, 1, 5); h.setType(h.NoteOff); return h; })()", true },
        { "stack.NoteNumberAndVelocity", "note(60, 100, 1)", "note(60, 100, 4)", true },
        { "stack.NoteNumberAndVelocity", "note(60, 100, 1)", "note(60, 99, 1)", false },
        { "stack.NoteNumberAndChannel", "note(60, 100, 1)", "note(64, 10, 1)", true },
        { "stack.NoteNumberAndChannel", "note(60, 100, 1)", "note(60, 100, 2)", false },
        { "stack.NoteNumberAndChannel", "note(0, 100, 1)", "note(64, 100, 1)", false },
        { "stack.EqualData", "note(60, 100, 1)", "note(60, 100, 1)", false },
        { "function(stored, wanted) { return stored.getVelocity() == wanted.getVelocity() * 2; }", "note(60, 100, 1)", "note(10, 50, 9)", true },
        { "function(stored, wanted) { return false; }", "note(60, 100, 1)", "note(60, 100, 1)", false },
        { "9", "note(60, 100, 1)", "note(60, 100, 1)", false },
    };

    for (auto& c : cases)
    {
        StackRig rig;
        ASSERT_TRUE(rig.run(noteHelper).wasOk());
        // The mode is pasted in as script source, so a row can give a constant, a number or a
        // whole function. contains has to run before removeIfEqual, since a successful removal
        // takes out the only element and leaves size 0.
        const juce::String code = juce::String("stack.setIsEventStack(true, ") + c.mode + "); stack.insert(" + c.stored + "); var w = " + c.lookup
                                  + "; r = [stack.contains(w), stack.removeIfEqual(w), stack.size()];";
        ASSERT_TRUE(rig.run(code).wasOk()) << code;
        const juce::String expected = c.found ? "[true, true, 0]" : "[false, false, 1]";
        EXPECT_EQ(juce::JSON::toString(rig.get("r"), true), expected) << c.mode << " " << c.lookup;
    }
}

TEST(ScriptUnorderedStack, EventStoreKeepsCopiesAndRefusesBitwiseDuplicates)
{
    StackRig rig;
    ASSERT_TRUE(rig.run(noteHelper).wasOk());
    // Both notes carry the same event id and EventId is the chosen comparison, yet inserting b
    // succeeds: the duplicate check in insert compares whole events and ignores the chosen mode.
    // Inserting 5 fails because it is no holder. storeEvent copies from the stack into the holder,
    // so out receives note 61 from index 1, while index 2 equals the size and is refused.
    EXPECT_EQ(rig.json("(function() { stack.setIsEventStack(true, stack.EventId); var a = note(60, 100, 1); var b = note(61, 90, 1);"
                       " var first = [stack.insert(a), stack.insert(a), stack.insert(b), stack.insert(5)];"
                       " a.setNoteNumber(10);"                         // the store holds a copy
                       " var out = holder.clone(); var stored = stack.storeEvent(1, out);"
                       " var arr = []; stack.copyTo(arr);"
                       " return [first, stored, out.getNoteNumber(), arr.length, arr[0].getNoteNumber(), stack.storeEvent(2, out), stack.size()]; })()"),
              "[[true, false, true, false], true, 61, 2, 60, false, 2]");
}

TEST(ScriptUnorderedStack, CopyToAnotherStackReplacesItsElementsInOrder)
{
    StackRig rig;
    juce::ReferenceCountedObjectPtr<ScriptUnorderedStack> other(new ScriptUnorderedStack(rig.processor));
    rig.expose("other", other.get());

    // The target starts with three numbers and receives two, so a leftover 7 would show if copyTo
    // did not replace the contents. Once the target is in event mode, a copy from a number stack
    // is refused.
    EXPECT_EQ(rig.json("(function() { other.insert(9); other.insert(8); other.insert(7); stack.insert(1); stack.insert(2);"
                       " var ok = stack.copyTo(other); var a = []; other.copyTo(a);"
                       " other.setIsEventStack(true, 0); return [ok, a, stack.copyTo(other)]; })()"),
              "[true, [1.0, 2.0], false]");
}

TEST(ScriptUnorderedStack, AViewKeptAfterTheStackIsGoneIsEmpty)
{
    juce::var view;

    {
        // This pointer is the sole owner, so the stack is destroyed at the end of the block while
        // the view keeps its buffer object alive. The size must then drop to 0, since the samples
        // belonged to the stack.
        juce::ReferenceCountedObjectPtr<ScriptUnorderedStack> stack(new ScriptUnorderedStack(nullptr));
        stack->insert(3);
        view = stack->asBuffer(true);
        ASSERT_EQ(VariantBufferHelpers::getBuffer(view)->getSize(), 128);
    }

    EXPECT_EQ(VariantBufferHelpers::getBuffer(view)->getSize(), 0);
}

TEST(ScriptUnorderedStack, AHundredThousandAudioThreadOperationsAllocateNothing)
{
    StackRig rig;
    // The message, the event stack and the holder's var are prepared before the guard starts,
    // which leaves just the stack operations and the number vars inside the guarded block.
    rig.holder->setMessage(noteOn(60, 100, 0, 7));
    juce::ReferenceCountedObjectPtr<ScriptUnorderedStack> events(new ScriptUnorderedStack(rig.processor));
    events->setIsEventStack(true, juce::var(1));

    auto& stack = *rig.stack;
    const juce::var holderValue(rig.holder.get());
    int checksum = 0;

    {
        RealtimeGuard guard;

        for (int i = 0; i < 100000; ++i)
        {
            // As 200 is a multiple of 5, case 0 inserts just the 40 values 0, 5, up to 195, and
            // later rounds meet them as duplicates. The event stack alternates between one insert
            // and one removal by event id, so it never holds more than one event.
            const juce::var n((double) (i % 200));

            switch (i % 5)
            {
                case 0: checksum += stack.insert(n) ? 1 : 0; break;
                case 1: checksum += stack.contains(n) ? 1 : 0; break;
                case 2: checksum += stack.remove(n) ? 1 : 0; break;
                case 3: checksum += events->insert(holderValue) ? 1 : 0; break;
                default: checksum += events->removeIfEqual(holderValue) ? 1 : 0; break;
            }
        }

        // The report has to be read while the guard is still in scope, and it is compared only
        // where the guard is available. A default-constructed report stands for no findings.
        if (RealtimeGuard::isAvailable())
            EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    // Shows that some operations succeeded; a loop in which each call was refused would allocate
    // nothing either.
    EXPECT_GT(checksum, 0);
    EXPECT_LE(stack.size(), 127);
}
