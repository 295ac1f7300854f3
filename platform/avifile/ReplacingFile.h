#pragma once
// Where a captured frame or a recording is written. Wherever it can, a hidden file beside the
// target, which takes the target's name only once whole: a capture that fails half way (a full
// disk, an encoder error) leaves the host's earlier file as it was and no half file anywhere.
// Where no hidden file can take the name (a folder the host may not write, another user's file
// in a shared sticky folder, a file with a second name, a device) the target is written in place,
// as a plain write would: no capture fails that a plain write would have made.
//
// Both names are made absolute when the file opens, so a host that changes its working directory
// before the commit loses nothing. The hidden file carries the target's permissions and owner
// from the moment it exists; a link to the target stays a link, also to a file not yet made.

#include <string>

namespace quor::avi {

class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& target);
    // A file not committed is removed (the target stays as it was).
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The path to write to (opened for writing, truncating); null when a plain write of the
    // target would fail too.
    const char* Path() const { return path_.empty() ? nullptr : path_.c_str(); }
    // Whether Path() is the target itself: what fails there stays written.
    bool InPlace() const { return inPlace_; }
    // Puts what was written at Path() in the target's place. False when it cannot: the hidden
    // file is then gone.
    bool Commit();
    // Removes what was written: the hidden file, or a target this write created.
    void Discard();

private:
    void WriteInPlace(bool existed);

    std::string target_;  // absolute, the file a link names
    std::string path_;
    bool inPlace_ = false;
    bool created_ = false;  // written in place to a file that was not there before
};

}  // namespace quor::avi
