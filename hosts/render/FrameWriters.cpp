// PNG, PNG-sequence and ffmpeg video writers.
#include "FrameWriters.h"

#include <filesystem>

#include "Errors.h"
#include "Subprocess.h"

namespace lumivo::render {
namespace {

// Turns rendered frames into output files behind one FrameWriter interface: still PNGs, numbered
// PNGs, or a video made by piping raw frames to an ffmpeg child process. CreateFrameWriter checks
// the destination first and then picks the writer for the output kind. The caller passes frames to
// Write and ends with Finish, which matters for video because the encoder's exit status is checked
// there. Failures surface as RenderError.
class PngWriter final : public FrameWriter {
  public:
    explicit PngWriter(std::string path) : m_Path(std::move(path)) {}
    void Write(const Frame& frame, long long) override { WritePng(m_Path, frame); }
    void Finish() override {}

  private:
    std::string m_Path;
};

// Here the index picks the file name, so a repeated index goes to the same path.
class PngSequenceWriter final : public FrameWriter {
  public:
    explicit PngSequenceWriter(std::string pattern) : m_Pattern(std::move(pattern)) {}
    void Write(const Frame& frame, long long index) override { WritePng(FormatFrameName(m_Pattern, index), frame); }
    void Finish() override {}

  private:
    std::string m_Pattern;
};

class VideoWriter final : public FrameWriter {
  public:
    VideoWriter(const std::string& path, OutputKind kind, FrameSize size, int fps) : m_Path(path) {
        const std::string rate = std::to_string(fps);
        // Raw video carries no header, so the options before -i must state pixel format, size and
        // rate. ffmpeg cuts the stream into frames by byte count alone: at 1920x1080 each is 1920
        // x 1080 x 4 = 8294400 bytes.
        std::vector<std::string> argv = {"ffmpeg",
                                         "-nostdin",
                                         "-v",
                                         "error",
                                         "-y",
                                         "-f",
                                         "rawvideo",
                                         "-pix_fmt",
                                         "bgra",
                                         "-s",
                                         std::to_string(size.width) + "x" + std::to_string(size.height),
                                         "-r",
                                         rate,
                                         "-i",
                                         "pipe:0",
                                         "-an"};
        if (kind == OutputKind::Mp4) {
            argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
                                     "-movflags", "+faststart"});
        } else {
            // For VP9 the zero bit rate makes -crf a pure quality target instead of a cap. The
            // yuv420p format has no alpha plane, so transparency is not stored.
            argv.insert(argv.end(), {"-c:v", "libvpx-vp9", "-crf", "32", "-b:v", "0", "-deadline", "good", "-cpu-used",
                                     "4", "-row-mt", "1", "-pix_fmt", "yuv420p"});
        }
        // Convert with, and label, the HD colour matrix, so that players show the colours
        // we rendered instead of guessing.
        argv.insert(argv.end(), {"-vf", "scale=out_color_matrix=bt709:out_range=tv", "-colorspace", "bt709",
                                 "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv", "-r", rate});
        // "file:" keeps ffmpeg from reading the name as a protocol or an option.
        argv.push_back("file:" + path);
        m_Encoder = Subprocess::Start(argv, Subprocess::Pipe::ToStdin);
    }

    // The index is ignored: frames land in the video in call order. When the pipe refuses data,
    // the child is finished first so that its exit status can go into the message.
    void Write(const Frame& frame, long long) override {
        if (!m_Encoder->Write(frame.bgra.data(), frame.bgra.size())) {
            const int status = m_Encoder->Finish();
            throw RenderError("ffmpeg stopped while encoding " + m_Path + " (exit status " + std::to_string(status) +
                              "; see its message above)");
        }
    }

    // ffmpeg still has buffered frames to encode and the container to complete after the last
    // Write, so an encode can fail even when each Write succeeded.
    void Finish() override {
        const int status = m_Encoder->Finish();
        if (status != 0)
            throw RenderError("ffmpeg could not encode " + m_Path + " (exit status " + std::to_string(status) + ")");
    }

  private:
    std::string m_Path;
    std::unique_ptr<Subprocess> m_Encoder;
};

void RequireDirectoryOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    // A bare name such as out.mp4 has an empty parent and passes, meaning the current directory.
    // With the error_code overload a failed lookup counts as no directory, rather than throwing a
    // filesystem exception.
    if (!parent.empty() && !std::filesystem::is_directory(parent, error))
        throw RenderError("cannot write " + path + ": the directory " + parent.string() + " does not exist");
}

} // namespace

void CheckOutput(const std::string& path, OutputKind kind) {
    RequireDirectoryOf(path);
    if ((kind == OutputKind::Mp4 || kind == OutputKind::Webm) && !FindProgram("ffmpeg"))
        throw RenderError(std::string(kind == OutputKind::Mp4 ? "MP4" : "WebM") +
                          " output needs ffmpeg, which is not installed (apt-get install ffmpeg); "
                          "or write PNG frames with -o frame_%04d.png");
}

// For a sequence, path is the name pattern; size and fps matter only to video.
std::unique_ptr<FrameWriter> CreateFrameWriter(const std::string& path, OutputKind kind, FrameSize size, int fps) {
    CheckOutput(path, kind);
    switch (kind) {
    case OutputKind::Png:
        return std::make_unique<PngWriter>(path);
    case OutputKind::PngSequence:
        return std::make_unique<PngSequenceWriter>(path);
    case OutputKind::Mp4:
    case OutputKind::Webm:
        return std::make_unique<VideoWriter>(path, kind, size, fps);
    case OutputKind::None:
        break;
    }
    throw RenderError("no output");
}

} // namespace lumivo::render
