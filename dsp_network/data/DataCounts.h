/*
 * Finds out at compile time how many tables, slider packs, audio files, filters and display
 * buffers a node class declares, with 0 for a constant it leaves out. The counts are reached by
 * type number, 0 to 4, the same numbers that pick the slot class in createSlot.
 */
#pragma once

#include <type_traits>

namespace scriptnode::data
{
namespace detail
{
// Naming T::member inside void_t removes the specialisation when T has no such constant, so the
// primary template answers 0. A class with NumTables = 2 and nothing else gives 2 for tables and 0
// for the rest.
#define MIVO_DATA_COUNT(name, member)                                                     \
    template <typename T, typename = void>                                                 \
    struct name                                                                            \
    {                                                                                      \
        static constexpr int value = 0;                                                    \
    };                                                                                     \
    template <typename T>                                                                  \
    struct name<T, std::void_t<decltype (T::member)>>                                      \
    {                                                                                      \
        static constexpr int value = (int) T::member;                                      \
    };

MIVO_DATA_COUNT (num_tables, NumTables)
MIVO_DATA_COUNT (num_sliderpacks, NumSliderPacks)
MIVO_DATA_COUNT (num_audiofiles, NumAudioFiles)
MIVO_DATA_COUNT (num_filters, NumFilters)
MIVO_DATA_COUNT (num_displaybuffers, NumDisplayBuffers)
#undef MIVO_DATA_COUNT
} // namespace detail

// Type numbers outside 0 to 4 give 0 rather than an error.
template <typename T>
constexpr int getNumDataObjectsOf (int type)
{
    switch (type)
    {
        case 0: return detail::num_tables<T>::value;
        case 1: return detail::num_sliderpacks<T>::value;
        case 2: return detail::num_audiofiles<T>::value;
        case 3: return detail::num_filters<T>::value;
        case 4: return detail::num_displaybuffers<T>::value;
        default: return 0;
    }
}

/** Writes the declared counts into anything with setNumDataObjects (type, count). */
template <typename T, typename Target>
void setDataCountsOf (Target& target)
{
    // Types with a count of 0 are written too, so the target gets a value for all five.
    for (int t = 0; t < 5; ++t)
        target.setNumDataObjects (t, getNumDataObjectsOf<T> (t));
}
} // namespace scriptnode::data
