// Solid, gradient, picture and video backgrounds.
#include "Background.h"

#include <strings.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "Errors.h"
#include "Subprocess.h"
#include "VideoProbe.h"

namespace lumivo::cli {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void FillSolid(Frame& frame, Colour colour) {
    for (size_t i = 0; i < frame.bgra.size(); i += 4) {
        frame.bgra[i + 0] = colour.b;
        frame.bgra[i + 1] = colour.g;
        frame.bgra[i + 2] = colour.r;
        frame.bgra[i + 3] = 255;
    }
}

class SolidBackground final : public Background {
  public:
    explicit SolidBackground(Colour colour) : m_Colour(colour) {}
    void Fill(Frame& frame, double) override { FillSolid(frame, m_Colour); }

  private:
    Colour m_Colour;
};

// Top row in the first colour, bottom row in the second; rows between are interpolated
// in the 8-bit values and rounded.
class GradientBackground final : public Background {
  public:
    GradientBackground(Colour top, Colour bottom) : m_Top(top), m_Bottom(bottom) {}
    void Fill(Frame& frame, double) override {
        const int height = frame.size.height;
        for (int y = 0; y < height; ++y) {
            const double t = height > 1 ? static_cast<double>(y) / (height - 1) : 0.0;
            auto mix = [t](uint8_t a, uint8_t b) {
                return static_cast<uint8_t>(std::lround(a + (static_cast<double>(b) - a) * t));
            };
            const uint8_t row[4] = {mix(m_Top.b, m_Bottom.b), mix(m_Top.g, m_Bottom.g), mix(m_Top.r, m_Bottom.r), 255};
            for (int x = 0; x < frame.size.width; ++x)
                std::copy(row, row + 4, frame.Pixel(x, y));
        }
    }

  private:
    Colour m_Top;
    Colour m_Bottom;
};

class StillBackground final : public Background {
  public:
    explicit StillBackground(Frame picture) : m_Picture(std::move(picture)) {}
    void Fill(Frame& frame, double) override { frame.bgra = m_Picture.bgra; }

  private:
    Frame m_Picture;
};

// An ffmpeg process that decodes the file to raw BGRA frames scaled to cover the frame
// size. fps resamples to that rate; before and after hold seeking options or a frame limit.
// colour: the scale filter's options for a video's YUV (ProbeDecodeColour), which then
// turns it into BGRA itself; empty for a picture, converted as ffmpeg reads it.
std::unique_ptr<Subprocess> StartDecoder(const std::string& path, FrameSize size, std::optional<FrameRate> fps,
                                         const std::vector<std::string>& before, const std::vector<std::string>& after,
                                         const std::string& colour = {}) {
    const std::string w = std::to_string(size.width);
    const std::string h = std::to_string(size.height);
    // Rounded, with the chroma taken at full resolution: within a level of the colours shown.
    const std::string convert = colour.empty() ? "" : ":flags=accurate_rnd+full_chroma_int:" + colour + ",format=bgra";
    std::string filter = "scale=" + w + ":" + h + ":force_original_aspect_ratio=increase" + convert + ",crop=" + w +
                         ":" + h + ",setsar=1";
    if (fps) filter = "fps=" + fps->Text() + "," + filter;
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error"};
    argv.insert(argv.end(), before.begin(), before.end());
    // "file:" keeps ffmpeg from reading the name as a protocol or an option.
    argv.insert(argv.end(), {"-i", "file:" + path, "-an", "-sn", "-vf", filter});
    argv.insert(argv.end(), after.begin(), after.end());
    argv.insert(argv.end(), {"-pix_fmt", "bgra", "-f", "rawvideo", "pipe:1"});
    return Subprocess::Start(argv, Subprocess::Pipe::FromStdout);
}

// ffmpeg decodes the file to raw BGRA frames at the output size and rate. Frames asked
// for in sequence are read from one running decoder; a jump in time restarts it there.
// Past the end of the video its last frame stays.
class VideoBackground final : public Background {
  public:
    VideoBackground(std::string path, FrameSize size, FrameRate fps)
        : m_Path(std::move(path)), m_Size(size), m_Fps(fps), m_Colour(ProbeDecodeColour(m_Path)) {}

    void Fill(Frame& frame, double seconds) override {
        const double frameSeconds = m_Fps.SecondsOf(1);
        const bool inSequence = m_Decoder && std::fabs(seconds - m_NextSeconds) < frameSeconds * 0.5;
        if (!inSequence) {
            m_Decoder = StartDecoder({"-ss", Seconds(seconds)});
            m_Ended = false;
            m_Last.clear();
        }
        if (!m_Ended) {
            std::vector<uint8_t> next(frame.bgra.size());
            if (m_Decoder->Read(next.data(), next.size()) == next.size()) {
                m_Last = std::move(next);
            } else {
                m_Ended = true;
                m_Decoder->Finish();
            }
        }
        // Asked for a time past the end: the video's last frame stands.
        if (m_Last.empty()) m_Last = LastFrame(frame.bgra.size());
        if (m_Last.empty()) {
            char at[32];
            std::snprintf(at, sizeof at, "%.2f", seconds);
            throw RenderError("background video " + m_Path + " has no frame at " + at +
                              " s (is it a video ffmpeg can read?)");
        }
        frame.bgra = m_Last;
        m_NextSeconds = seconds + frameSeconds;
    }

