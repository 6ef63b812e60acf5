#include "scripting/interpreter/ExecutionGuard.h"
#include "scripting/interpreter/data/FixLayoutArrays.h"
#include "scripting/interpreter/data/RootData.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "scripting/interpreter/nodes/NumberAccess.h"
#include "toolkit/buffers/ResidentPages.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace mivo
{
//==============================================================================
namespace
{
// A node from the heap sits 8 bytes past a 16-byte boundary, one from a compilation's memory on
// the boundary: delete tells them apart by the address, so the many nodes of a compilation carry
// no header. Nodes need no more than 8-byte alignment (checked where they are made).
constexpr size_t heapNodeOffset = 8;

static_assert(RootObject::CompiledCode::alignment == 2 * heapNodeOffset);

bool isHeapNode(const void* p) noexcept
{
    return (reinterpret_cast<std::uintptr_t>(p) & (RootObject::CompiledCode::alignment - 1)) == heapNodeOffset;
}

constexpr size_t defaultFirstBlockSize = 4096, maxBlockSize = 1024 * 1024;

// A block from this size up has its pages made resident a run at a time instead of a fault per
// page (blocks this large are mapped by the C library, so the pages are fresh). Only the pages the
// nodes reach are asked for: a page made resident for nothing costs as much as one used. A block
// sized to a text starts with half of what such a text's nodes usually take, then goes on in
// small runs, so that at most one run stands unused at the end.
constexpr size_t populatedBlockSize = 128 * 1024, populateRunBytes = 16 * 1024;

// The blocks of short-lived node memory: small enough that the last one stands mostly used.
constexpr size_t shortLivedBlockSize = 16 * 1024;

void populate(char* block, size_t size) noexcept
{
    ResidentPages::bringIn(block, size);
}

void releaseBlock(std::pair<char*, size_t> block) noexcept
{
    std::free(block.first);
}

/** Blocks of released compilations, kept for the next compilation on this thread: their pages
    are mapped already, and a long script would otherwise fault in a few megabytes each time. */
struct SpareBlocks
{
    ~SpareBlocks()
    {
        alive = false;

        for (auto& b : blocks)
            releaseBlock(b);
    }

    static constexpr size_t maxBytes = 8 * 1024 * 1024;

    std::vector<std::pair<char*, size_t>> blocks;
    size_t numBytes = 0;

    // Read after the thread's destructors have run this one (a static engine going last).
    static thread_local bool alive;
};

thread_local bool SpareBlocks::alive = true;
thread_local SpareBlocks spareBlocks;

/** A block of at least minimumSize. */
std::pair<char*, size_t> takeBlock(size_t minimumSize)
{
    if (SpareBlocks::alive)
    {
        // The smallest that fits, and none far larger: a small compilation may keep its block long.
        auto& spare = spareBlocks.blocks;
        auto best = spare.end();

        for (auto it = spare.begin(); it != spare.end(); ++it)
            if (it->second >= minimumSize && it->second <= minimumSize * 4 && (best == spare.end() || it->second < best->second))
                best = it;

        if (best != spare.end())
        {
            const auto block = *best;
            spare.erase(best);
            spareBlocks.numBytes -= block.second;
            return block;
        }
    }

    auto* block = static_cast<char*>(std::aligned_alloc(RootObject::CompiledCode::alignment, minimumSize));

    if (block == nullptr)
        throw std::bad_alloc();

    return { block, minimumSize };
}

void giveBackBlock(std::pair<char*, size_t> block)
{
    if (SpareBlocks::alive && spareBlocks.numBytes + block.second <= SpareBlocks::maxBytes)
    {
        try
        {
            spareBlocks.blocks.push_back(block);
            spareBlocks.numBytes += block.second;
            return;
        }
        catch (...)
        {
        }
    }

    releaseBlock(block);
}
} // namespace

RootObject::CompiledCode::CompiledCode(size_t textBytes)
{
    // Script text takes about 8 bytes of nodes per byte (names, calls and literals; comments and
    // white space take none); a little more is asked so that the last nodes need no second block.
    constexpr size_t nodeBytesPerTextByte = 8;
    const auto wanted = textBytes + textBytes / 8;

    if (wanted > nextBlockSize / nodeBytesPerTextByte)
    {
        nextBlockSize = juce::jmin(maxBlockSize, (wanted * nodeBytesPerTextByte + 4095) & ~static_cast<size_t>(4095));
        expectedBytes = textBytes * nodeBytesPerTextByte;
    }
}

RootObject::CompiledCode::~CompiledCode()
{
    for (auto& b : blocks)
    {
        if (shortLived)
            releaseBlock(b);
        else
            giveBackBlock(b);
    }
}

void* RootObject::CompiledCode::allocateInNewBlock(size_t numBytes)
{
    if (shortLived)
    {
        // Below the size the C library maps on its own, so that the heap gets the pages back;
        // made resident in one go, as most of such a block is used.
        const auto size = juce::jmax(shortLivedBlockSize, (numBytes + 4095) & ~static_cast<size_t>(4095));
        blocks.reserve(blocks.size() + 1);
        auto* block = static_cast<char*>(std::aligned_alloc(alignment, size));

        if (block == nullptr)
            throw std::bad_alloc();

        blocks.push_back({ block, size });
        populate(block, size);
        next = block;
        remaining = size;
        return allocate(numBytes);
    }

    // Blocks grow with the text, so a one-line compile stays small and a long one needs few.
    // After a first block sized to the text, a short overflow gets a small one.
    if (unpopulated > 0)
    {
        populateMore(numBytes);

        if (numBytes <= remaining)
            return allocate(numBytes);
    }

    const auto wanted = juce::jmax(nextBlockSize, numBytes);
    const auto doubled = juce::jmin(nextBlockSize * 2, maxBlockSize);
    const auto sizedToText = blocks.empty() && nextBlockSize > defaultFirstBlockSize;
    nextBlockSize = blocks.empty() ? juce::jmin(doubled, juce::jmax(defaultFirstBlockSize * 2, nextBlockSize / 4)) : doubled;

    blocks.reserve(blocks.size() + 1);
    const auto block = takeBlock(wanted);
    blocks.push_back(block);

    next = block.first;
    remaining = block.second;
    unpopulated = 0;

    if (block.second >= populatedBlockSize)
    {
        // Nothing resident yet: the first run is asked for at once.
        const auto first = juce::jmin(block.second, juce::jmax(numBytes, sizedToText ? expectedBytes / 2 : populateRunBytes));
        unpopulated = block.second;
        remaining = 0;
        populateMore(first);
    }

    return allocate(numBytes);
}

void RootObject::CompiledCode::populateMore(size_t numBytes)
{
    // A run ends on a page boundary, so that the next one starts on one and no page between
    // two runs is left to a fault.
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto* start = next + remaining;
    const auto wanted = juce::jmax(numBytes - juce::jmin(numBytes, remaining), populateRunBytes);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + wanted + page - 1) & ~(page - 1);
    const auto run = juce::jmin(unpopulated, static_cast<size_t>(end - reinterpret_cast<std::uintptr_t>(start)));

    populate(start, run);
    remaining += run;
    unpopulated -= run;
}

