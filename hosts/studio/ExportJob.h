// The studio's one render job: the current effect rendered to a file in the folder's
// exports/ (MP4; a PNG sequence; a transparent WebM or MOV), on a thread of its own, with
// progress the page polls and a cancel. A second job is refused while one runs.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "EngineLibrary.h"
#include "StudioEngine.h"
#include "StudioFolder.h"

namespace lumivo::studio {

struct ExportRequest {
    EffectChoice choice; // its duration is the effect's (where a seamless loop repeats)
    double seconds = 10; // how much of it is rendered, from 0
    int width = 1280;
    int height = 720;
    std::string format; // mp4, png, webm, mov
    std::string name;   // letters, digits, '-' and '_'
};

struct ExportStatus {
    std::string state = "idle"; // idle, running, done, failed, cancelled
    int done = 0, total = 0;
    std::string file;    // relative to the folder, once done
    std::string message; // why it failed
};

class ExportJob {
  public:
    ExportJob(const host::EngineLibrary& library, const StudioFolder& folder);
    ~ExportJob();

    // Empty when the job started, else why not (one line).
    std::string Start(const ExportRequest& request);
    void Cancel() { m_Cancel = true; }
    ExportStatus Status() const;

  private:
    void Run(ExportRequest request);
    void Finish(const std::string& state, const std::string& file, const std::string& message);

    const host::EngineLibrary& m_Library;
    const StudioFolder& m_Folder;
    mutable std::mutex m_Mutex;
    ExportStatus m_Status;
    std::atomic<bool> m_Cancel{false};
    std::atomic<int> m_Done{0};
    std::thread m_Thread;
};

} // namespace lumivo::studio
