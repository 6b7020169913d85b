/*
 * Forwards the logging calls to the one file device and the log groups; a null path becomes an
 * empty one.
 */
#include "log/Logging.h"

#include "log/LogFileDevice.h"
#include "log/LogGroups.h"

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
