#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace nuv::talmo::opengl::model {

// The running import helper (talmo_opengl_import): started with posix_spawn, so that it
// runs none of this program's code (no inherited handlers, exit functions, stdio buffers or
// locks), with a Unix socket as its channel and no other descriptor of ours. It is started
// from a thread of the library's that lasts as long as the process, since the helper ends
// when the thread that started it does.
//
// Where it is looked for, first found first: the file TALMO_OPENGL_IMPORT_HELPER names (and
// then only there); libexec/talmo_opengl/ beside an installed shared library; the build
// tree it was built in; the directory it was configured to be installed in.
//
// Internal to Model; not part of the library's interface.
class HelperProcess {
public:
    HelperProcess() = default;
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Starts the helper; false with `reason` when it cannot be found or started.
    bool start(std::string& reason);
    bool running() const { return process > 0; }
    int channel() const { return socket; }
    pid_t id() const { return process; }
    // Kills the helper (when it still runs) and waits for it; the channel is closed.
    void stop();
    // Waits for a helper that closed its channel and says how it ended.
    std::string ended();
    // Memory the helper has allocated and touched (resident pages that belong to no file).
    std::size_t anonymousBytes() const;

    // Where the helper is looked for, in order.
    static std::vector<std::string> places();

private:
    void close();

    pid_t process = -1;
    int socket = -1;
    std::string path;
};

}  // namespace nuv::talmo::opengl::model
