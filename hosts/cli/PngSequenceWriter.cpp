// The queue between the render and the PNG encoders.
#include "PngSequenceWriter.h"

#include <sched.h>

#include <algorithm>

#include "Options.h"
#include "PngOutput.h"

namespace lumivo::cli {

// Carries frames from the rendering thread through a bounded queue to encoder threads, which write
// one PNG each per job. One mutex guards the queue, the busy count, the closing flag and the first
// failure. A single condition variable announces changes to them, so each waiter tests its own
// condition. A failure reaches the caller through Write or Finish; destruction only drains the
// queue and joins the threads.
int SequenceEncoderCount() {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    const int cpus = sched_getaffinity(0, sizeof mine, &mine) == 0 ? CPU_COUNT(&mine) : 1;
    return std::clamp(cpus / 2, 1, 8);
}

PngSequenceWriter::PngSequenceWriter(std::string pattern, bool alpha, std::string fingerprint, int encoders)
    : m_Pattern(std::move(pattern)), m_Alpha(alpha), m_Fingerprint(std::move(fingerprint)),
      m_Depth(static_cast<size_t>(std::max(1, encoders)) * 2) {
    // The threads use the other members at once; m_Encoders is declared last, so those are already
    // constructed.
    for (int i = 0; i < std::max(1, encoders); ++i)
        m_Encoders.emplace_back([this] { Encode(); });
}

PngSequenceWriter::~PngSequenceWriter() { Stop(); }

void PngSequenceWriter::Encode() {
    for (;;) {
        std::unique_lock lock(m_Mutex);
        m_Changed.wait(lock, [this] { return !m_Queue.empty() || m_Closing; });
        if (m_Queue.empty()) return;
        Job job = std::move(m_Queue.front());
        m_Queue.pop_front();
        // Counted under the same lock as the pop, or Finish could see an empty queue and no busy
        // encoder while this frame is still unwritten.
        ++m_Busy;
        m_Changed.notify_all();
        const bool failed = m_Failure != nullptr;
        lock.unlock();
        std::exception_ptr failure;
        // After a failure the rest are dropped: the render stops at its next frame.
        if (!failed) {
            try {
                WritePng(FormatFrameName(m_Pattern, job.index), job.frame, m_Alpha, m_Fingerprint);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        lock.lock();
        --m_Busy;
        if (failure && !m_Failure) m_Failure = failure;
        m_Changed.notify_all();
    }
}

void PngSequenceWriter::ThrowFailure() {
    if (m_Failure) std::rethrow_exception(m_Failure);
}

void PngSequenceWriter::Write(const Frame& frame, long long index) {
    std::unique_lock lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_Queue.size() < m_Depth || m_Failure; });
    ThrowFailure();
    m_Queue.push_back(Job{frame, index});
    m_Changed.notify_all();
}

void PngSequenceWriter::Finish() {
    {
        std::unique_lock lock(m_Mutex);
        m_Changed.wait(lock, [this] { return (m_Queue.empty() && m_Busy == 0) || m_Failure; });
    }
    Stop();
    ThrowFailure();
}

void PngSequenceWriter::Stop() {
    {
        std::lock_guard lock(m_Mutex);
        m_Closing = true;
    }
    m_Changed.notify_all();
    // Joined threads are skipped, so the destructor may call Stop again after Finish.
    for (std::thread& encoder : m_Encoders)
        if (encoder.joinable()) encoder.join();
}

} // namespace lumivo::cli
