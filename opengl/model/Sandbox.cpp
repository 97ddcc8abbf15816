#include "opengl/model/Sandbox.h"

#include <linux/landlock.h>
#include <seccomp.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nuv::talmo::opengl::model {

namespace {

// The file system rights of each Landlock ABI that the kernel headers of older distributions
// do not name yet.
constexpr __u64 landlockRefer = 1ULL << 13;     // ABI 2
constexpr __u64 landlockTruncate = 1ULL << 14;  // ABI 3
constexpr __u64 landlockIoctlDev = 1ULL << 15;  // ABI 5

__u64 fileSystemRightsOf(long abi) {
    __u64 rights = (1ULL << 13) - 1;  // ABI 1: execute, write, read, read-dir, remove, make-*
    if (abi >= 2) rights |= landlockRefer;
    if (abi >= 3) rights |= landlockTruncate;
    if (abi >= 5) rights |= landlockIoctlDev;
    return rights;
}

std::string withErrno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

class Fd {
public:
    explicit Fd(int fd) : fd(fd) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

// Frees the libseccomp context however the filter build ends.
class Filter {
public:
    Filter() : context(seccomp_init(SCMP_ACT_ERRNO(EPERM))) {}
    ~Filter() {
        if (context) seccomp_release(context);
    }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    bool valid() const { return context != nullptr; }
    // Each add keeps the first failure, so a filter is built in one run of calls and checked once.
    void allow(int call) { add(SCMP_ACT_ALLOW, call, 0, nullptr); }
    void allowIf(int call, scmp_arg_cmp condition) { add(SCMP_ACT_ALLOW, call, 1, &condition); }
    void kill(int call) { add(SCMP_ACT_KILL_PROCESS, call, 0, nullptr); }
    int load() { return failure ? failure : seccomp_load(context); }

private:
    void add(uint32_t action, int call, unsigned count, const scmp_arg_cmp* conditions) {
        if (failure) return;
        const int result = count ? seccomp_rule_add_array(context, action, call, count, conditions)
                                 : seccomp_rule_add(context, action, call, 0);
        if (result < 0) failure = result;
    }

    scmp_filter_ctx context;
    int failure = 0;
};

// Memory, time, signals to itself and the other calls of a process that only computes.
void allowComputing(Filter& filter) {
    for (const int call : {SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise),
                           SCMP_SYS(futex), SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask),
                           SCMP_SYS(rt_sigaction), SCMP_SYS(sigaltstack), SCMP_SYS(getpid), SCMP_SYS(gettid),
                           SCMP_SYS(getppid), SCMP_SYS(getrandom), SCMP_SYS(clock_gettime),
                           SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(time),
                           SCMP_SYS(nanosleep), SCMP_SYS(clock_nanosleep), SCMP_SYS(sched_yield),
                           SCMP_SYS(sched_getaffinity), SCMP_SYS(sysinfo), SCMP_SYS(uname),
                           SCMP_SYS(getrusage), SCMP_SYS(getrlimit), SCMP_SYS(poll), SCMP_SYS(ppoll),
                           SCMP_SYS(select), SCMP_SYS(pselect6), SCMP_SYS(memfd_create),
                           SCMP_SYS(ftruncate), SCMP_SYS(exit), SCMP_SYS(exit_group)})
        filter.allow(call);
    // No executable memory: a taken-over process cannot map code of its own making.
    filter.allowIf(SCMP_SYS(mmap), SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    filter.allowIf(SCMP_SYS(mprotect), SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    // Limits may be read; only the process's own data limit, which the helper sets per file,
    // may be changed (never above the hard limit, which needs privilege).
    filter.allowIf(SCMP_SYS(prlimit64), SCMP_A2(SCMP_CMP_EQ, 0));
    filter.allowIf(SCMP_SYS(prlimit64), SCMP_A1(SCMP_CMP_EQ, RLIMIT_DATA));
    filter.allowIf(SCMP_SYS(setrlimit), SCMP_A0(SCMP_CMP_EQ, RLIMIT_DATA));
    // abort() signals the process itself; no other process can be signalled.
    const auto self = static_cast<scmp_datum_t>(getpid());
    filter.allowIf(SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, self));
    filter.allowIf(SCMP_SYS(kill), SCMP_A0(SCMP_CMP_EQ, self));
}

// Opening for reading, and everything that reads or describes a file.
void allowReading(Filter& filter) {
    for (const int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(preadv),
                           SCMP_SYS(lseek), SCMP_SYS(close), SCMP_SYS(fstat), SCMP_SYS(newfstatat),
                           SCMP_SYS(statx), SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(getdents64),
                           SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(access), SCMP_SYS(faccessat),
                           SCMP_SYS(faccessat2), SCMP_SYS(getcwd)})
        filter.allow(call);
    constexpr scmp_datum_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    filter.allowIf(SCMP_SYS(openat), SCMP_A2(SCMP_CMP_MASKED_EQ, writing, 0));
    filter.allowIf(SCMP_SYS(open), SCMP_A1(SCMP_CMP_MASKED_EQ, writing, 0));
    // Descriptor flags only: duplicating could put a forbidden file behind a writable number.
    for (const scmp_datum_t command : {F_GETFD, F_SETFD, F_GETFL, F_SETFL})
        filter.allowIf(SCMP_SYS(fcntl), SCMP_A1(SCMP_CMP_EQ, command));
}

