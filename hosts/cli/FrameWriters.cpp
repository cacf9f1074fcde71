// PNG, PNG-sequence and ffmpeg video writers.
#include "FrameWriters.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "Errors.h"
#include "Interrupts.h"
#include "OutputFiles.h"
#include "PngOutput.h"
#include "PngSequenceWriter.h"
#include "Subprocess.h"

namespace lumivo::cli {
namespace {

class PngWriter final : public FrameWriter {
  public:
    PngWriter(std::string path, bool alpha) : m_Path(std::move(path)), m_Alpha(alpha) {}
    void Write(const Frame& frame, long long) override { WritePng(m_Path, frame, m_Alpha); }
    void Finish() override {}

  private:
    std::string m_Path;
    bool m_Alpha;
};

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

// Audio the container takes as it is; anything else is encoded into its usual codec.
std::vector<std::string> AudioCodecArgs(OutputKind kind, const std::string& codec) {
    static const std::set<std::string> mp4 = {"aac", "mp3", "ac3", "eac3", "alac"};
    static const std::set<std::string> webm = {"opus", "vorbis"};
    static const std::set<std::string> mov = {"aac", "mp3", "ac3", "alac", "pcm_s16le", "pcm_s24le", "pcm_f32le"};
    const std::set<std::string>& copies = kind == OutputKind::Webm ? webm : kind == OutputKind::Mov ? mov : mp4;
    if (copies.count(codec)) return {"-c:a", "copy"};
    if (kind == OutputKind::Webm) return {"-c:a", "libopus", "-b:a", "160k"};
    return {"-c:a", "aac", "-b:a", "192k"};
}

// Enough to keep encoding well ahead of rendering on the machines we meet.
constexpr const char* kEncoderThreads = "8";

const char* MuxerName(OutputKind kind) {
    return kind == OutputKind::Webm ? "webm" : kind == OutputKind::Mov ? "mov" : "mp4";
}

class VideoWriter final : public FrameWriter {
  public:
    explicit VideoWriter(const RenderOptions& options) : m_File(options.output) {
        RemoveStaleTemporaries(options.output);
        const std::string rate = options.fps.Text();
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
                                         std::to_string(options.size.width) + "x" + std::to_string(options.size.height),
                                         "-r",
                                         rate,
                                         "-i",
                                         "pipe:0"};
        const bool audio = !options.audioCodec.empty() && !options.transparent;
        if (audio) {
            // The background's sound over the frames' span of it, never longer than they are.
            const ClipRange clip = EffectiveClip(options);
            const FrameRange range = PieceRange(options.pieces, FrameCount(clip, options.fps));
            argv.insert(argv.end(), {"-ss", SecondsText(FrameTime(clip, options.fps, range.first)), "-t",
                                     SecondsText(options.fps.SecondsOf(range.Count())), "-i",
                                     "file:" + options.background, "-map", "0:v:0", "-map", "1:a:0"});
        }
        const std::vector<std::string> video = VideoCodecArgs(options.outputKind, options.transparent, options.encoder);
        argv.insert(argv.end(), video.begin(), video.end());
        // x264 and libvpx write different bytes for different thread counts, and ffmpeg's
        // default follows the processors this process may use: a fixed count makes a clip
        // the same file on every machine and in every Slurm allocation (a farm's join).
        argv.insert(argv.end(), {"-threads", kEncoderThreads});
        if (audio) {
            const std::vector<std::string> sound = AudioCodecArgs(options.outputKind, options.audioCodec);
            argv.insert(argv.end(), sound.begin(), sound.end());
        } else {
            argv.push_back("-an");
        }
        // Convert with, and label, the HD colour matrix, so that players show the colours
        // we rendered instead of guessing. The frames carry the label too, for the
        // encoders (ProRes) that take it from them rather than from the options.
        argv.insert(argv.end(), {"-vf",
                                 "scale=out_color_matrix=bt709:out_range=tv,setparams=colorspace=bt709:color_primaries="
                                 "bt709:color_trc=bt709:range=tv",
                                 "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                                 "-color_range", "tv", "-r", rate});
        // No random track ids or version strings in the container: the same frames give the
        // same file, so a clip joined from farm pieces equals one rendered in one go.
        argv.insert(argv.end(), {"-fflags", "+bitexact"});
        // The temporary name hides the container from ffmpeg's guess; "file:" keeps it from
        // reading the name as a protocol or an option.
        argv.insert(argv.end(), {"-f", MuxerName(options.outputKind), "file:" + m_File.TemporaryPath()});
        m_Encoder = Subprocess::Start(argv, Subprocess::Pipe::ToStdin);
    }

    void Write(const Frame& frame, long long) override {
        if (!m_Encoder->Write(frame.bgra.data(), frame.bgra.size())) {
            StopIfInterrupted("nothing written to " + m_File.Target());
            const int status = m_Encoder->Finish();
            throw RenderError("ffmpeg stopped while encoding " + m_File.Target() + " (exit status " +
                              std::to_string(status) + "; see its message above); nothing written");
        }
    }

    void Finish() override {
        const int status = m_Encoder->Finish();
        StopIfInterrupted("nothing written to " + m_File.Target());
        if (status != 0)
            throw RenderError("ffmpeg could not encode " + m_File.Target() + " (exit status " + std::to_string(status) +
                              "); nothing written");
        m_File.Commit();
    }

  private:
    // Declared first, so destroyed last: the encoder is stopped before its file goes.
    PendingFile m_File;
    std::unique_ptr<Subprocess> m_Encoder;
};

// A file made and removed at once: the one test of writing that holds for every user
// (root included) and every file system (read-only mounts, /proc).
void RequireWritableDirectoryOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!parent.empty() && !std::filesystem::is_directory(parent, error))
        throw RenderError("cannot write " + path + ": the directory " + parent.string() + " does not exist");
    const std::string probe = TemporaryNameFor(path) + "-check";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int why = errno;
        throw RenderError("cannot write " + path + ": the directory " + (parent.empty() ? "." : parent.string()) +
                          " does not take new files (" + std::strerror(why) + ")");
    }
    ::close(fd);
    ::unlink(probe.c_str());
}

} // namespace