void RootObject::CompiledCode::keepText(SourceText* text)
{
    if (text != nullptr && !texts.contains(text))
        texts.add(text);
}

namespace
{
/** Room from the heap for a node or a node list: it stands 8 bytes past a 16-byte boundary,
    which tells it from room of a compilation. */
void* allocateOnHeap(size_t numBytes)
{
    constexpr std::align_val_t alignment { RootObject::CompiledCode::alignment };
    auto* block = static_cast<char*>(::operator new(numBytes + heapNodeOffset, alignment));
    return block + heapNodeOffset;
}

/** Gives back room of allocateOnHeap; room of a compilation goes with the compilation. */
void freeIfOnHeap(void* p) noexcept
{
    if (p != nullptr && isHeapNode(p))
        ::operator delete(static_cast<char*>(p) - heapNodeOffset, std::align_val_t { RootObject::CompiledCode::alignment });
}

thread_local RootObject::CompiledCode* listMemory = nullptr;
} // namespace

void* RootObject::Statement::operator new(size_t numBytes)
{
    return allocateOnHeap(numBytes);
}

void RootObject::Statement::operator delete(void* p) noexcept
{
    freeIfOnHeap(p);
}

//==============================================================================
NodeListMemory::Scope::Scope(RootObject::CompiledCode& code) noexcept : previous(listMemory)
{
    listMemory = &code;
}

