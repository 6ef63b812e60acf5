#include "scripting/interpreter/nodes/SyntaxTree.h"
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using mivo::test::ScriptRun;
using mivo::test::i64;
using mivo::test::sameValue;
using CompiledCode = mivo::MivoJavascriptEngine::RootObject::CompiledCode;

namespace
{
struct TakenRoom
{
    unsigned char* start;
    size_t size;
    unsigned char fill;
};

/** Takes room of each size in turn from code, fills each with its own byte and checks that
    every piece is aligned and still holds its byte once all are taken. */
void checkRoomIsAlignedAndSeparate(CompiledCode& code, const std::vector<size_t>& sizes)
{
    std::vector<TakenRoom> taken;

    for (size_t i = 0; i < sizes.size(); ++i)
    {
        auto* p = static_cast<unsigned char*>(code.allocate(sizes[i]));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % CompiledCode::alignment, 0u) << "piece " << i;

        const auto fill = static_cast<unsigned char>(1 + i % 251);
        std::memset(p, fill, sizes[i]);
        taken.push_back({ p, sizes[i], fill });
    }

    for (size_t i = 0; i < taken.size(); ++i)
    {
        const auto& t = taken[i];
        size_t wrong = 0;

        for (size_t b = 0; b < t.size; ++b)
            wrong += t.start[b] != t.fill ? 1 : 0;

        EXPECT_EQ(wrong, 0u) << "piece " << i << " of " << t.size << " bytes";
    }
}
} // namespace

// Memory sized for a text and memory of the default size, asked for far more than the first
// block holds, in pieces of node sizes and in pieces larger than a block.
TEST(CompiledCode, EveryPieceIsAlignedAndKeepsItsOwnBytesAcrossBlocks)
{
    std::vector<size_t> sizes;

    for (int i = 0; i < 6000; ++i)
        sizes.push_back(static_cast<size_t>(8 + (i * 37) % 180));

    for (size_t big : { 5000u, 70000u, 300000u, 1500000u })
        sizes.insert(sizes.begin() + static_cast<std::ptrdiff_t>(big % sizes.size()), big);

    for (size_t textBytes : { 0u, 1u, 100u, 5000u, 40000u, 200000u })
    {
        SCOPED_TRACE("text of " + std::to_string(textBytes) + " bytes");
        CompiledCode::Ptr code = textBytes == 0 ? new CompiledCode() : new CompiledCode(textBytes);
        checkRoomIsAlignedAndSeparate(*code, sizes);
    }
}

// Texts whose nodes take far more and far less memory per byte than usual compile and run the
// same: dense arithmetic outgrows the first block, comments leave most of it empty.
TEST(CompiledCode, TextsOfAnyDensityCompileAndRun)
{
    const struct
    {
        const char* statement;
        int repeats;
        juce::int64 expected;
    } cases[] = {
        { "x=x+1-1+1;", 4000, 4000 },
        { "x += 2; // a long comment that takes no node at all, however long the line is\n", 500, 1000 },
        { "/* a block comment, and again nothing for the nodes */ x = x + 3;\n", 300, 900 },
        { "x = [x, 1, 2, 3][0] + {\"a\": 1}.a;\n", 800, 800 },
    };

    for (const auto& c : cases)
    {
        juce::String script("var x = 0;\n");

        for (int i = 0; i < c.repeats; ++i)
            script << c.statement;

        ScriptRun run(script);
        ASSERT_TRUE(run.result.wasOk()) << c.statement << ": " << run.result.getErrorMessage();
        EXPECT_TRUE(sameValue(run.get("x"), i64(c.expected))) << c.statement;
    }
}

namespace
{
/** The pages past what the nodes reach that a block sized to a long text made resident, for
    three amounts taken; its own thread, so that no block left by an earlier compilation (whose
    pages are resident) is handed out. 0 when there are none; otherwise what was found is written
    to the error stream. */
int countPagesResidentPastTheNodes()
{
    const auto pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    int faults = 0;

    for (size_t numTaken : { 170000u, 200000u, 250000u })
    {
        size_t residentPastTaken = 0, numPagesPast = 0;
        bool laidOut = true;

        std::thread([&] {
            CompiledCode::Ptr code = new CompiledCode(40000);
            auto* first = static_cast<char*>(code->allocate(64));
            char* last = first;

            for (size_t taken = 64; taken < numTaken; taken += 64)
                last = static_cast<char*>(code->allocate(64));

            // From two runs of pages past the last piece to where the block may end.
            const auto from = (reinterpret_cast<std::uintptr_t>(last) + 2 * 16384 + 2 * pageSize) & ~(pageSize - 1);
            const auto to = (reinterpret_cast<std::uintptr_t>(first) + 360000) & ~(pageSize - 1);

            // Every piece lies in the one block sized to the text, which is far larger than this.
            if (static_cast<size_t>(last - first) >= numTaken || to <= from)
            {
                laidOut = false;
                return;
            }

            std::vector<unsigned char> resident((to - from) / pageSize);

            if (mincore(reinterpret_cast<void*>(from), to - from, resident.data()) != 0)
            {
                laidOut = false;
                return;
            }

            for (auto r : resident)
                residentPastTaken += (r & 1) != 0 ? 1 : 0;

            numPagesPast = resident.size();
        }).join();

        if (! laidOut || numPagesPast <= 10 || residentPastTaken != 0)
        {
            std::fprintf(stderr, "%zu bytes taken: %s, %zu of %zu pages past the nodes resident\n", numTaken,
                         laidOut ? "one block" : "not in one block", residentPastTaken, numPagesPast);
            ++faults;
        }
    }

    return faults;
}
} // namespace

// A block sized to a long text makes resident only the pages its nodes reach, a short run ahead
// of them at most, once they are past the first run it asks for: pages taken for nothing cost as
// much as used ones, and a text's nodes may take far less than such a text's usually do. Measured
// in a new process: the C library hands a block the pages an earlier test (or repeat) touched.
TEST(CompiledCode, ABlockSizedToATextHasOnlyThePagesTheNodesReachResident)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(countPagesResidentPastTheNodes()), ::testing::ExitedWithCode(0), "");
}
