/*
 * Reads single settings through a zeroed 400-byte buffer, and joins a folder and a name without
 * doubling a '/' that ends the folder.
 */
#include "Settings.h"

#include "ctl/InitializationFile.h"

namespace renewick {

std::string ReadSetting(const char* key)
{
    char value[400] = {};
    ctl::InitializationFile settings("Zarno.INI");
    settings.ReadString("Corvex", key, value, sizeof value);
    return value;
}

std::string JoinPath(const std::string& directory, const std::string& name)
{
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

}  // namespace renewick
