// The figures lumivo-bench collects, printed as one table with the targets and written
// as JSON.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace lumivo::bench {

// One preset at one frame size on one number of workers. Seek figures do not depend on
// the frame size (SeekTo draws nothing) and are measured once per preset and workers.
struct Row {
    std::string Preset;
    int32_t Width = 0, Height = 0;
    int32_t Workers = 0;
    int32_t Particles = 0;
    double PlaybackMs = 0, PlaybackPlainMs = 0; // SeekTo + Render per frame
    double PlaybackCovered = 0;                 // mean covered pixels of the rendered playback frames
    double SeekMs = 0, SeekPlainMs = 0;         // random seeks over 0..60 s, per seek
    double FarSeekMs = 0, FarSeekPlainMs = 0;   // one seek to 3600 s from a new engine
    bool FarSeekPlainEstimated = false;         // plain figure scaled from a shorter seek
    double RenderMs = 0;                        // Render of one busy frame, fastest repetition
    double DrawMs = 0;                          // the draw within it, fastest repetition
    double CopyMs = 0;                          // a plain copy of the frame in and out, fastest, in turns with Render
    int64_t CoveredPixels = 0;                  // fragments of that frame: pixels once per covering square
    double PeakMegabytes = 0;                   // resident memory the engine added at its peak
    bool PeakExact = true;                      // false: the process's own peak above the start
};

// The forward-jump target: 300 ticks of Fountain's 20000 particles on one worker.
struct JumpFigures {
    bool Measured = false;
    int32_t Particles = 0, Ticks = 0;
    double FusedMs = 0, PlainMs = 0;
};

// Render alone of one busy frame of a preset at 1, 2, 4 and 8 workers (as the machine allows).
struct ScalingPoint {
    int32_t Workers = 0;
    double RenderMs = 0, DrawMs = 0;
    int64_t CoveredPixels = 0;
};
struct DrawScaling {
    std::string Preset;
    int32_t Width = 0, Height = 0;
    std::vector<ScalingPoint> Points; // Points[0] is one worker
};

// The same render timed before and after the run: on a shared machine the speed of a
// core can change by a factor of two or more over minutes, and this shows whether it did.
struct ReferenceFigures {
    bool Measured = false;
    std::string What;
    double StartMs = 0, EndMs = 0;
};

// One seek to 3600 s from a new engine with an emitter path of Keys keys and without,
// fastest of a few taken in turns.
struct PathSeekFigures {
    std::string Preset;
    int32_t Workers = 0, Keys = 0;
    double WithoutMs = 0, WithMs = 0;
};
// The path's seek must stay within this factor of the seek without one.
inline constexpr double kPathSeekTargetRatio = 2.0;

struct Report {
    int32_t Cores = 0;
    std::string Isa;
    ReferenceFigures Reference;
    std::string Notes; // how the figures were taken, where not as by default (no quotes)
    std::vector<Row> Rows;
    JumpFigures Jump;
    double FountainFarSeekOneWorkerMs = -1; // from the rows, when measured
    std::vector<DrawScaling> Scaling;
    std::vector<PathSeekFigures> PathSeeks;
};

void PrintReport(const Report& report, std::ostream& out);
void WriteJson(const Report& report, std::ostream& out);

} // namespace lumivo::bench
