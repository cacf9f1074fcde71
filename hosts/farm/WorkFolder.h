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
    // resumes it). Throws cli::RenderError.
    WorkFolder(const FarmOptions& options, std::string renderProgram);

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
    // Removes the pieces' frames (after a successful join) and keeps the logs.
    void RemoveFrames() const;

  private:
    std::filesystem::path m_Path;
    std::string m_Output;
    std::string m_FramePattern;
    std::string m_RenderProgram;
    std::vector<std::string> m_RenderArgs;
};

// lumivo-render beside lumivo-farm, else the one on PATH. Throws cli::RenderError.
std::string FindRenderProgram();

} // namespace lumivo::farm
