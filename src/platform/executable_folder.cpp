/*
 * Derives the running program's folder from the /proc/self/exe link, giving an empty string when
 * the link cannot be read.
 */
#include "platform/executable_folder.h"

#include <filesystem>
#include <system_error>

std::string HostExecutableFolder()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !executable.is_absolute())
        return {};
    return executable.parent_path().string();
}
