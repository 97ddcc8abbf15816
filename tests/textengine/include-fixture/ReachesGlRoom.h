#pragma once

// Reaches the GL state scopes by their room's path.
#include "opengl/gl/PolygonModeScope.h"
