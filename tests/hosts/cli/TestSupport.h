// Helpers of the lumivo-render tests: temporary directories, running the tool as a
// separate program, decoding the PNGs it writes.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ImageFiles.h"
#include "PngOutput.h"

namespace lumivo::cli::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_Path; }
    std::string File(const std::string& name) const { return (m_Path / name).string(); }

  private:
    std::filesystem::path m_Path;
};

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with these arguments (argv[0] included) in the directory, with extra
// environment entries "NAME=value" on top of ours.
RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                     const std::vector<std::string>& environment = {});

// Runs lumivo-render with the arguments in the directory.
RunResult RunTool(const std::vector<std::string>& args, const std::filesystem::path& directory,
                  const std::vector<std::string>& environment = {});

std::string ToolPath();
std::string FakeEnginePath();
bool HaveProgram(const std::string& name);

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

// A short generated clip (ffmpeg's test pattern, and a sine tone when audio is set) in the
// directory; returns its path. Fails the calling test when ffmpeg cannot make it.
std::string MakeTestClip(const TempDir& dir, const std::string& name, const std::string& size, const std::string& rate,
                         double seconds, bool audio);

// "key=value" facts of one stream ("v:0", "a:0") of a media file, as ffprobe states them,
// with its frames counted (nb_read_frames). Empty when there is no such stream.
std::map<std::string, std::string> ProbeStream(const std::string& path, const std::string& stream);

// Decoded PNG, RGBA. Fails the calling test (ADD_FAILURE) and returns an empty image
// when the file cannot be decoded.
RgbaImage LoadPng(const std::string& path);
// Number of pixels whose RGB differs from (r, g, b).
long long CountDiffering(const RgbaImage& image, int r, int g, int b);

} // namespace lumivo::cli::test
