#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "common/RealtimeGuard.h"
#include "scripting/interpreter/nodes/SyntaxTree.h"

using RootObject = mivo::MivoJavascriptEngine::RootObject;
using mivo::test::RealtimeGuard;

namespace
{
mivo::ExpPtr literal(int value)
{
    return std::make_unique<RootObject::LiteralValue>(RootObject::SourceLocation(), juce::var(value));
}

int valueOf(const mivo::ExpPtr& e)
{
    return static_cast<int>(dynamic_cast<const RootObject::LiteralValue&>(*e).value);
}
} // namespace

// While a parse names its compilation, the lists of its nodes take their room there: no
// allocation of their own, nor a release when they go.
TEST(NodeListMemory, ListsMadeWhileACompilationIsNamedTakeNoHeapMemory)
{
    if (!RealtimeGuard::isAvailable())
        GTEST_SKIP() << "no allocation hooks in this build";

    RootObject::CompiledCode::Ptr code(new RootObject::CompiledCode());
    code->allocate(16); // its first block

    auto a = literal(1), b = literal(2), c = literal(3);

    {
        const mivo::NodeListMemory::Scope scope(*code);
        RealtimeGuard guard;

        {
            mivo::NodeList<mivo::ExpPtr> list;
            list.reserve(3);
            list.push_back(std::move(a));
            list.push_back(std::move(b));
            list.push_back(std::move(c));
            list.push_back(nullptr); // grows within the compilation
            ASSERT_EQ(list.size(), 4u);
            EXPECT_EQ(valueOf(list[0]) * 100 + valueOf(list[1]) * 10 + valueOf(list[2]), 123);

            // The nodes go back to their owners, so that only the list itself goes here.
            a = std::move(list[0]);
            b = std::move(list[1]);
            c = std::move(list[2]);
        }

        const auto report = guard.report();
        EXPECT_EQ(report.allocations, 0) << report;
        EXPECT_EQ(report.deallocations, 0) << report;
    }
}

// Lists made anywhere else come from the heap and go back to it; a list made in a compilation
// and grown later moves to the heap with its nodes intact.
TEST(NodeListMemory, ListsOutsideAParseUseTheHeapAndKeepTheirNodes)
{
    RootObject::CompiledCode::Ptr code(new RootObject::CompiledCode());
    mivo::NodeList<mivo::ExpPtr> grown;

    {
        const mivo::NodeListMemory::Scope scope(*code);
        grown.reserve(2);
        grown.push_back(literal(10));
        grown.push_back(literal(11));
    }

    if (RealtimeGuard::isAvailable())
    {
        RealtimeGuard guard;

        {
            mivo::NodeList<mivo::ExpPtr> heapList;
            heapList.reserve(2);
        }

        const auto report = guard.report();
        EXPECT_EQ(report.allocations, 1) << report;
        EXPECT_EQ(report.deallocations, 1) << report;
    }

    for (int i = 12; i < 40; ++i)
        grown.push_back(literal(i));

    ASSERT_EQ(grown.size(), 30u);

    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(valueOf(grown[static_cast<size_t>(i)]), 10 + i);
}

// Parsed trees keep every list element in place through calls, arrays, objects, blocks and
// switch cases, also for functions whose bodies are parsed again for a copy.
TEST(NodeListMemory, ParsedListsHoldTheirNodes)
{
    mivo::test::ScriptRun run(R"(
        function sum(a, b, c, d) { var s = a + b; s += c; s += d; return s; }
        var values = [1, 2, [3, 4, 5], { x: 6, y: [7, 8] }];
        var total = 0;

        for (i = 0; i < 3; i++)
        {
            switch (i)
            {
                case 0: case 1: total += sum(1, 2, 3, 4); break;
                default: total += values[2][2] + values[3].y[1];
            }
        }

        var f = function(x, y) { return [x, y, x + y]; };
        var g = f(2, 3);
        var result = total * 100 + g[2] * 10 + values[3].x;
    )");

    ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();
    EXPECT_TRUE(mivo::test::sameValue(run.get("result"), mivo::test::i64((10 + 10 + 13) * 100 + 5 * 10 + 6)));
}