NodeListMemory::Scope::~Scope()
{
    listMemory = previous;
}

void* NodeListMemory::allocate(size_t numBytes)
{
    if (auto* code = listMemory)
        return code->allocate(numBytes);

    return allocateOnHeap(numBytes);
}

void NodeListMemory::deallocate(void* p) noexcept
{
    freeIfOnHeap(p);
}

//==============================================================================
bool replaceStatementSlot(StatementPtr& slot, StatementPtr& newChild, RootObject::Statement* childToReplace)
{
    if (slot.get() != childToReplace || childToReplace == nullptr)
        return false;

    std::swap(slot, newChild);
    return true;
}

bool replaceExpressionSlot(ExpPtr& slot, StatementPtr& newChild, RootObject::Statement* childToReplace)
{
    if (slot.get() != childToReplace || childToReplace == nullptr)
        return false;

    auto* asExpression = dynamic_cast<RootObject::Expression*>(newChild.get());

    if (asExpression == nullptr)
        return false;

    newChild.release();
    newChild.reset(slot.release());
    slot.reset(asExpression);
    return true;
}

//==============================================================================
juce::ReadWriteLock* RootObject::LockStatement::resolveLock(const Scope& s) const
{
    if (auto* r = dynamic_cast<RegisterName*>(lockedObject.get()))
        return &r->registers->getLock(r->index);

    if (auto* c = dynamic_cast<ConstReference*>(lockedObject.get()))
        if (auto* api = dynamic_cast<ApiClass*>(c->getResult(s).getObject()))
            return &api->getApiLock();

    location.throwError("Can't lock this object");
}

RootObject::Statement::PerformResult RootObject::LockStatement::perform(const Scope& s, juce::var*) const
{
    lockToUse = resolveLock(s);
    return ok;
}

RootObject::Statement::PerformResult RootObject::BlockStatement::perform(const Scope& s, juce::var* returnedValue) const
{
    if (lockStatements.empty())
    {
        for (auto& statement : statements)
            if (auto r = statement->perform(s, returnedValue))
                return r;

        return ok;
    }

    // Only the locks taken in this run are released, also when taking a later one fails.
    struct TakenLock
    {
        juce::ReadWriteLock* lock;
        bool isRead;
    };

    juce::Array<TakenLock> taken;

    const auto releaseAll = juce::ScopeGuard{[&taken] {
        for (auto& t : taken)
        {
            if (t.isRead)
                t.lock->exitRead();
            else
                t.lock->exitWrite();
        }
    }};

    for (auto& l : lockStatements)
    {
        // Resolved into a local: threads running this block at once each take their own.
        auto* lock = l->resolveLock(s);

        if (lock == nullptr)
            continue;

        if (l->isReadLock)
            lock->enterRead();
        else
            lock->enterWrite();

        taken.add({ lock, l->isReadLock });
    }

    for (auto& statement : statements)
        if (auto r = statement->perform(s, returnedValue))
            return r;

    return ok;
}

