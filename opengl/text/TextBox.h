#pragma once

namespace nuv::talmo::opengl::text {

// Where each line of a box sits between the box's edges, in screen terms: Left is the left
// edge for right-to-left lines too.
enum class TextAlign { Left, Center, Right };

// A box for text: with `maxWidth` > 0 lines break at line-break opportunities so that none
// is wider than `maxWidth` pixels (a piece that cannot be broken and is wider by itself
// stands alone on its line); each line is aligned within `maxWidth`, or within the widest
// line when `maxWidth` is 0. Spaces at the end of a line do not count.
struct TextBox {
    float maxWidth = 0;
    TextAlign align = TextAlign::Left;
};

}  // namespace nuv::talmo::opengl::text
