#pragma once

namespace mivo::ScriptingDsp
{
/** The built-in modules' channel rule: channel 0, and channel 1 as well when there are exactly two;
    any other count is treated as one channel. f(channelIndex, samples) runs per channel. */
template <typename F>
void forOneOrTwoChannels(float** data, int numChannels, int numSamples, F&& f)
{
    if (numChannels < 1 || numSamples < 1)
        return;

    f(0, data[0]);

    if (numChannels == 2)
        f(1, data[1]);
}
} // namespace mivo::ScriptingDsp
