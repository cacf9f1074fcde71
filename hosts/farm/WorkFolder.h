// The work folder of a farm render, beside its output (OUTPUT.farm): the pieces' PNG
// frames, their logs, the two job scripts, and the command lines of a piece and of the
// join. On storage every node shares, like the output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "FarmOptions.h"

namespace lumivo::farm {

// The pieces' frames in the work folder's frames/ (seven digits: a clip holds at most a
// million frames).
inline constexpr const char* kWorkFrameName = "frame_%07d.png";

class WorkFolder {
  public:
    // Creates the folder (or takes the one a previous run left, so that --skip-existing
    // resumes it) and records the settings' fingerprint in it (settings.txt): frames a
    // previous run made with other settings are removed, and that is said. Throws
    // cli::RenderError.
    WorkFolder(const FarmOptions& options, std::string renderProgram, const std::string& fingerprint);

    const std::filesystem::path& Path() const { return m_Path; }
    const std::string& Output() const { return m_Output; }
    std::filesystem::path PieceLog(long long index) const;
    std::filesystem::path JoinLog() const;
    // The batch scripts, fixed text: everything they run comes in as arguments.
    std::filesystem::path PieceScript() const { return m_Path / "piece.sh"; }
    std::filesystem::path JoinScript() const { return m_Path / "join.sh"; }

    // lumivo-render's argument vector (program first) for one piece, without its --shard.
    std::vector<std::string> PieceCommand() const;
    // The join: lumivo-render --encode-frames of the pieces' frames into the output.
    std::vector<std::string> JoinCommand() const;
    // After a successful join: removes the folder, or with keep only the pieces' frames.
    void Finished(bool keep) const;
    // When nothing could be submitted: removes the folder if this run made it.
    void Abandon() const;

  private:
    std::filesystem::path m_Path;
    bool m_Made = false; // by this run, not left by an earlier one
    std::string m_Output;
    std::string m_FramePattern;
    std::string m_RenderProgram;
    std::vector<std::string> m_RenderArgs;
    std::vector<std::string> m_EncoderArgs;
};

// lumivo-render beside lumivo-farm, else the one on PATH. Throws cli::RenderError.
std::string FindRenderProgram();

} // namespace lumivo::farm
