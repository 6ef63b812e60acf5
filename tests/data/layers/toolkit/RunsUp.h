// A fixture of the layer check: a utility header that reaches the interface two ways.
#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/Widget.h"
#include "toolkit/Below.h"