// One above the highest descriptor open now. Gaps below it are filled with /dev/null opened
// for reading, so every descriptor made after confinement (a pipe, or a file opened for
// reading) is numbered at or above it.
int firstNewDescriptor() {
    int highest = 2;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
    for (int fd = 0; fd < highest; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    return highest + 1;
}

// The given descriptors, and pipes the process makes for itself: the sanitizers test whether
// memory can be read by writing it into a pipe of their own.
void allowWritingTo(Filter& filter, std::initializer_list<int> fds) {
    constexpr int writes[] = {SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(sendmsg)};
    for (const int fd : fds) {
        for (const int call : writes) filter.allowIf(call, SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd)));
    }
    const auto firstNew = static_cast<scmp_datum_t>(firstNewDescriptor());
    for (const int call : writes) filter.allowIf(call, SCMP_A0(SCMP_CMP_GE, firstNew));
    filter.allow(SCMP_SYS(pipe));
    filter.allow(SCMP_SYS(pipe2));
}

// What only an attacker wants: such a call ends the process instead of failing.
void killOnEscape(Filter& filter) {
    for (const int call : {SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(fork), SCMP_SYS(vfork),
                           SCMP_SYS(clone), SCMP_SYS(clone3), SCMP_SYS(socket), SCMP_SYS(socketpair),
                           SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen), SCMP_SYS(accept),
                           SCMP_SYS(accept4), SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv),
                           SCMP_SYS(process_vm_writev), SCMP_SYS(io_uring_setup)})
        filter.kill(call);
}

std::string restrictSystemCalls(std::initializer_list<int> writableFds) {
    Filter filter;
    if (!filter.valid()) return "cannot set up the system call filter";
    allowComputing(filter);
    allowReading(filter);
    allowWritingTo(filter, writableFds);
    killOnEscape(filter);
    if (const int result = filter.load(); result < 0)
        return std::string("cannot load the system call filter: ") + std::strerror(-result);
    return "";
}

}  // namespace

std::string restrictFileSystemToReading() {
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 0)
        return errno == EOPNOTSUPP ? "Landlock is turned off in this kernel" : withErrno("no Landlock in this kernel");
    landlock_ruleset_attr ruleset{};
    ruleset.handled_access_fs = fileSystemRightsOf(abi);
    const Fd rulesetFd(static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0)));
    if (rulesetFd.get() < 0) return withErrno("cannot create a Landlock ruleset");
    const Fd root(open("/", O_PATH | O_CLOEXEC));
    if (root.get() < 0) return withErrno("cannot open /");
    landlock_path_beneath_attr readable{};
    readable.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    readable.parent_fd = root.get();
    if (syscall(SYS_landlock_add_rule, rulesetFd.get(), LANDLOCK_RULE_PATH_BENEATH, &readable, 0) != 0)
        return withErrno("cannot add a Landlock rule");
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return withErrno("cannot set no_new_privs");
    if (syscall(SYS_landlock_restrict_self, rulesetFd.get(), 0) != 0) return withErrno("cannot enforce Landlock");
    return "";
}

std::string confineToReading(std::initializer_list<int> writableFds) {
    // Landlock is a second layer: a kernel without it still gets the system call filter.
    restrictFileSystemToReading();
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return withErrno("cannot set no_new_privs");
    return restrictSystemCalls(writableFds);
}

}  // namespace nuv::talmo::opengl::model
