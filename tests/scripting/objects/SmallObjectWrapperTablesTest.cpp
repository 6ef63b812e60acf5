/*
 * Checks how four script object classes register their functions: a test creates each object,
 * compares its type name and hands it to a helper with a table of function names and argument
 * counts. The helper looks up each row through findFunction and works out the expected slot from
 * the order of the rows. The tables therefore fix registration order as well as names, and a
 * function registered in the middle of a class needs its row at the same place.
 */
#include "scripting/objects/ObjectScriptRig.h"

#include "scripting/api/MessageHolder.h"
#include "scripting/objects/ScriptBackgroundTask.h"
#include "scripting/objects/ScriptTimer.h"
#include "scripting/objects/ScriptUnorderedStack.h"

#include <vector>

using namespace mivo;
using namespace mivo::test;
using namespace mivo::ScriptingObjects;

namespace
{
using FunctionTable = std::vector<std::pair<const char*, int>>;

/** Every row is found with its argument count, and each argument count's table fills in row order. */
void expectRegisteredInOrder(ApiClass& object, const FunctionTable& table)
{
    // One running slot counter per argument count, so numArgs in a row has to lie between 0 and 5.
    // For the timer, isTimerRunning takes slot 0 of the functions without arguments and stopTimer
    // slot 1, while startTimer in between takes slot 0 of those with one argument.
    int expectedSlot[6] = {};

    for (const auto& [name, numArgs] : table)
    {
        // Declared inside the loop so that a lookup which writes nothing leaves -1 and fails,
        // instead of passing on the values of the previous row.
        int index = -1, args = -1;
        object.findFunction(name, index, args);
        EXPECT_EQ(args, numArgs) << object.getObjectName().toString() << "." << name;
        EXPECT_EQ(index, expectedSlot[numArgs]++) << object.getObjectName().toString() << "." << name;
    }

    // Starts at -1, so the check accepts a findFunction that leaves index alone on a miss as well
    // as one that writes -1.
    int index = -1, args = -1;
    object.findFunction("noSuchFunction", index, args);
    EXPECT_EQ(index, -1);
}
} // namespace

TEST(SmallObjectWrappers, RegisterTheirFunctionsInOrderWithTheirArgumentCounts)
{
    ObjectScriptRig rig;

    juce::ReferenceCountedObjectPtr<TimerObject> timer(new TimerObject(rig.processor));
    EXPECT_EQ(timer->getObjectName().toString(), "Timer");
    expectRegisteredInOrder(*timer, {
        { "isTimerRunning", 0 }, { "startTimer", 1 }, { "stopTimer", 0 }, { "setTimerCallback", 1 },
        { "resetCounter", 0 }, { "getMilliSecondsSinceCounterReset", 0 },
    });

    juce::ReferenceCountedObjectPtr<ScriptingMessageHolder> holder(new ScriptingMessageHolder(rig.processor));
    EXPECT_EQ(holder->getObjectName().toString(), "MessageHolder");
    expectRegisteredInOrder(*holder, {
        { "setNoteNumber", 1 }, { "setVelocity", 1 }, { "setControllerNumber", 1 }, { "setControllerValue", 1 },
        { "getControllerNumber", 0 }, { "getControllerValue", 0 }, { "getNoteNumber", 0 }, { "getVelocity", 0 },
        { "ignoreEvent", 1 }, { "getEventId", 0 }, { "getChannel", 0 }, { "setChannel", 1 }, { "getGain", 0 },
        { "setGain", 1 }, { "setType", 1 }, { "setTransposeAmount", 1 }, { "getTransposeAmount", 0 },
        { "setCoarseDetune", 1 }, { "getCoarseDetune", 0 }, { "setFineDetune", 1 }, { "getFineDetune", 0 },
        { "getTimestamp", 0 }, { "setTimestamp", 1 }, { "isNoteOn", 0 }, { "isNoteOff", 0 }, { "isController", 0 },
        { "setStartOffset", 1 }, { "clone", 0 }, { "dump", 0 },
    });

    juce::ReferenceCountedObjectPtr<ScriptUnorderedStack> stack(new ScriptUnorderedStack(rig.processor));
    EXPECT_EQ(stack->getObjectName().toString(), "UnorderedStack");
    expectRegisteredInOrder(*stack, {
        { "isEmpty", 0 }, { "size", 0 }, { "asBuffer", 1 }, { "insert", 1 }, { "remove", 1 }, { "removeElement", 1 },
        { "contains", 1 }, { "clear", 0 }, { "setIsEventStack", 2 }, { "storeEvent", 2 }, { "removeIfEqual", 1 },
        { "copyTo", 1 },
    });

    juce::ReferenceCountedObjectPtr<ScriptBackgroundTask> task(new ScriptBackgroundTask(rig.processor, "worker"));
    EXPECT_EQ(task->getObjectName().toString(), "BackgroundTask");
    expectRegisteredInOrder(*task, {
        { "sendAbortSignal", 1 }, { "shouldAbort", 0 }, { "setProperty", 2 }, { "getProperty", 1 }, { "runProcess", 3 },
        { "setFinishCallback", 1 }, { "callOnBackgroundThread", 1 }, { "killVoicesAndCall", 1 }, { "getProgress", 0 },
        { "setProgress", 1 }, { "setTimeOut", 1 }, { "setStatusMessage", 1 }, { "getStatusMessage", 0 },
        { "setForwardStatusToLoadingThread", 1 },
    });
}
