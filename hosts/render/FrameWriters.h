// Where rendered frames go: one PNG, a numbered PNG sequence, or a video encoded by an
// ffmpeg process fed raw frames through a pipe.
#pragma once

#include <memory>
#include <string>

#include "ImageFiles.h"
#include "Options.h"

namespace lumivo::render {

class FrameWriter {
  public:
    virtual ~FrameWriter() = default;
    // Throws RenderError when the frame cannot be written.
    virtual void Write(const Frame& frame, long long index) = 0;
    // Completes the output (for a video: waits for the encoder). Throws RenderError.
    virtual void Finish() = 0;
};

// Checks that the output can be written: its directory exists and, for a video, ffmpeg
// is installed. Throws RenderError with an explanation. Done before the engine starts.
void CheckOutput(const std::string& path, OutputKind kind);

// Opens the output (for a video: starts the encoder). Throws RenderError.
std::unique_ptr<FrameWriter> CreateFrameWriter(const std::string& path, OutputKind kind, FrameSize size, int fps);

} // namespace lumivo::render
