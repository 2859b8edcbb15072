#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"

std::string environment_value(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

uint16_t clock_seconds16()
{
    return static_cast<uint16_t>(std::time(nullptr) & 0xFFFF);
}

void prepare_process()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            ::close(opened);
        }
    }
    signal(SIGXFSZ, SIG_IGN);
}
