#pragma once

// Reaches the text's GL side by its own room's path.
#include "opengl/textgl/GlyphAtlas.h"
