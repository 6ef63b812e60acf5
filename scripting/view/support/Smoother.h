#pragma once

// The smoother is an engine class (modules and nodes use it); the view's code keeps this path.
#include "toolkit/dsp/Smoother.h"
