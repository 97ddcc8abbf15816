// Linked into the test programs that run with no display: their fixtures make headless
// windows (see WindowOptions).

#include "tests/support/GlTest.h"

namespace {

const bool headlessWindows = [] {
    quillbeck::test::makeHeadlessTheDefault();
    return true;
}();

}  // namespace
