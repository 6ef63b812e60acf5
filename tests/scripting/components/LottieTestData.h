#pragma once

#include <juce_core/juce_core.h>

namespace mivo::test
{
/** A Lottie document of 100 x 100 pixels at 30 frames per second, frames 0 to 59: a red square
    that fills the whole area and moves right by 50 pixels over the animation. */
inline juce::String redSquareLottie()
{
    return R"({"v":"5.5.2","fr":30,"ip":0,"op":60,"w":100,"h":100,"nm":"square","ddd":0,"assets":[],)"
           R"("layers":[{"ddd":0,"ind":1,"ty":4,"nm":"box","sr":1,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},)"
           R"("p":{"a":1,"k":[{"t":0,"s":[50,50,0],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":59,"s":[100,50,0]}]},)"
           R"("a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,)"
           R"("shapes":[{"ty":"gr","it":[{"ty":"rc","d":1,"s":{"a":0,"k":[100,100]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0},"nm":"r"},)"
           R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1,"nm":"f"},)"
           R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100},"sk":{"a":0,"k":0},"sa":{"a":0,"k":0}}]}],)"
           R"("ip":0,"op":60,"st":0,"bm":0}]})";
}
} // namespace mivo::test
