// The frame ranges of clip pieces and the checks on the options that ask for them.
#include "ClipPieces.h"

#include "Errors.h"
#include "Options.h"

namespace lumivo::cli {
namespace {

// Turns the texts of --frames, --shard and --start-number into checked values, works out which
// frames of the clip one run covers, and refuses combinations the output cannot serve. The parsers
// check each value alone; CheckPieceOptions needs the clip's length and compares the values with
// it. PieceRange clamps nothing, so it relies on both having passed. Ranges include both ends
// throughout, which is why sizes become last indices by subtracting one.
constexpr long long kMaxStartNumber = 1000000000;

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// The two whole numbers either side of the separator, or nothing when the text is not
// of that form.
std::optional<std::pair<long long, long long>> SplitPair(const std::string& flag, const std::string& text,
                                                         char separator) {
    const size_t at = text.find(separator);
    // Only the first separator splits: "1:2:3" leaves "2:3" as the second part, which ParseInteger
    // refuses.
    if (at == std::string::npos) return std::nullopt;
    try {
        return std::make_pair(ParseInteger(flag, text.substr(0, at)), ParseInteger(flag, text.substr(at + 1)));
    } catch (const UsageError&) {
        // ParseInteger's message would speak of one number; returning nothing lets the caller name
        // the whole form it expects.
        return std::nullopt;
    }
}

} // namespace

FrameRange ParseFrameRange(const std::string& flag, const std::string& text) {
    const auto pair = SplitPair(flag, text, ':');
    if (!pair || pair->first < 0 || pair->second < pair->first)
        throw UsageError(flag + " needs FIRST:LAST frame indices from 0, FIRST <= LAST (both rendered), not " +
                         Quote(text));
    return FrameRange{pair->first, pair->second};
}

Shard ParseShard(const std::string& flag, const std::string& text) {
    const auto pair = SplitPair(flag, text, '/');
    // A count below 1 has to be refused here, because ShardOf divides by it.
    if (!pair || pair->second < 1 || pair->first < 0 || pair->first >= pair->second)
        throw UsageError(flag + " needs I/N with 0 <= I < N (the I-th of N pieces, counted from 0), not " +
                         Quote(text));
    return Shard{pair->first, pair->second};
}

long long ParseStartNumber(const std::string& flag, const std::string& text) {
    const long long number = ParseInteger(flag, text);
    if (number < 0 || number > kMaxStartNumber)
        throw UsageError(flag + " must be from 0 to " + std::to_string(kMaxStartNumber) + ", not " + text);
    return number;
}

// Ten frames 0 to 9 in 4 shards: base 2, extra 2, so the sizes are 3, 3, 2, 2. Shard 2 starts at 0
// + 2 * 2 + min(2, 2) = 6 and ends at 7.
FrameRange ShardOf(FrameRange range, Shard shard) {
    const long long frames = range.Count();
    const long long base = frames / shard.count;
    const long long extra = frames % shard.count;
    // The first `extra` shards take one frame more than the rest.
    const long long first = range.first + shard.index * base + std::min(shard.index, extra);
    const long long size = base + (shard.index < extra ? 1 : 0);
    // A size of 0 makes last one less than first, the form that FrameRange counts as empty.
    return FrameRange{first, first + size - 1};
}

FrameRange PieceRange(const PieceOptions& pieces, long long clipFrames) {
    FrameRange range{0, clipFrames - 1};
    // The order matters: --frames replaces the whole clip first, and the shard then divides what
    // is left.
    if (pieces.frames) range = *pieces.frames;
    if (pieces.shard) range = ShardOf(range, *pieces.shard);
    return range;
}

void CheckPieceOptions(const PieceOptions& pieces, bool sequenceOutput, bool videoOutput, long long clipFrames) {
    const bool clipOutput = sequenceOutput || videoOutput;
    if (!clipOutput && (pieces.frames || pieces.shard || !pieces.encodeFrames.empty()))
        throw UsageError(std::string(pieces.encodeFrames.empty() ? "--frames and --shard" : "--encode-frames") +
                         " need a clip output: a PNG sequence (NAME_%04d.png) or a video");
    // Testing last is enough, since ParseFrameRange has made sure that first is not above it.
    if (pieces.frames && pieces.frames->last >= clipFrames)
        throw UsageError("--frames " + std::to_string(pieces.frames->first) + ":" +
                         std::to_string(pieces.frames->last) + " goes past the clip, whose frames are 0 to " +
                         std::to_string(clipFrames - 1));
    if (pieces.startNumber != 0 && !sequenceOutput && pieces.encodeFrames.empty())
        throw UsageError("--start-number numbers the files of a PNG sequence (NAME_%04d.png)");
    if (pieces.skipExisting && !sequenceOutput && pieces.encodeFrames.empty())
        throw UsageError("--skip-existing leaves the finished frames of a PNG sequence (NAME_%04d.png); "
                         "a video is written whole");
    if (!pieces.encodeFrames.empty() && ClassifyOutput(pieces.encodeFrames) != OutputKind::PngSequence)
        throw UsageError("--encode-frames needs the name of a PNG sequence with %d, for example frame_%04d.png, not " +
                         Quote(pieces.encodeFrames));
}

} // namespace lumivo::cli
