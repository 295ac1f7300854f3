#pragma once
// Where a captured frame or a recording is written. Wherever it can, a hidden file beside the
// target, which takes the target's name only once whole: a capture that fails half way (a full
// disk, an encoder error) leaves the host's earlier file as it was and no half file anywhere.
// Where no hidden file can take the name (a folder the host may not write, another user's file
// in a shared sticky folder, a file with a second name, a device) the target is written in place,
// as a plain write would: no capture fails that a plain write would have made.
//
// The target's folder is held open from the start and every name is made, replaced and removed
// within it: a host that changes its working directory, or moves the folder, while a recording
// runs finds the file where a plain write through an open file would have left it. The hidden
// file carries the target's permissions and owner from the moment it exists; a link to the
// target stays a link, also to a file not yet made.

#include <cstdio>
#include <string>

namespace quor::avi {

class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& target);
    // A file not committed is removed (the target stays as it was).
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The file to write, opened for writing (empty) in the held folder; null when a plain write
    // of the target would fail too. The caller closes it before Commit.
    std::FILE* Open();
    // Whether the file Open gives is the target itself: what fails there stays written.
    bool InPlace() const { return inPlace_; }
    // Puts what was written to the opened file in the target's place. False when it cannot:
    // the hidden file is then gone.
    bool Commit();
    // Removes what was written: the hidden file, or a target this write created.
    void Discard();

private:
    void WriteInPlace(bool existed);
    // The name written to, in the folder.
    const std::string& Name() const { return inPlace_ ? leaf_ : hidden_; }

    int folder_ = -1;     // the target's folder (the file a link names is in it)
    std::string leaf_;    // the target's name in the folder
    std::string hidden_;  // the hidden file's name in the folder
    bool open_ = false;   // a file is there to write (Name())
    bool inPlace_ = false;
    bool created_ = false;  // written in place to a file that was not there before
};

}  // namespace quor::avi
