// A fixture of the layer check: an include inside its own layer.
#pragma once
