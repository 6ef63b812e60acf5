#pragma once

#include <cstddef>

namespace mivo
{
/** Brings in the pages under a range of heap memory before a thread that must not take a page
    fault (the audio thread) first writes them.

    The kernel's populate advice brings in a run of pages in one call, much cheaper than one
    fault per page; a kernel without it (before 5.14) gets a write of each page instead.
*/
class ResidentPages
{
public:
    enum class Way
    {
        advised, // one populate call over the whole pages of the range
        written  // one write per page, inside the range
    };

    /** Makes every page holding a byte of the range resident and writable without changing a
        byte. Not while another thread may write the range itself (the pages' other bytes may be
        in use anywhere). allowAdvice false writes the pages, as on a kernel without the advice. */
    static Way bringIn(void* start, size_t numBytes, bool allowAdvice = true) noexcept;
};
} // namespace mivo
