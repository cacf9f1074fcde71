// A PNG sequence written by encoders on threads of their own, so that writing frames costs
// no more than rendering them: the render hands each frame over and goes on.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrameWriters.h"

namespace lumivo::cli {

class PngSequenceWriter final : public FrameWriter {
  public:
    // fingerprint goes into every file (SettingsFingerprint); encoders: how many threads
    // encode at once (at least one).
    PngSequenceWriter(std::string pattern, bool alpha, std::string fingerprint, int encoders);
    // Waits for the frames handed over: each is written whole or not at all.
    ~PngSequenceWriter() override;

    // Copies the frame into the queue, waiting while it is full. Throws the RenderError of
    // a frame that failed before.
    void Write(const Frame& frame, long long index) override;
    // Waits for every frame; throws the first failure.
    void Finish() override;

  private:
    struct Job {
        Frame frame;
        long long index;
    };
    void Encode();
    void Stop();
    void ThrowFailure();

    std::string m_Pattern;
    bool m_Alpha;
    std::string m_Fingerprint;
    size_t m_Depth;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<Job> m_Queue;
    size_t m_Busy = 0;
    bool m_Closing = false;
    std::exception_ptr m_Failure;
    std::vector<std::thread> m_Encoders;
};

// Encoder threads for this process: half the processors it may use (the render takes the
// rest), from one to eight.
int SequenceEncoderCount();

} // namespace lumivo::cli
