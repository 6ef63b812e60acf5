#pragma once

namespace mivo
{
/** The sample and loop positions of a zone, as read on the thread that writes it: the loading
    thread applies them without reading the zone while another thread may write it. */
struct ZonePositions
{
    int start = 0, end = 0, startModulation = 0, loopStart = 0, loopEnd = 0, loopCrossfade = 0;
    bool loopEnabled = false;
};
} // namespace mivo
