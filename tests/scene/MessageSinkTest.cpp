// A program's own message handler receives the library's diagnostic lines from every part
// (fonts, shaders, models), and none of them reaches standard error meanwhile; an empty
// handler puts standard error back.

#include "opengl/Messages.h"
#include "opengl/Shader.h"
#include "opengl/object/Model.h"
#include "opengl/object/Text.h"
#include "tests/support/GlTest.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::setMessageHandler;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::object::Model;
using nuv::talmo::opengl::object::Text;
using quillbeck::test::GlTest;
using quillbeck::test::StderrCapture;

class UncompilableShader : public Shader {
public:
    const char* fragmentShaderSource() override { return "#version 430 core\nvoid main() { undeclared = 1; }\n"; }
};

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

class MessageSinkTest : public GlTest {
protected:
    void TearDown() override {
        setMessageHandler({});
        GlTest::TearDown();
    }
};

TEST_F(MessageSinkTest, HandlerReceivesEveryLineAndStandardErrorNone) {
    std::vector<std::string> lines;
    setMessageHandler([&lines](std::string_view line) { lines.emplace_back(line); });
    StderrCapture standardError;

    Text text;
    text.loadFont("/nonexistent/font.ttf");
    UncompilableShader shader;
    EXPECT_THROW(shader.build(), std::runtime_error);
    clearGlErrors();  // the driver reports the compile error through debug output too
    Model model;
    EXPECT_THROW(model.load("/nonexistent/model.obj"), std::runtime_error);

    EXPECT_EQ(standardError.text(), "");
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Cannot open font \"/nonexistent/font.ttf\": no such file");
    EXPECT_TRUE(startsWith(lines[1], "Shader compile error: ")) << lines[1];
    EXPECT_TRUE(startsWith(lines[2], "Cannot load model \"/nonexistent/model.obj\"")) << lines[2];
    for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << "one line: " << line;
}

TEST_F(MessageSinkTest, EmptyHandlerRestoresStandardError) {
    std::vector<std::string> lines;
    setMessageHandler([&lines](std::string_view line) { lines.emplace_back(line); });
    setMessageHandler({});
    StderrCapture standardError;
    Text text;
    text.loadFont("/nonexistent/font.ttf");
    EXPECT_EQ(standardError.text(), "Cannot open font \"/nonexistent/font.ttf\": no such file\n");
    EXPECT_TRUE(lines.empty());
}

}  // namespace
