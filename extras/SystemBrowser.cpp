#include "extras/SystemBrowser.h"

// Windows opens addresses through its shell (JMIDIPorts.cpp); there is nothing to reap there.
#ifndef _WIN32

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace Tessvar
{

bool openInSystemBrowser(const std::string& address, const char* commands)
{
    // The shell puts the browser in the background and ends at once: the browser is then no
    // child of this process, and the shell is reaped here rather than left defunct.
    const std::string script = std::string("{ ") + commands + "; } &";
    const char* argv[] = { "/bin/sh", "-c", script.c_str(), "sh", address.c_str(), nullptr };

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    // Its own session, as a program started from the desktop: a signal to this program's
    // terminal does not reach the browser.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t shell = -1;
    const int failed = posix_spawn(&shell, argv[0], nullptr, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        return false;

    int status = 0;
    while (::waitpid(shell, &status, 0) < 0 && errno == EINTR)
    {
    }
    return true;
}

} // namespace Tessvar

#endif
