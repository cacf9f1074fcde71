// Encoding or moving a rendered PNG sequence into the output.
#include "JoinFrames.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Errors.h"
#include "FrameWriters.h"
#include "ImageFiles.h"
#include "Interrupts.h"
#include "Progress.h"

namespace lumivo::cli {
namespace {

// Takes the frames of a rendered PNG sequence and either renames them to the output's pattern or
// decodes them one by one into a frame writer. Both ways first work out the frame range and check
// that the files exist, so a gap stops the join before it touches the output. Frame indexes follow
// the clip; file numbers are the index plus startNumber, in the source and in the output alike.
std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// Every frame must be there before the encoder starts, so that a join never leaves a
// clip with a hole in it. A frame already moved by an interrupted join counts as there.
void RequireFrames(const RenderOptions& options, FrameRange range, bool moving) {
    // All gaps are counted but only the first name is kept, so the message stays short however
    // many are missing.
    long long missing = 0;
    std::string first;
    for (long long i = range.first; i <= range.last; ++i) {
        // With startNumber 1, frame index 100 is the file numbered 101.
        const long long number = i + options.pieces.startNumber;
        const std::string name = FormatFrameName(options.pieces.encodeFrames, number);
        if (std::filesystem::is_regular_file(name)) continue;
        if (moving && std::filesystem::is_regular_file(FormatFrameName(options.output, number))) continue;
        if (missing++ == 0) first = name;
    }
    if (missing)
        throw RenderError(std::to_string(missing) + " of the " + std::to_string(range.Count()) +
                          " frames to join are missing, the first " + first +
                          " (render them with --skip-existing, then join again)");
}

Frame ReadFrame(const std::string& name, FrameSize size) {
    const RgbaImage image = DecodeImageFile(name);
    // The sizes must match exactly: the loop below indexes both buffers with the same offset, and
    // the video encoder is told one size for the whole stream.
    if (image.width != size.width || image.height != size.height)
        throw RenderError(name + " is " + SizeText(image.width, image.height) + ", but the clip is " +
                          SizeText(size.width, size.height) + " (give the --size of the render)");
    Frame frame(size);
    for (size_t p = 0; p < frame.bgra.size(); p += 4) {
        frame.bgra[p + 0] = image.rgba[p + 2];
        frame.bgra[p + 1] = image.rgba[p + 1];
        frame.bgra[p + 2] = image.rgba[p + 0];
        // Alpha is kept as stored, unlike in CoverFrame, so a transparent render stays transparent
        // in the joined clip.
        frame.bgra[p + 3] = image.rgba[p + 3];
    }
    return frame;
}

void MoveFrames(const RenderOptions& options, FrameRange range) {
    for (long long i = range.first; i <= range.last; ++i) {
        const long long number = i + options.pieces.startNumber;
        const std::string from = FormatFrameName(options.pieces.encodeFrames, number);
        const std::string to = FormatFrameName(options.output, number);
        // RequireFrames has already found such a frame under its output name, so skipping it lets
        // a repeated join carry on where the last one stopped.
        if (!std::filesystem::is_regular_file(from)) continue; // moved by an earlier, interrupted join
        // A failure here leaves the earlier frames moved. rename works only within one file
        // system, so both patterns must lie on the same one.
        if (std::rename(from.c_str(), to.c_str()) != 0)
            throw RenderError("cannot move " + from + " to " + to + ": " + std::strerror(errno));
    }
}

} // namespace

void JoinFrames(const RenderOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    // The range is computed from the options, not from the files found, so the clip, rate and
    // piece options must be those of the render.
    const FrameRange range = PieceRange(options.pieces, FrameCount(EffectiveClip(options), options.fps));
    const bool moving = options.outputKind == OutputKind::PngSequence;
    RequireFrames(options, range, moving);
    if (moving) {
        MoveFrames(options, range);
    } else {
        auto frameName = [&](long long i) {
            return FormatFrameName(options.pieces.encodeFrames, i + options.pieces.startNumber);
        };
        // The first frame is read before the encoder starts, so that a sequence of the
        // wrong size leaves no output at all.
        Frame frame = ReadFrame(frameName(range.first), options.size);
        // Any exception from here on destroys the writer without Finish, which removes the partial
        // video.
        const auto writer = CreateFrameWriter(options);
        Progress progress("join", range.Count(), !options.quiet);
        for (long long i = range.first; i <= range.last; ++i) {
            // The first frame is already in hand from the size check above.
            if (i != range.first) frame = ReadFrame(frameName(i), options.size);
            writer->Write(frame, i);
            // Counts from one: for frames 100 to 199, index 100 reports 1 and index 199 reports
            // 100.
            progress.Update(i - range.first + 1);
            StopIfInterrupted("nothing written to " + options.output);
        }
        progress.Finish();
        // The video gets its name only here, so the closing message is printed after the output is
        // in place.
        writer->Finish();
    }
    if (!options.quiet)
        std::printf("%s %lld frame%s of %s into %s in %.1f s\n", moving ? "moved" : "encoded", range.Count(),
                    range.Count() == 1 ? "" : "s", options.pieces.encodeFrames.c_str(), options.output.c_str(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

} // namespace lumivo::cli
