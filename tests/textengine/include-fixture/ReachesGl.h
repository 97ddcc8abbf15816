#pragma once

// Reaches GL only through a project header: the check must follow it.
#include "opengl/GlContext.h"
