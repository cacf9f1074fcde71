// The studio's HTTP server on 127.0.0.1: the page's files, and the API the page uses
// (catalogue, effect, preview frames, files in the folder, export). Every request passes
// the RequestGuard first.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EngineLibrary.h"
#include "ExportJob.h"
#include "PreviewBackground.h"
#include "RequestGuard.h"
#include "StudioEngine.h"
#include "StudioFolder.h"

namespace httplib {
class Server;
}

namespace lumivo::studio {

struct StudioPlaces {
    std::filesystem::path page;   // the page's files (share/lumivo/studio)
    std::filesystem::path media;  // the installed images and looks/
    std::filesystem::path schema; // effect.schema.json
};

// Largest request body: a description and its JSON framing.
inline constexpr size_t kMaxBodyBytes = static_cast<size_t>(lumivo::DESCRIPTION_MAX_BYTES) + 4096;
inline constexpr int kMaxPreviewSide = 3840;
inline constexpr int kThumbnailWidth = 192, kThumbnailHeight = 108;

class StudioServer {
  public:
    StudioServer(const host::EngineLibrary& library, const StudioFolder& folder, StudioPlaces places);
    ~StudioServer();

    // Binds 127.0.0.1:port (0: a free one); returns the port. Throws std::runtime_error.
    int Bind(int port);
    const std::string& Token() const { return m_Guard->Token(); }
    // Serves until Stop.
    void Serve();
    void Stop();

  private:
    void Routes();

    const host::EngineLibrary& m_Library;
    const StudioFolder& m_Folder;
    StudioPlaces m_Places;
    std::unique_ptr<httplib::Server> m_Server;
    std::unique_ptr<RequestGuard> m_Guard;
    ExportJob m_Export;

    // The preview: one engine, one frame at a time; a request older than the newest one
    // asked for is dropped unrendered (latest wins, a scrub never queues stale frames).
    std::mutex m_PreviewMutex;
    EffectChoice m_Choice;
    std::unique_ptr<StudioEngine> m_Preview;
    std::string m_BackgroundText;
    std::unique_ptr<PreviewBackground> m_Background;
    std::atomic<uint64_t> m_LatestFrame{0};

    // The gallery's engines, one for each look or preset shown (apart from the preview).
    std::mutex m_ThumbnailMutex;
    std::map<std::string, std::unique_ptr<StudioEngine>> m_Thumbnails;
};

} // namespace lumivo::studio
