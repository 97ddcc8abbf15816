#pragma once

#include <GL/glew.h>

#include <type_traits>

namespace quillbeck::test {

// Counts the calls made through one of GLEW's entry-point pointers (for example
// __glewGetUniformLocation) for the life of the object; every call still reaches the driver.
// Only entry points that GLEW loads can be counted: the OpenGL 1.1 functions are called
// directly.
template <auto& entry, typename Function = std::remove_reference_t<decltype(entry)>>
class GlCallCount;

template <auto& entry, typename Result, typename... Args>
class GlCallCount<entry, Result(GLAPIENTRY*)(Args...)> {
public:
    GlCallCount() {
        calls = 0;
        original = entry;
        entry = &counting;
    }
    ~GlCallCount() { entry = original; }

    GlCallCount(const GlCallCount&) = delete;
    GlCallCount& operator=(const GlCallCount&) = delete;

    int count() const { return calls; }

private:
    static Result GLAPIENTRY counting(Args... args) {
        ++calls;
        return original(args...);
    }

    static inline int calls = 0;
    static inline Result(GLAPIENTRY* original)(Args...) = nullptr;
};

}  // namespace quillbeck::test