  private:
    static std::string Seconds(double seconds) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", seconds);
        return text;
    }

    std::unique_ptr<Subprocess> StartDecoder(const std::vector<std::string>& seek) const {
        return cli::StartDecoder(m_Path, m_Size, m_Fps, seek, {}, m_Colour);
    }

    std::vector<uint8_t> LastFrame(size_t frameBytes) const {
        const auto decoder = StartDecoder({"-sseof", "-1"});
        std::vector<uint8_t> last;
        std::vector<uint8_t> next(frameBytes);
        while (decoder->Read(next.data(), next.size()) == next.size())
            last = next;
        decoder->Finish();
        return last;
    }

    std::string m_Path;
    FrameSize m_Size;
    FrameRate m_Fps;
    std::string m_Colour;
    std::unique_ptr<Subprocess> m_Decoder;
    bool m_Ended = false;
    double m_NextSeconds = 0.0;
    std::vector<uint8_t> m_Last;
};

// A still picture in a format our decoder does not read: ffmpeg decodes its first frame.
Frame DecodeStillWithFfmpeg(const std::string& path, FrameSize size) {
    Frame frame(size);
    const auto decoder = StartDecoder(path, size, std::nullopt, {}, {"-frames:v", "1"});
    if (decoder->Read(frame.bgra.data(), frame.bgra.size()) != frame.bgra.size())
        throw RenderError("cannot decode the background picture " + path);
    decoder->Finish();
    return frame;
}

void RequireFfmpeg(const std::string& path) {
    if (!FindProgram("ffmpeg"))
        throw RenderError("the background " + path + " needs ffmpeg to decode it, and ffmpeg is not installed");
}

} // namespace

std::optional<Colour> ParseColour(const std::string& text) {
    struct Named {
        const char* name;
        Colour colour;
    };
    static const std::array<Named, 10> names = {{{"black", {0, 0, 0}},
                                                 {"white", {255, 255, 255}},
                                                 {"grey", {128, 128, 128}},
                                                 {"gray", {128, 128, 128}},
                                                 {"red", {255, 0, 0}},
                                                 {"green", {0, 128, 0}},
                                                 {"blue", {0, 0, 255}},
                                                 {"navy", {0, 0, 128}},
                                                 {"yellow", {255, 255, 0}},
                                                 {"orange", {255, 165, 0}}}};
    for (const Named& named : names) {
        if (strcasecmp(text.c_str(), named.name) == 0) return named.colour;
    }
    if (text.size() != 4 && text.size() != 7) return std::nullopt;
    if (text[0] != '#') return std::nullopt;
    std::array<int, 6> digits{};
    const size_t count = text.size() - 1;
    for (size_t i = 0; i < count; ++i) {
        digits[i] = HexDigit(text[i + 1]);
        if (digits[i] < 0) return std::nullopt;
    }
    if (count == 3) {
        return Colour{static_cast<uint8_t>(digits[0] * 17), static_cast<uint8_t>(digits[1] * 17),
                      static_cast<uint8_t>(digits[2] * 17)};
    }
    return Colour{static_cast<uint8_t>(digits[0] * 16 + digits[1]), static_cast<uint8_t>(digits[2] * 16 + digits[3]),
                  static_cast<uint8_t>(digits[4] * 16 + digits[5])};
}

std::unique_ptr<Background> CreateBackground(const std::string& source, FrameSize size, FrameRate fps) {
    if (const auto colour = ParseColour(source)) return std::make_unique<SolidBackground>(*colour);

    if (source.rfind("gradient:", 0) == 0) {
        const std::string rest = source.substr(9);
        const size_t colon = rest.find(':');
        const auto top = ParseColour(rest.substr(0, colon));
        const auto bottom = colon == std::string::npos ? std::nullopt : ParseColour(rest.substr(colon + 1));
        if (!top || !bottom)
            throw UsageError("--background " + source + ": a gradient is gradient:#RRGGBB:#RRGGBB (top, bottom)");
        return std::make_unique<GradientBackground>(*top, *bottom);
    }

    std::error_code error;
    if (std::filesystem::is_directory(source, error))
        throw UsageError("--background " + source + ": is a directory, not an image or video file");
    if (!std::filesystem::is_regular_file(source, error)) {
        if (source[0] == '#') throw UsageError("--background " + source + ": a colour is #RRGGBB or #RGB");
        if (source.find_first_of("./") == std::string::npos)
            throw UsageError("--background " + source +
                             ": not a colour name we know (black, white, grey, red, green, "
                             "blue, navy, yellow, orange; or #RRGGBB), nor a file");
        throw UsageError("background file not found: " + source +
                         " (a --background is a colour such as #203040 or black, gradient:#RRGGBB:#RRGGBB, "
                         "or an image or video file)");
    }
    if (IsDecodableImageName(source)) {
        Frame picture(size);
        CoverFrame(DecodeImageFile(source), picture);
        return std::make_unique<StillBackground>(std::move(picture));
    }
    RequireFfmpeg(source);
    if (IsFfmpegPictureName(source)) return std::make_unique<StillBackground>(DecodeStillWithFfmpeg(source, size));
    return std::make_unique<VideoBackground>(source, size, fps);
}

} // namespace lumivo::cli
