#include "platform/ScratchFile.h"

namespace fyllark::platform {

// Create, the reads and writes and Release are the system's own (posix/, win/); owning the handle is the
// same everywhere.

ScratchFile::ScratchFile(ScratchFile&& other) noexcept : m_handle(other.m_handle)
{
    other.m_handle = kNoHandle;
}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept
{
    if (this != &other) {
        Release();
        m_handle = other.m_handle;
        other.m_handle = kNoHandle;
    }
    return *this;
}

ScratchFile::~ScratchFile()
{
    Release();
}

}  // namespace fyllark::platform
