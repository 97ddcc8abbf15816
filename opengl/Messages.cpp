#include "opengl/Messages.h"

#include <cstdio>
#include <utility>

namespace nuv::talmo::opengl {

namespace {

void writeToStandardError(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

MessageHandler& currentHandler() {
    static MessageHandler handler;
    return handler;
}

// Set while a handler runs, so that a line it produces goes to standard error instead of
// recursing into it.
bool& insideHandler() {
    static bool inside = false;
    return inside;
}

}  // namespace

void setMessageHandler(MessageHandler handler) {
    currentHandler() = std::move(handler);
}

void reportMessage(std::string_view line) {
    if (!currentHandler() || insideHandler()) {
        writeToStandardError(line);
        return;
    }
    // A handler that replaces itself must not destroy the function it is running in.
    const MessageHandler handler = currentHandler();
    insideHandler() = true;
    try {
        handler(line);
    } catch (...) {
        insideHandler() = false;
        throw;
    }
    insideHandler() = false;
}

MessageLine::~MessageLine() {
    if (!reported) reportMessage(stream.str());
}

std::string MessageLine::report() {
    std::string line = stream.str();
    reported = true;
    reportMessage(line);
    return line;
}

}  // namespace nuv::talmo::opengl
