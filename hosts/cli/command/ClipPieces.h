// Pieces of a clip, for farms and resumed renders: which of the clip's frames one run
// renders (--frames, --shard), how sequence files are numbered (--start-number), which
// frames a rerun leaves alone (--skip-existing), and the join of a rendered PNG
// sequence into the output (--encode-frames). Frames are pure functions of the
// settings and the time, so any piece rendered anywhere holds the bytes of one run.
#pragma once

#include <optional>
#include <string>

namespace lumivo::cli {

// Frame indices of the clip, first to last inclusive; empty when last < first.
struct FrameRange {
    long long first = 0;
    long long last = -1;

    long long Count() const { return last < first ? 0 : last - first + 1; }
};

// The index-th (from 0) of count contiguous blocks of the clip's frames.
struct Shard {
    long long index = 0;
    long long count = 1;
};

struct PieceOptions {
    std::optional<FrameRange> frames;
    std::optional<Shard> shard;
    long long startNumber = 0;
    bool skipExisting = false;
    // A PNG sequence to join into the output instead of rendering.
    std::string encodeFrames;
};

// "A:B" with 0 <= A <= B. Throws UsageError.
FrameRange ParseFrameRange(const std::string& flag, const std::string& text);
// "I/N" with 0 <= I < N. Throws UsageError.
Shard ParseShard(const std::string& flag, const std::string& text);
// A whole number from 0. Throws UsageError.
long long ParseStartNumber(const std::string& flag, const std::string& text);

// The shard's block of the range: blocks differ in size by at most one frame (the
// longer ones first) and together cover the range in order. Empty when the range has
// fewer frames than there are shards and this one gets none.
FrameRange ShardOf(FrameRange range, Shard shard);

// The frames this run covers out of a clip of this many: all of them, the --frames
// range, and within either the --shard block.
FrameRange PieceRange(const PieceOptions& pieces, long long clipFrames);

// Throws UsageError when the piece options ask for something the output cannot do.
// sequenceOutput: the output is a PNG sequence; videoOutput: an encoded video.
void CheckPieceOptions(const PieceOptions& pieces, bool sequenceOutput, bool videoOutput, long long clipFrames);

} // namespace lumivo::cli
