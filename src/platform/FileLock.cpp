#include "platform/FileLock.h"

namespace fyllark::platform {

// Acquire and Release are the system's own (posix/, win/); owning the handle is the same everywhere.

FileLock::FileLock(FileLock&& other) noexcept : m_handle(other.m_handle)
{
    other.m_handle = kNoHandle;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        Release();
        m_handle = other.m_handle;
        other.m_handle = kNoHandle;
    }
    return *this;
}

FileLock::~FileLock()
{
    Release();
}

}  // namespace fyllark::platform
