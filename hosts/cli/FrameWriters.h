// Where rendered frames go: one PNG, a numbered PNG sequence, or a video encoded by an
// ffmpeg process fed raw frames through a pipe. Every output appears complete under its
// name or not at all.
#pragma once

#include <memory>
#include <string>

#include "ImageFiles.h"
#include "Options.h"

namespace lumivo::cli {

class FrameWriter {
  public:
    // Without Finish (an error, an interrupt) nothing is left under the output's name: a
    // video's partial file is removed; a sequence keeps only the frames written whole.
    virtual ~FrameWriter() = default;
    // Throws RenderError when the frame cannot be written.
    virtual void Write(const Frame& frame, long long index) = 0;
    // Completes the output (for a video: waits for the encoder, then gives the file its
    // name). Throws RenderError.
    virtual void Finish() = 0;
};

// Checks that the output can be written: its directory exists and, for a video, ffmpeg
// is installed. Throws RenderError with an explanation. Done before the engine starts.
void CheckOutput(const std::string& path, OutputKind kind);

// Throws RenderError when ffmpeg lacks the encoder of the --codec asked for.
void CheckEncoderPresent(const RenderOptions& options);

// Opens -o as the options describe it (for a video: starts the encoder). The one place
// that holds the encoder settings, whether the frames come from a render or from
// --encode-frames, so that the same frames and options give the same file. Frames carry
// straight alpha when the background is transparent; a sequence's files carry the
// fingerprint given (SettingsFingerprint). Throws RenderError.
std::unique_ptr<FrameWriter> CreateFrameWriter(const RenderOptions& options, const std::string& fingerprint = {});

} // namespace lumivo::cli
