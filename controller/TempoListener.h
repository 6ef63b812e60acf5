#pragma once

// The tempo listener interface lives with the engine's other mixins.
#include "toolkit/mixins/EngineMixins.h"
