#pragma once

#include <cstddef>

namespace mivo
{
/** Zero-filled memory for large tables that are mostly or long unused: the pages come fresh from
    the system, so none of them is touched (or counts as resident) until it is first written.

    A zero-filled heap block costs its whole size at once: calloc clears whatever part of the
    heap it reuses, and writing the zeros brings every page in. Whoever hands such a table to the
    audio thread touches the pages it will write while preparing (touch()), so the audio thread
    never takes a first-touch fault (which can wait for another thread's mapping calls).
*/
class FreshZeroPages
{
public:
    /** At least numBytes of zeros, aligned to a page; throws std::bad_alloc when the system has none. */
    static void* allocate(size_t numBytes);

    /** Gives back a block from allocate() with the same size (nothing for nullptr). */
    static void release(void* block, size_t numBytes) noexcept;

    /** Writes every page of the range (keeping its bytes) so that it is resident from now on. Not
        while another thread may write the range. */
    static void touch(void* block, size_t numBytes) noexcept;

    /** Makes every page of a block from allocate() resident and writable without changing a
        byte, so it is safe while other threads read and write the block. */
    static void populate(void* block, size_t numBytes) noexcept;
};
} // namespace mivo
