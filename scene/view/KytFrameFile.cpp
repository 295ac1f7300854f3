#include "scene/view/KytFrameFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<unsigned> g_serial{0};

}  // namespace

KytFrameFile::KytFrameFile(const char* target)
{
    if (!target || !*target)
        return;
    m_target = target;
    struct stat st {};
    if (stat(target, &st) == 0) {
        // A device (a terminal, /dev/full) or a folder cannot be replaced: it is written, or
        // refused, where it is.
        if (!S_ISREG(st.st_mode)) {
            m_inPlace = true;
            m_path = m_target;
            return;
        }
        m_keepMode = true;
        m_mode = st.st_mode & 07777;
        // Through a link, the file it names takes the frame and the link stays.
        if (char* real = realpath(target, nullptr)) {
            m_target = real;
            std::free(real);
        }
    }
    const size_t slash = m_target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = folder + "." + leaf + "." + std::to_string(getpid()) + "." +
                                 std::to_string(g_serial++) + ".part";
        // Created with the permissions a plain create would give a new file.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            m_path = path;
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

KytFrameFile::~KytFrameFile() { Discard(); }

bool KytFrameFile::Commit()
{
    if (m_path.empty())
        return false;
    if (m_inPlace) {
        m_path.clear();
        return true;
    }
    if ((m_keepMode && chmod(m_path.c_str(), static_cast<mode_t>(m_mode)) != 0) ||
        std::rename(m_path.c_str(), m_target.c_str()) != 0) {
        Discard();
        return false;
    }
    m_path.clear();
    return true;
}

void KytFrameFile::Discard()
{
    if (!m_path.empty() && !m_inPlace)
        std::remove(m_path.c_str());
    m_path.clear();
}
