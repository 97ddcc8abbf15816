#pragma once

#include <initializer_list>
#include <string>

namespace nuv::talmo::opengl::model {

// Confinement of the model import helper, whose importers parse files nobody vouches for. Once
// confined, the process can read files, write to the descriptors it was given, allocate memory
// and exit; an importer bug that takes the process over can do no more than that.
//
// Two layers, each enough on its own for the file system:
// - Landlock, where the kernel offers it (5.13 and later): the file system is read-only for the
//   process and its descendants, whatever the permissions say.
// - seccomp (libseccomp): an allow-list of system calls. Opening a file for writing fails
//   (EPERM); writing is allowed only to `writableFds` and to pipes the process makes itself
//   afterwards; exec, new processes or threads,
//   sockets, ptrace and access to other processes' memory kill the process (SIGSYS); any other
//   call outside the list fails with EPERM.
//
// Both are kept across exec and cannot be lifted. The call is made once, before the first file
// is read; it needs no privilege (it sets no_new_privs).
//
// Internal to the import helper; not part of the library's interface.

// "" when the process is confined; otherwise why not (the process is then unchanged, unless
// only the seccomp step failed after Landlock took hold).
std::string confineToReading(std::initializer_list<int> writableFds);

// The Landlock layer alone: "" when the file system is now read-only for the process, the reason
// when the kernel has no Landlock (or it is turned off) or the call failed.
std::string restrictFileSystemToReading();

}  // namespace nuv::talmo::opengl::model