void CheckOutput(const std::string& path, OutputKind kind) {
    RequireWritableDirectoryOf(path);
    std::error_code error;
    if (kind != OutputKind::PngSequence && std::filesystem::is_directory(path, error))
        throw RenderError("cannot write " + path + ": it is a directory");
    const bool video = kind == OutputKind::Mp4 || kind == OutputKind::Webm || kind == OutputKind::Mov;
    if (video && !FindProgram("ffmpeg"))
        throw RenderError("video output needs ffmpeg, which is not installed (apt-get install ffmpeg); "
                          "or write PNG frames with -o frame_%04d.png");
}

void CheckEncoderPresent(const RenderOptions& options) {
    // The containers' usual encoders come with every ffmpeg; an asked-for one may not.
    if (options.encoder.codec == VideoCodec::Default) return;
    const std::string encoder = EncoderName(EffectiveCodec(options.outputKind, options.encoder.codec));
    const auto ffmpeg =
        Subprocess::Start({"ffmpeg", "-hide_banner", "-v", "error", "-encoders"}, Subprocess::Pipe::FromStdout);
    std::string listing;
    char buffer[4096];
    for (size_t got; (got = ffmpeg->Read(buffer, sizeof buffer)) > 0;)
        listing.append(buffer, got);
    ffmpeg->Finish();
    if (listing.find(" " + encoder + " ") == std::string::npos)
        throw RenderError("this ffmpeg has no " + encoder + " encoder for --codec " +
                          std::string(CodecName(options.encoder.codec)) + "; give another --codec");
}

std::unique_ptr<FrameWriter> CreateFrameWriter(const RenderOptions& options, const std::string& fingerprint) {
    CheckOutput(options.output, options.outputKind);
    switch (options.outputKind) {
    case OutputKind::Png:
        return std::make_unique<PngWriter>(options.output, options.transparent);
    case OutputKind::PngSequence:
        return std::make_unique<PngSequenceWriter>(options.output, options.transparent, fingerprint,
                                                   SequenceEncoderCount());
    case OutputKind::Mp4:
    case OutputKind::Webm:
    case OutputKind::Mov:
        return std::make_unique<VideoWriter>(options);
    case OutputKind::None:
        break;
    }
    throw RenderError("no output");
}

} // namespace lumivo::cli
