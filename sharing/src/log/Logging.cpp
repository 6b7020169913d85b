/*
 * Forwards starting, stopping and group switching to the shared log device and group table; a null
 * path is passed as empty.
 */
#include "glimra/log/Logging.h"

#include "glimra/log/LogFileDevice.h"
#include "glimra/log/LogGroups.h"

namespace glimra {

bool StartLogging(const char* path)
{
    return LogFileDevice::Instance().Open(path != nullptr ? path : "");
}

void StopLogging()
{
    LogFileDevice::Instance().Close();
}

void ActivateLoggingGroup(int group, int on)
{
    LogGroups::Instance().Activate(group, on);
}

}  // namespace glimra