RootObject::Statement* RootObject::BlockStatement::getChildStatement(int i) const
{
    if (juce::isPositiveAndBelow(i, static_cast<int>(statements.size())))
        return statements[static_cast<size_t>(i)].get();

    i -= static_cast<int>(statements.size());

    if (juce::isPositiveAndBelow(i, static_cast<int>(lockStatements.size())))
        return lockStatements[static_cast<size_t>(i)].get();

    return nullptr;
}

bool RootObject::BlockStatement::replaceChildStatement(StatementPtr& newChild, Statement* childToReplace)
{
    for (auto it = statements.begin(); it != statements.end(); ++it)
    {
        if (it->get() == childToReplace)
        {
            if (newChild == nullptr)
                statements.erase(it);
            else
                *it = std::move(newChild);

            break;
        }
    }

    return true;
}

RootObject::Statement::PerformResult RootObject::IfStatement::perform(const Scope& s, juce::var* returnedValue) const
{
    return (condition->getCondition(s) ? trueBranch : falseBranch)->perform(s, returnedValue);
}

RootObject::Statement* RootObject::IfStatement::getChildStatement(int i) const
{
    switch (i)
    {
        case 0: return condition.get();
        case 1: return trueBranch.get();
        case 2: return falseBranch.get();
        default: return nullptr;
    }
}

bool RootObject::IfStatement::replaceChildStatement(StatementPtr& n, Statement* c)
{
    return replaceExpressionSlot(condition, n, c) || replaceStatementSlot(trueBranch, n, c)
           || replaceStatementSlot(falseBranch, n, c);
}

RootObject::Statement* RootObject::CaseStatement::getChildStatement(int i) const
{
    if (juce::isPositiveAndBelow(i, static_cast<int>(conditions.size())))
        return conditions[static_cast<size_t>(i)].get();

    return i == static_cast<int>(conditions.size()) ? body.get() : nullptr;
}

RootObject::Statement::PerformResult RootObject::SwitchStatement::perform(const Scope& s, juce::var* returnedValue) const
{
    const auto value = condition->getResult(s);

    enum
    {
        valuesNotTaken,
        takingValues,
        valuesTaken
    };

    for (auto& c : cases)
    {
        const juce::Array<juce::var>* values = &c->cachedValues;
        juce::Array<juce::var> ownValues;

        if (auto state = c->cacheState.load(std::memory_order_acquire); state != valuesTaken)
        {
            const bool claimed = state == valuesNotTaken
                                 && c->cacheState.compare_exchange_strong(state, takingValues, std::memory_order_acquire);

            for (auto& e : c->conditions)
                ownValues.add(e->getResult(s));

            if (claimed)
            {
                c->cachedValues = ownValues;
                c->cacheState.store(valuesTaken, std::memory_order_release);
            }

            values = &ownValues;
        }

        for (auto& cached : *values)
        {
            if (ScriptValueHelpers::areEqual(value, cached))
            {
                const auto r = c->body->perform(s, returnedValue);

                if (r == breaking)
                    return ok;

                if (r == returning)
                    return returning;

                break;
            }
        }
    }

    if (defaultCase != nullptr && defaultCase->perform(s, returnedValue) == returning)
        return returning;

    return ok;
}

//==============================================================================
namespace
{
/** A running for-in loop: the object it walks and where it is. On the stack of the run, linked
    per thread, so two threads or two calls running the same loop never share one. */
struct ForInLoopRun
{
    const RootObject::LoopStatement* loop;
    juce::var object;
    int index;
    const ForInLoopRun* outer;
};

thread_local const ForInLoopRun* innermostForInLoopRun = nullptr;

/** The innermost run of that loop on this thread (a function called in the body sees it too). */
const ForInLoopRun* findForInLoopRun(const RootObject::LoopStatement* loop) noexcept
{
    for (auto* run = innermostForInLoopRun; run != nullptr; run = run->outer)
        if (run->loop == loop)
            return run;

    return nullptr;
}
} // namespace

