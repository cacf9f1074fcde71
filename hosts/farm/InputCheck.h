// Before anything is submitted or started: lumivo-render itself checks every input of the
// command line (background, images, output folder, ffmpeg, the engine library) on this
// machine, and gives the fingerprint of the settings that the work folder records.
#pragma once

#include <string>
#include <vector>

namespace lumivo::farm {

// Runs lumivo-render with the arguments and --print-fingerprint; its messages go to our
// stderr. Returns the fingerprint. Throws InputsRefused (carrying lumivo-render's exit
// status) when it refuses them, cli::RenderError when it cannot be run.
std::string CheckInputs(const std::string& renderProgram, const std::vector<std::string>& renderArgs);

class InputsRefused : public std::exception {
  public:
    explicit InputsRefused(int status) : m_Status(status) {}
    int Status() const { return m_Status; }
    const char* what() const noexcept override { return "lumivo-render refused the inputs"; }

  private:
    int m_Status;
};

} // namespace lumivo::farm
