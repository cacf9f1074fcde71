// Large byte moves (copies, clears) split into fixed pieces on oneTBB: one core cannot
// saturate memory bandwidth, two or more come close. The pieces do not depend on the
// number of workers, and each piece writes bytes no other piece touches.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstddef>

namespace lumivo::device {

// Runs body(begin, end) over [0, count) in pieces of `piece` units; a range of one piece
// runs on the caller's thread. The body must be safe to repeat: if the scheduler cannot
// start tasks, the whole range runs again on the caller's thread.
template <class Body> void ForEachPiece(size_t count, size_t piece, const Body& body) {
    if (count == 0) return;
    piece = std::max<size_t>(piece, 1);
    const size_t pieces = (count + piece - 1) / piece;
    if (pieces == 1) {
        body(size_t{0}, count);
        return;
    }
    try {
        // Isolated like every parallel step of the device: a waiting worker never takes
        // up the host's outer work.
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, pieces, 1),
                [&](const tbb::blocked_range<size_t>& range) {
                    for (size_t p = range.begin(); p != range.end(); ++p)
                        body(p * piece, std::min(count, (p + 1) * piece));
                },
                tbb::simple_partitioner());
        });
    } catch (...) {
        body(size_t{0}, count);
    }
}

// Bytes per piece of a large copy: big enough that a task costs nothing beside it,
// small enough that two to eight workers share a frame evenly.
inline constexpr size_t kCopyPieceBytes = size_t{256} << 10;

} // namespace lumivo::device