RootObject::Statement::PerformResult RootObject::LoopStatement::perform(const Scope& s, juce::var* returnedValue) const
{
    if (isForIn)
    {
        if (iterable == nullptr)
            location.throwError("Iterator does not exist");

        ForInLoopRun run { this, iterable->getResult(s), 0, innermostForInLoopRun };
        const auto& o = run.object;
        int n = 0;

        if (auto* a = o.getArray())
            n = a->size();
        else if (auto* b = VariantBufferHelpers::getBuffer(o))
            n = b->getSize();
        else if (auto* d = o.getDynamicObject())
            n = d->getProperties().size();
        else if (auto* fixedArray = dynamic_cast<fixobj::Array*>(o.getObject()))
            n = fixedArray->getNumIterated();
        else
            location.throwError("no iterable type");

        auto* previousLoop = s.currentLoopStatement;
        s.currentLoopStatement = const_cast<LoopStatement*>(this);
        innermostForInLoopRun = &run;

        const auto restore = juce::ScopeGuard{[&s, previousLoop, outer = run.outer] {
            innermostForInLoopRun = outer;
            s.currentLoopStatement = previousLoop;
        }};

        while (run.index < n)
        {
            ExecutionGuard::checkTimeout(location);
            const auto r = body->perform(s, returnedValue);
            ++run.index;

            if (r == returning)
                return returning;

            if (r == breaking)
                break;
        }

        return ok;
    }

    initialiser->perform(s, nullptr);

    for (;;)
    {
        ExecutionGuard::checkTimeout(location);

        if (!isDoLoop && !condition->getCondition(s))
            break;

        const auto r = body->perform(s, returnedValue);

        if (r == returning)
            return returning;

        if (r == breaking)
            break;

        iterator->perform(s, nullptr);

        if (isDoLoop && !condition->getCondition(s))
            break;
    }

    return ok;
}

RootObject::Statement* RootObject::LoopStatement::getChildStatement(int i) const
{
    if (isForIn)
    {
        switch (i)
        {
            case 0: return iterable.get();
            case 1: return body.get();
            default: return nullptr;
        }
    }

    switch (i)
    {
        case 0: return initialiser.get();
        case 1: return iterator.get();
        case 2: return condition.get();
        case 3: return body.get();
        default: return nullptr;
    }
}

bool RootObject::LoopStatement::replaceChildStatement(StatementPtr& n, Statement* c)
{
    return replaceStatementSlot(initialiser, n, c) || replaceStatementSlot(iterator, n, c)
           || replaceExpressionSlot(condition, n, c) || replaceStatementSlot(body, n, c)
           || replaceExpressionSlot(iterable, n, c);
}

juce::var RootObject::LoopStatement::IteratorName::getResult(const Scope&) const
{
    // A function kept after the loop's code is gone reads undefined.
    const auto* l = loop.get();

    if (l == nullptr)
        return {};

    const auto* run = findForInLoopRun(l);

    if (run == nullptr)
        location.throwError("Illegal iterator target");

    const int i = run->index;
    const auto& o = run->object;

    if (auto* a = o.getArray())
    {
        if (!juce::isPositiveAndBelow(i, a->size()))
            location.throwError("Loop iterator index invalid. Do not change the array in a for...in loop");

        return a->getReference(i);
    }

    if (auto* b = VariantBufferHelpers::getBuffer(o))
        return static_cast<double>(b->getSampleChecked(i));

    if (auto* fixedArray = dynamic_cast<fixobj::Array*>(o.getObject()))
        return fixedArray->getAssignedValue(i);

    if (auto* d = o.getDynamicObject())
    {
        const auto& props = d->getProperties();
        return juce::isPositiveAndBelow(i, props.size()) ? juce::var(props.getName(i).toString()) : juce::var(juce::String());
    }

    location.throwError("Illegal iterator target");
}

