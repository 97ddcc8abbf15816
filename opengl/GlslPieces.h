#pragma once

// Pieces of the built-in shaders' GLSL, string literals to be joined by the compiler
// (adjacent literals concatenate), so that a shader's whole source stays one literal. Each
// built-in shader's source is fixed to the byte: tests/unit/ShaderSourceTest.cpp compares
// the joined sources with the full text. Not installed.

// The first line of every source.
#define QUILLBECK_GLSL_VERSION "#version 430 core\n"

// The vertex attributes every mesh has (Vertex: coord, color, normal, uv).
#define QUILLBECK_GLSL_VERTEX_ATTRIBUTES            \
    "layout (location = 0) in vec3 coord;\n"        \
    "layout (location = 1) in vec4 color;\n"        \
    "layout (location = 2) in vec3 normal;\n"       \
    "layout (location = 3) in vec2 uv;\n"

// The per-instance model matrix of instanced drawing (InstanceBuffer).
#define QUILLBECK_GLSL_INSTANCE_ATTRIBUTE "layout (location = 4) in mat4 instanceModel;\n"

// Shader::uniformModel, uniformView and uniformProjection.
#define QUILLBECK_GLSL_MATRICES         \
    "uniform mat4 matModel;\n"          \
    "uniform mat4 matView;\n"           \
    "uniform mat4 matProjection;\n"

// What every vertex shader passes on and every fragment shader takes.
#define QUILLBECK_GLSL_VERTEX_OUTPUTS   \
    "out vec3 fragNormal;\n"            \
    "out vec4 fragColor;\n"             \
    "out vec2 fragUv;\n"
#define QUILLBECK_GLSL_FRAGMENT_INPUTS  \
    "in vec3 fragNormal;\n"             \
    "in vec4 fragColor;\n"              \
    "in vec2 fragUv;\n"

// The head of a fragment shader that reads the texture on unit 0 (Texture1Shader and the
// shaders built on it), up to its main().
#define QUILLBECK_GLSL_TEXTURE1_FRAGMENT_HEAD   \
    QUILLBECK_GLSL_VERSION                      \
    QUILLBECK_GLSL_FRAGMENT_INPUTS              \
    "uniform sampler2D texture1;\n"             \
    "out vec4 outColor;\n"
