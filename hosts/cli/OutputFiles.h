// Outputs that are never left half-written: written under a hidden temporary name beside
// the target and renamed over it when complete, and never one of the inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumivo::cli {

// The hidden name beside the target (same file system, so that the rename is atomic) that
// no frame pattern matches: ".clip.mp4.tmp-<pid>".
std::string TemporaryNameFor(const std::string& target);

// Removes the temporaries of the target that processes no longer running left behind
// (a render killed with SIGKILL, which no handler sees).
void RemoveStaleTemporaries(const std::string& target);

// A file being written under its temporary name. Commit renames it to the target; if it
// never is (an error, an interrupt), the destructor removes what was written.
class PendingFile {
  public:
    explicit PendingFile(std::string target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& Target() const { return m_Target; }
    const std::string& TemporaryPath() const { return m_Temporary; }
    // Throws RenderError when the rename fails (the temporary is then removed).
    void Commit();

  private:
    std::string m_Target;
    std::string m_Temporary;
    bool m_Committed = false;
};

// Writes the bytes whole: to the temporary name, flushed to the disk, then renamed, so that
// a present file is always a finished one. Throws RenderError.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// Throws UsageError when any of the outputs is the same file (device and inode) as one of the
// inputs: writing it would destroy the input while it is being read.
void RefuseInputsAsOutputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

} // namespace lumivo::cli
