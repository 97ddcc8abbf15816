#include "opengl/model/ImportService.h"

#include "opengl/model/HelperProcess.h"
#include "opengl/model/ImportProtocol.h"
#include "opengl/model/ModelFormats.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace nuv::talmo::opengl::model {

namespace {

using Clock = std::chrono::steady_clock;

// How often the helper's memory is looked at while waiting for it.
constexpr std::chrono::milliseconds sampleEvery{10};

std::mutex& serviceMutex() {
    static std::mutex mutex;
    return mutex;
}

// Never destroyed: the kernel ends the helper with the program, and an exit function must
// not wait for an import another thread started.
HelperProcess& helper() {
    static HelperProcess* process = new HelperProcess;
    return *process;
}

enum class Outcome { done, closed, timeOut, memoryPassed };

// The limits of one import, looked at while its bytes are awaited.
class Watch {
public:
    Watch(const LoadLimits& limits) : limits(limits), deadline(Clock::now() + limits.time) {}

    void startMeasuring() {
        baseline = helper().anonymousBytes();
        lastSample = Clock::now();
    }

    // Reads `size` bytes into `into`, unless the helper closes its end or passes a limit first.
    Outcome receive(void* into, std::size_t size) {
        char* bytes = static_cast<char*>(into);
        while (size > 0) {
            const auto now = Clock::now();
            if (now >= deadline) return Outcome::timeOut;
            if (now - lastSample >= sampleEvery) {
                lastSample = now;
                const std::size_t used = helper().anonymousBytes();
                if (used > baseline && used - baseline > limits.memoryBytes) return Outcome::memoryPassed;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            pollfd wait{helper().channel(), POLLIN, 0};
            if (poll(&wait, 1, static_cast<int>(std::min(left, sampleEvery).count())) <= 0) continue;
            const ssize_t got = read(helper().channel(), bytes, size);
            if (got > 0) {
                bytes += got;
                size -= static_cast<std::size_t>(got);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                return Outcome::closed;
            }
        }
        return Outcome::done;
    }

    const LoadLimits limits;

private:
    const Clock::time_point deadline;
    Clock::time_point lastSample;
    std::size_t baseline = 0;
};

// MSG_NOSIGNAL: a helper that is gone must not raise SIGPIPE in the application.
bool sendRequest(const std::string& path, const LoadLimits& limits, bool allFormats) {
    const std::uint64_t memory = limits.memoryBytes;
    const std::uint32_t length = static_cast<std::uint32_t>(1 + sizeof memory + path.size());
    std::string request(reinterpret_cast<const char*>(&length), sizeof length);
    request += static_cast<char>(allFormats ? 1 : 0);
    request.append(reinterpret_cast<const char*>(&memory), sizeof memory);
    request += path;
    const char* data = request.data();
    std::size_t size = request.size();
    while (size > 0) {
        const ssize_t sent = send(helper().channel(), data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

std::string describe(std::chrono::milliseconds time) {
    const long long milliseconds = time.count();
    return milliseconds % 1000 == 0 ? std::to_string(milliseconds / 1000) + " s"
                                    : std::to_string(milliseconds) + " ms";
}

std::string mebibytes(std::size_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

// Kills the helper and says which limit it passed.
std::string limitPassed(Outcome outcome, const LoadLimits& limits) {
    helper().stop();
    const std::string passed = outcome == Outcome::timeOut
                                   ? "reading the file took longer than " + describe(limits.time)
                                   : "reading the file needed more than " + mebibytes(limits.memoryBytes);
    return passed + " (Model::setLoadLimits raises the limits)";
}

// Hands the request to a running helper, starting one when there is none. A helper that
// is gone before it accepts the request has not opened the file (it was killed while idle,
// or crashed after its last answer): another one gets the request, once.
Outcome deliver(const std::string& path, Watch& watch, bool allFormats, std::string& reason) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!helper().running() && !helper().start(reason)) return Outcome::closed;
        watch.startMeasuring();
        char answer = 0;
        const Outcome outcome =
            sendRequest(path, watch.limits, allFormats) ? watch.receive(&answer, 1) : Outcome::closed;
        if (outcome == Outcome::done && answer == protocol::accepted) return Outcome::done;
        if (outcome != Outcome::closed && outcome != Outcome::done) return outcome;
        reason = helper().ended();
    }
    return Outcome::closed;
}

// The dropped-triangle counts at the start of a scene payload.
bool readDropped(const char*& data, const char* end, std::vector<ImportService::Dropped>& dropped) {
    std::uint32_t entries = 0;
    if (end - data < static_cast<std::ptrdiff_t>(sizeof entries)) return false;
    std::memcpy(&entries, data, sizeof entries);
    data += sizeof entries;
    for (std::uint32_t i = 0; i < entries; ++i) {
        std::uint32_t length = 0;
        ImportService::Dropped entry;
        if (end - data < static_cast<std::ptrdiff_t>(sizeof length)) return false;
        std::memcpy(&length, data, sizeof length);
        data += sizeof length;
        if (static_cast<std::size_t>(end - data) < std::size_t{length} + sizeof entry.triangles) return false;
        entry.mesh.assign(data, length);
        data += length;
        std::memcpy(&entry.triangles, data, sizeof entry.triangles);
        data += sizeof entry.triangles;
        dropped.push_back(std::move(entry));
    }
    return true;
}

void takeScene(const char* data, std::size_t size, ImportService::Result& result) {
    const char* end = data + size;
    if (!readDropped(data, end, result.dropped)) {
        result.reason = "the import helper's result is malformed";
        return;
    }
    std::string malformed;
    result.scene = ScenePack::read(data, static_cast<std::size_t>(end - data), malformed);
    if (result.scene.get() == nullptr) result.reason = "the import helper's scene is malformed: " + malformed;
}

}  // namespace

ImportService::Result ImportService::import(const std::filesystem::path& path, const LoadLimits& limits,
                                            bool allFormats) {
    Result result;
    result.reason = allFormats ? std::string() : ModelFormats::refusal(path);
    if (!result.reason.empty()) return result;

    const std::lock_guard<std::mutex> lock(serviceMutex());
    Watch watch(limits);
    Outcome outcome = deliver(path.string(), watch, allFormats, result.reason);
    if (outcome == Outcome::closed) return result;
    char header[protocol::frameHeaderSize];
    std::uint64_t length = 0;
    if (outcome == Outcome::done) outcome = watch.receive(header, sizeof header);
    if (outcome == Outcome::done) {
        std::memcpy(&length, header + 1, sizeof length);
        // The result is held here whole: it must fit within the memory limit too.
        if (length > limits.memoryBytes) outcome = Outcome::memoryPassed;
    }
    std::unique_ptr<char[]> payload;
    if (outcome == Outcome::done) {
        payload.reset(new char[length]);
        outcome = watch.receive(payload.get(), length);
    }
    if (outcome == Outcome::timeOut || outcome == Outcome::memoryPassed) {
        result.reason = limitPassed(outcome, limits);
        return result;
    }
    if (outcome == Outcome::closed) {
        result.reason = helper().ended();
        return result;
    }
    switch (header[0]) {
    case protocol::sceneFollows:
        takeScene(payload.get(), length, result);
        // A helper that sends what does not fit is not trusted with another file.
        if (!result.reason.empty()) helper().stop();
        break;
    case protocol::reasonFollows:
        result.reason.assign(payload.get(), length);
        break;
    case protocol::memoryPassed:
        helper().ended();
        result.reason = limitPassed(Outcome::memoryPassed, limits);
        break;
    default:
        helper().stop();
        result.reason = "the import helper's result is malformed";
    }
    return result;
}

}  // namespace nuv::talmo::opengl::model
