#pragma once

#include <cstdint>

namespace scriptnode
{
/** Where a container puts its scratch areas inside buffers with a page of slack, chosen per block.

    A load whose address matches an earlier store's in the bits below 4 KB waits for that store
    on current cores, as if it read the stored value. Buffers that come out of the allocator one
    after the other sit a few bytes apart in those bits, and then every copy between them and every
    sum into the block stalls (several times slower, at the same instruction count). The areas are
    therefore placed a quarter page and three quarters of a page below the block's first channel
    in those bits, half a page from each other, wherever the allocator put the buffers and
    wherever the host's block lies. */
namespace ScratchPlacement
{
constexpr int pageFloats = 1024; // 4 KB
constexpr int lineFloats = 16;   // 64 bytes

/** The floats a buffer needs beyond its area for the area to be placed anywhere in the page. */
constexpr int slackFloats = pageFloats;

/** The distances below the block of the first and the second area. */
constexpr int firstArea = pageFloats / 4, secondArea = 3 * pageFloats / 4;

inline int pageOffset (const float* p) noexcept
{
    return (int) ((reinterpret_cast<std::uintptr_t> (p) / sizeof (float)) % (std::uintptr_t) pageFloats);
}

/** The start of an area within the first page of the buffer (of area + slackFloats floats) that lies
    `below` floats (up to a cache line more) under the reference in the page bits. */
inline float* placeBelow (float* buffer, const float* reference, int below) noexcept
{
    const int first = ((pageOffset (reference) - below - pageOffset (buffer)) % pageFloats + pageFloats) % pageFloats;
    return buffer + first / lineFloats * lineFloats;
}
} // namespace ScratchPlacement
} // namespace scriptnode