void RootObject::LoopStatement::IteratorName::assign(const Scope& s, const juce::var& newValue) const
{
    // Writes go to the innermost loop running in the scope; its innermost run on this thread is
    // the scope's own, as runs in calls made from the body have ended.
    const auto* run = findForInLoopRun(s.currentLoopStatement);

    if (run == nullptr)
        location.throwError("data does not exist");

    const int i = run->index;
    const auto& o = run->object;

    if (auto* a = o.getArray())
    {
        if (juce::isPositiveAndBelow(i, a->size()))
            a->set(i, newValue);
    }
    else if (auto* b = VariantBufferHelpers::getBuffer(o))
    {
        b->setSampleChecked(i, static_cast<float>(static_cast<double>(newValue)));
    }
    else if (auto* fixedArray = dynamic_cast<fixobj::Array*>(o.getObject()))
    {
        fixedArray->assign(i, newValue);
    }
    else if (auto* d = o.getDynamicObject())
    {
        auto& props = d->getProperties();

        if (juce::isPositiveAndBelow(i, props.size()))
            props.set(props.getName(i), newValue);
    }
}

RootObject::Statement::PerformResult RootObject::ReturnStatement::perform(const Scope& s, juce::var* returnedValue) const
{
    if (returnedValue != nullptr)
    {
        // The slot is mostly a call's fresh result: taken over without a swap.
        auto value = returnValue->getResult(s);
        NumberAccess::moveInto(*returnedValue, value);
    }

    return returning;
}

//==============================================================================
RootObject::Statement::PerformResult RootObject::VarStatement::perform(const Scope& s, juce::var*) const
{
    s.scopeObject->setProperty(name, initialiser->getResult(s));
    return ok;
}

juce::var RootObject::VarStatement::getResult(const Scope& s) const
{
    perform(s, nullptr);
    return juce::var::undefined();
}

RootObject::Statement::PerformResult RootObject::GlobalVarStatement::perform(const Scope& s, juce::var*) const
{
    const auto value = initialiser->getResult(s);

    if (auto* g = s.root->getRootData().globals.get())
        g->setProperty(name, value);

    return ok;
}

namespace
{
/** The namespace and slot of the constant this thread set last: the declaration pass lists the
    constants in the order of their statements, so the next one usually stands right behind it. */
struct LastConstant
{
    const void* ns = nullptr;
    std::atomic<int> nextSlot { -1 };
};

thread_local LastConstant lastConstant;
} // namespace

RootObject::Statement::PerformResult RootObject::ConstVarStatement::perform(const Scope& s, juce::var*) const
{
    auto value = initialiser->getResult(s);
    auto& last = lastConstant;

    if (last.ns != ns)
    {
        last.ns = ns;
        last.nextSlot.store(-1, std::memory_order_relaxed);
    }

    // Found through the slot behind the last one; a miss searches and moves it there.
    setNamedSlot(ns->constants, name, std::move(value), last.nextSlot);

    if (auto next = last.nextSlot.load(std::memory_order_relaxed); next >= 0)
        last.nextSlot.store(next + 1, std::memory_order_relaxed);

    return ok;
}

RootObject::Statement::PerformResult RootObject::RegisterVarStatement::perform(const Scope& s, juce::var*) const
{
    registers->addRegister(name, initialiser->getResult(s));
    return ok;
}

RootObject::Statement::PerformResult RootObject::LocalVarStatement::perform(const Scope& s, juce::var*) const
{
    auto value = initialiser->getResult(s);
    setNamedSlot(inlineFunction->getLocals(), name, std::move(value), slotHint);
    return ok;
}

juce::var RootObject::LocalVarStatement::getResult(const Scope& s) const
{
    perform(s, nullptr);
    return juce::var::undefined();
}

RootObject::Statement::PerformResult RootObject::CallbackLocalStatement::perform(const Scope& s, juce::var*) const
{
    callback->locals.set(name, initialiser->getResult(s));
    return ok;
}
} // namespace mivo
