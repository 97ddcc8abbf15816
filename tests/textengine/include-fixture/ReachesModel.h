#pragma once

// Reaches model import, which holds no GL: only the rule on the internal rooms catches it.
#include "opengl/model/LoadLimits.h"
