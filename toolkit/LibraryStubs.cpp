#include "toolkit/LibraryStubs.h"

#include "toolkit/LazyLibrary.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace mivo
{
namespace
{
enum State
{
    untried = 0,
    bound = 1,
    missing = 2
};

std::mutex& bindLock()
{
    static std::mutex lock;
    return lock;
}

/** Why each table that failed could not be bound (guarded by bindLock). */
std::map<const LibraryStubTable*, juce::String>& failures()
{
    static std::map<const LibraryStubTable*, juce::String> reasons;
    return reasons;
}

juce::String failureOf(const LibraryStubTable& table)
{
    return juce::String(table.purpose) + " is not available: " + failures()[&table];
}

/** Called with the lock held. */
void bind(LibraryStubTable& table)
{
    if (__atomic_load_n(&table.state, __ATOMIC_ACQUIRE) != untried)
        return;

    std::vector<const char*> names;

    for (const char* entry = table.names; names.size() < table.count; entry += std::strlen(entry) + 1)
        names.push_back(entry);

    std::vector<void*> addresses;
    const auto reason = LazyLibrary::open(table.fileName, names, addresses);

    if (reason.isEmpty())
    {
        for (unsigned i = 0; i < table.count; ++i)
            __atomic_store_n(&table.slots[i], addresses[i], __ATOMIC_RELEASE);

        __atomic_store_n(&table.state, (int) bound, __ATOMIC_RELEASE);
        return;
    }

    failures()[&table] = reason;
    __atomic_store_n(&table.state, (int) missing, __ATOMIC_RELEASE);
    juce::Logger::writeToLog(failureOf(table));
}
} // namespace

juce::String LibraryStubs::load(LibraryStubTable& table)
{
    if (isLoaded(table))
        return {};

    const std::lock_guard<std::mutex> sl(bindLock());
    bind(table);
    return table.state == bound ? juce::String() : failureOf(table);
}

bool LibraryStubs::isLoaded(const LibraryStubTable& table)
{
    return __atomic_load_n(&table.state, __ATOMIC_ACQUIRE) == bound;
}
} // namespace mivo

extern "C"
{
MIVO_STUB_HIDDEN void mivo_library_stubs_missing();

/** The address the stub with this index jumps to: its function once bound, else one that returns zero. */
MIVO_STUB_HIDDEN void* mivo_library_stubs_resolve(mivo::LibraryStubTable* table, unsigned index)
{
    if (mivo::LibraryStubs::load(*table).isNotEmpty())
        return reinterpret_cast<void*>(&mivo_library_stubs_missing);

    return __atomic_load_n(&table->slots[index], __ATOMIC_ACQUIRE);
}
}

// The stubs' first call: keep every register a call may pass arguments in (the integer ones, rax
// for variadic functions, xmm0-7), ask for the address and jump there, as if the caller had called it.
// At entry rsp is 8 past a 16-byte boundary; seven pushes and 128 bytes bring it onto one.
asm(R"(
    .text
    .p2align 4
    .globl mivo_library_stubs_bind
    .hidden mivo_library_stubs_bind
    .type mivo_library_stubs_bind, @function
mivo_library_stubs_bind:
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    subq $128, %rsp
    movaps %xmm0, 0(%rsp)
    movaps %xmm1, 16(%rsp)
    movaps %xmm2, 32(%rsp)
    movaps %xmm3, 48(%rsp)
    movaps %xmm4, 64(%rsp)
    movaps %xmm5, 80(%rsp)
    movaps %xmm6, 96(%rsp)
    movaps %xmm7, 112(%rsp)
    movq %r10, %rdi
    movl %r11d, %esi
    call mivo_library_stubs_resolve
    movq %rax, %r11
    movaps 0(%rsp), %xmm0
    movaps 16(%rsp), %xmm1
    movaps 32(%rsp), %xmm2
    movaps 48(%rsp), %xmm3
    movaps 64(%rsp), %xmm4
    movaps 80(%rsp), %xmm5
    movaps 96(%rsp), %xmm6
    movaps 112(%rsp), %xmm7
    addq $128, %rsp
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    jmp *%r11
    .size mivo_library_stubs_bind, .-mivo_library_stubs_bind

    .p2align 4
    .globl mivo_library_stubs_missing
    .hidden mivo_library_stubs_missing
    .type mivo_library_stubs_missing, @function
mivo_library_stubs_missing:
    xorl %eax, %eax
    xorl %edx, %edx
    pxor %xmm0, %xmm0
    pxor %xmm1, %xmm1
    ret
    .size mivo_library_stubs_missing, .-mivo_library_stubs_missing
    .previous
)");
