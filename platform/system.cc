/*
 * Thin wrappers over the C library and POSIX: environment, clock and process id are each read
 * afresh at the call, and prepare_process sets up descriptors 0 to 2 and SIGXFSZ.
 */
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/platform.h"

std::string environment_value(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void clock_now(uint64_t& seconds, uint32_t& nanoseconds)
{
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    seconds = static_cast<uint64_t>(now.tv_sec);
    nanoseconds = static_cast<uint32_t>(now.tv_nsec);
}

uint32_t process_id()
{
    return static_cast<uint32_t>(getpid());
}

void prepare_process()
{
    // One poll tells which of the three are closed.
    struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (poll(standard, 3, 0) < 0)
        return;
    for (int fd = 0; fd <= 2; fd++) {
        if (!(standard[fd].revents & POLLNVAL))
            continue;
        int opened = ::open("/dev/null", O_RDWR);
        // open takes the lowest free descriptor, so filling the gaps in rising order normally
        // lands on fd itself; dup2 covers the other case.
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            ::close(opened);
        }
    }
    signal(SIGXFSZ, SIG_IGN);
}
