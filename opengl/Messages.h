#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace nuv::talmo::opengl {

// Receives one diagnostic line of the library, without its line end.
using MessageHandler = std::function<void(std::string_view line)>;

// Routes every diagnostic line of the library to `handler`. The default handler writes the
// line and a newline to standard error and flushes. An empty function restores the default.
//
// Threading: the library runs on one thread, and so does the handler: it is called on the
// thread whose library call produced the line, never from two threads at once, and it must
// not be replaced while another thread is inside the library. A handler may call
// setMessageHandler; a line it produces itself goes to the default handler.
void setMessageHandler(MessageHandler handler);

// Hands one line to the current handler.
void reportMessage(std::string_view line);

// Builds one line with operator<< and reports it when it goes out of scope, unless str()
// took it first (for a message that is also an exception's text).
//
//     MessageLine() << "Cannot open font \"" << path << "\"";
class MessageLine {
public:
    MessageLine() = default;
    MessageLine(const MessageLine&) = delete;
    MessageLine& operator=(const MessageLine&) = delete;
    ~MessageLine();

    template <typename T>
    MessageLine& operator<<(const T& value) {
        stream << value;
        return *this;
    }

    // Reports the line now and returns it; nothing is reported again at the end of scope.
    std::string report();

private:
    std::ostringstream stream;
    bool reported = false;
};

}  // namespace nuv::talmo::opengl
