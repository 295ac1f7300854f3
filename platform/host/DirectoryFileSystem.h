#pragma once
#include "platform/host/ResFileSystemBase.h"

namespace quor::host {

// Resources under one directory of the disk. Each file is read whole when opened.
class DirectoryFileSystem final : public ResFileSystemBase {
public:
    // directory: an absolute or relative path of this machine.
    explicit DirectoryFileSystem(const std::string& directory);

    // The directory as this machine names it (absolute).
    const std::string& Directory() const { return m_directory; }

protected:
    Bytes Load(const std::string& relative) override;
    std::string Canonical(const std::string& relative) override;

private:
    DirectoryFileSystem(const std::string& absolute, int);

    std::string m_directory;
};

}  // namespace quor::host
