#pragma once

namespace nuv::talmo::opengl::text {

// Where each line of a box sits between the box's edges, in screen terms: Left is the left
// edge for right-to-left lines too.
enum class TextAlign { Left, Center, Right };

// Where the block of lines sits between the top and the bottom of a box with a height.
enum class VerticalAlign { Top, Middle, Bottom };

// A box for text: with `maxWidth` > 0 lines break at line-break opportunities so that none
// is wider than `maxWidth` pixels (a piece that cannot be broken and is wider by itself
// stands alone on its line); each line is aligned within `maxWidth`, or within the widest
// line when `maxWidth` is 0. Spaces at the end of a line do not count.
//
// Lines in a box, wrapped or after a line feed, start the font's line spacing apart
// (Text::lineSpacing()), whatever glyphs they hold. With `height` > 0 the block of n lines,
// n line spacings tall, sits at the top, the middle or the bottom of the `height` pixels
// below the pen, moved by whole pixels; with `height` 0 it starts at the pen, as Top does.
struct TextBox {
    float maxWidth = 0;
    TextAlign align = TextAlign::Left;
    float height = 0;
    VerticalAlign verticalAlign = VerticalAlign::Top;
};

}  // namespace nuv::talmo::opengl::text
