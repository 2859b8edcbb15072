#include <cstdlib>
#include <ctime>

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
