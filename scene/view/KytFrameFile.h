#pragma once
// Where a frame writer puts its file: a fresh file beside the one named, which takes that name
// only once it is whole. A frame that fails half way (a full disk, an encoder error) so leaves
// the host's earlier file at that name as it was, and no half picture anywhere.

#include <string>

class KytFrameFile {
public:
    explicit KytFrameFile(const char* target);
    // A file not committed is removed.
    ~KytFrameFile();
    KytFrameFile(const KytFrameFile&) = delete;
    KytFrameFile& operator=(const KytFrameFile&) = delete;

    // The path to write the frame to; null when no file can be made beside the target.
    const char* Path() const { return m_path.empty() ? nullptr : m_path.c_str(); }
    // Puts the written file in the target's place. False, with nothing left behind and the
    // target as it was, when it cannot.
    bool Commit();
    // Removes what was written; the target stays as it was.
    void Discard();

private:
    std::string m_target;     // the file that takes the frame (what a link names)
    std::string m_path;       // where the frame is written
    bool m_inPlace = false;   // a device or other special file: written where it is
    bool m_keepMode = false;  // the permissions the target had
    unsigned m_mode = 0;
};
