// Routes of the studio's server.
#include "StudioServer.h"

#include <chrono>
#include <fstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "DescriptionImages.h"
#include "FrameEncoders.h"
#include "PresetNames.h"
#include "PreviewBackground.h"

namespace lumivo::studio {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Only fills in the response; httplib sends it once the handler returns, so a handler that must go
// no further still has to return after this call.
void Reply(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

// Gives the routes' refusals one shape, an object with a message. Being void, it lets a handler
// answer and leave in one statement, return Refuse(...).
void Refuse(httplib::Response& response, int status, const std::string& message) {
    Reply(response, status, json{{"message", message}});
}

// Lists the reading methods rather than the writing ones, so an unfamiliar method falls under the
// stricter checks.
bool Changes(const std::string& method) { return method != "GET" && method != "HEAD" && method != "OPTIONS"; }

// A file that cannot be opened gives an empty string, not an exception, which is why the look
// routes test for a regular file first.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An absent parameter gives the fallback, but one that is present must be a number from end to
// end: "1.5" passes, "1.5s" throws. The exception carries the parameter's name, from which the
// handlers build "t: expected a number".
double NumberParam(const httplib::Request& request, const char* name, double fallback) {
    if (!request.has_param(name)) return fallback;
    const std::string text = request.get_param_value(name);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Empty text needs its own test, since strtod then leaves end on the terminator as if all had
    // been read. The finite test stops "nan", "inf" and overflows such as "1e999", so later range
    // checks compare real numbers.
    if (text.empty() || *end != '\0' || !std::isfinite(value)) throw std::invalid_argument(name);
    return value;
}

} // namespace

// The library and the folder are kept by reference and must outlive the server. The guard stays
// null until Bind, so Token must not be called before it.
StudioServer::StudioServer(const host::EngineLibrary& library, const StudioFolder& folder, StudioPlaces places)
    : m_Library(library), m_Folder(folder), m_Places(std::move(places)), m_Server(std::make_unique<httplib::Server>()),
      m_Export(library, folder) {}

// Defined here because the header only declares httplib::Server, and unique_ptr needs the complete
// type to delete it.
StudioServer::~StudioServer() = default;

int StudioServer::Bind(int port) {
    // Before the socket is made (accepted sockets take it from there): headers and body go
    // out in two writes, and without it the body waits for a delayed acknowledgement,
    // about 40 ms a frame.
    m_Server->set_tcp_nodelay(true);
    // bind_to_port answers only true or false, so its result is turned into the port or -1; both
    // branches then fail the same test below.
    const int bound =
        port == 0 ? m_Server->bind_to_any_port("127.0.0.1") : (m_Server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    // Made after binding because the guard is given the real port, which for port 0 is known only
    // now. The handlers use the guard without a null test, so it must exist before Serve.
    m_Guard = std::make_unique<RequestGuard>(NewToken(), bound);
    Routes();
    return bound;
}

// Blocks the calling thread until Stop is called from another one; Bind must have succeeded first.
void StudioServer::Serve() { m_Server->listen_after_bind(); }

void StudioServer::Stop() {
    m_Export.Cancel();
    m_Server->stop();
}

// Registers handlers that capture this and that httplib may run on several threads at once. The
// preview's engine, choice and background are used under m_PreviewMutex, the gallery's engines
// under m_ThumbnailMutex, so a slow thumbnail does not hold up the preview.
void StudioServer::Routes() {
    httplib::Server& server = *m_Server;
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    // Each preview frame is a request of its own; a low limit would make a scrub reopen its
    // connection again and again.
    server.set_keep_alive_max_count(1000);

    // Runs before the page's files and the routes. Handled ends the request with the response as
    // filled in, Unhandled passes it on. The checks build up: the host for everything, the token
    // for the API, the origin for methods that change something.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (auto refusal = m_Guard->CheckHost(request.get_header_value("Host"))) {
            Refuse(response, refusal->status, refusal->message);
            return httplib::Server::HandlerResponse::Handled;
        }
        // Set before the token and origin checks, so their refusals carry these headers too.
        // Without no-store, a browser could reuse an old answer for the same address, such as an
        // export's progress.
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Cache-Control", "no-store");
        response.set_header("Content-Security-Policy",
                            "default-src 'self'; img-src 'self' blob: data:; style-src 'self'; frame-ancestors 'none'");
        // The page's own files need no token, so the page can load before it has one to send. With
        // position 0, rfind tests the prefix only.
        if (request.path.rfind("/api/", 0) != 0) return httplib::Server::HandlerResponse::Unhandled;
        std::string token = request.get_header_value("X-Lumivo-Token");
        // Image elements and plain links cannot send a header of their own, so reading requests
        // may carry the token in the query. A PUT with only ?token= is checked with an empty
        // token.
        if (token.empty() && !Changes(request.method)) token = request.get_param_value("token");
        if (auto refusal = m_Guard->CheckToken(token)) {
            Refuse(response, refusal->status, refusal->message);
            return httplib::Server::HandlerResponse::Handled;
        }
        // Only for changing methods: browsers may leave Origin out of a same-origin GET.
        if (Changes(request.method)) {
            if (auto refusal = m_Guard->CheckOrigin(request.get_header_value("Origin"))) {
                Refuse(response, refusal->status, refusal->message);
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Catches what a handler lets escape and answers 500 with its text. An exception_ptr can be
    // examined only by rethrowing it; one not derived from std::exception keeps the general
    // message.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr failure) {
        std::string message = "the studio failed";
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            message = error.what();
        } catch (...) {
        }
        Refuse(response, 500, message);
    });
    // httplib returns false when the directory does not exist, so a wrong page folder surfaces as
    // an exception from Bind rather than as 404s later.
    if (!server.set_mount_point("/", m_Places.page.string()))
        throw std::runtime_error("the page's files are missing: " + m_Places.page.string());

    server.Get("/api/catalog", [this](const httplib::Request&, httplib::Response& response) {
        json presets = json::array(), looks = json::array();
        for (int i = 0; i < host::kPresetCount; ++i)
            presets.push_back({{"index", i}, {"name", std::string(host::PresetName(i))}});
        // With an error code, a looks folder that cannot be opened gives an empty list instead of
        // an exception.
        std::error_code error;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_Places.media / "looks", error)) {
            if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
        }
        // Directory order is unspecified; sorting keeps the gallery in the same order from one
        // request to the next.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            looks.push_back(name);
        Reply(response, 200, json{{"presets", presets}, {"looks", looks}, {"files", m_Folder.List(".json")}});
    });
    // Read anew at each request, so an edited schema shows without a restart.
    server.Get("/api/schema", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(ReadWhole(m_Places.schema), "application/json");
    });
    // The pattern must match the whole path and admits neither dot nor slash, so a name stands for
    // one file directly inside looks.
    server.Get(R"(/api/look/([a-z0-9-]+))", [this](const httplib::Request& request, httplib::Response& response) {
        const fs::path path = m_Places.media / "looks" / (request.matches[1].str() + ".json");
        std::error_code error;
        if (!fs::is_regular_file(path, error))
            return Refuse(response, 404, "no look named " + request.matches[1].str());
        response.set_content(ReadWhole(path), "application/json");
    });

    // The gallery's thumbnails: /api/thumbnail/NAME (a look) or /api/thumbnail/N (a preset)
    // ?t=seconds, each from an engine of its own kept for the next frame of its animation.
    server.Get(R"(/api/thumbnail/([a-z0-9-]+))", [this](const httplib::Request& request, httplib::Response& response) {
        double t;
        try {
            t = NumberParam(request, "t", 1.5);
        } catch (const std::invalid_argument& bad) {
            return Refuse(response, 400, std::string(bad.what()) + ": expected a number");
        }
        if (t < 0 || t > 1e6) return Refuse(response, 400, "t out of range");
        const std::string name = request.matches[1].str();
        // Held through lookup, creation, rendering and encoding: a request for another name may
        // clear the map, which would destroy an engine still in use.
        std::lock_guard lock(m_ThumbnailMutex);
        auto found = m_Thumbnails.find(name);
        if (found == m_Thumbnails.end()) {
            EffectChoice choice;
            const std::optional<int> preset = host::FindPreset(name);
            const fs::path look = m_Places.media / "looks" / (name + ".json");
            std::error_code error;
            // Only a name made of digits may choose a preset, so a look that shares its name with
            // a preset is still reached as a look. A number that is no preset falls through to the
            // look's file.
            if (name.find_first_not_of("0123456789") == std::string::npos && preset) {
                choice.preset = *preset;
            } else if (fs::is_regular_file(look, error)) {
                choice.description = ReadWhole(look);
            } else {
                return Refuse(response, 404, "no look or preset " + name);
            }
            // Bounds the engines kept: the 65th name drops the other 64, which are rebuilt when
            // next asked for. Coming after the name is resolved, it is not triggered by unknown
            // names.
            if (m_Thumbnails.size() >= 64) m_Thumbnails.clear();
            // The engine is built before anything is inserted, so a failure leaves no empty entry
            // and the next request tries again.
            try {
                found = m_Thumbnails
                            .emplace(name, std::make_unique<StudioEngine>(m_Library, kThumbnailWidth, kThumbnailHeight,
                                                                          choice, m_Places.media.string()))
                            .first;
            } catch (const std::exception& failure) {
                return Refuse(response, 500, failure.what());
            }
        }
        StudioEngine& engine = *found->second;
        // The engine is reused along with its pixels, so the last frame is wiped before the next
        // is drawn; the preview fills in its background at the same point.
        std::fill(engine.Pixels().begin(), engine.Pixels().end(), uint8_t{0});
        engine.Render(t);
        response.set_content(EncodeJpeg(engine.Pixels().data(), kThumbnailWidth, kThumbnailHeight, 80), "image/jpeg");
    });

    // The effect the preview shows: a description in the body, or ?preset=N with none.
    server.Post("/api/effect", [this](const httplib::Request& request, httplib::Response& response) {
        EffectChoice choice;
        try {
            choice.duration = NumberParam(request, "duration", 10.0);
            // Fractions are cut off before the range check: 2.7 selects preset 2.
            choice.preset = static_cast<int>(NumberParam(request, "preset", 0));
            choice.fpsNumerator = static_cast<int>(NumberParam(request, "fps", 30));
        } catch (const std::invalid_argument& bad) {
            return Refuse(response, 400, std::string(bad.what()) + ": expected a number");
        }
        if (!(choice.duration > 0 && choice.duration <= 3600) || choice.preset < 0 ||
            choice.preset >= host::kPresetCount || choice.fpsNumerator < 1 || choice.fpsNumerator > 240)
            return Refuse(response, 400, "duration, preset or fps out of range");
        choice.description = request.body;
        // The server accepts bodies 4096 bytes above this limit, so a description slightly too
        // large still gets this message instead of httplib's bare 413.
        if (choice.description.size() > static_cast<size_t>(lumivo::DESCRIPTION_MAX_BYTES))
            return Refuse(response, 413, "the description is larger than 1 MiB");
        if (!choice.description.empty()) {
            // Done before taking the lock, so checking the images does not hold up frames.
            const std::string problem = CheckDescriptionImages(choice.description, m_Folder, {m_Places.media});
            if (!problem.empty()) return Refuse(response, 422, problem);
        }
        std::lock_guard lock(m_PreviewMutex);
        // When the running engine fits the new choice, only its description is replaced. A refusal
        // leaves m_Choice as it was.
        if (m_Preview && m_Preview->Choice().SameEngine(choice)) {
            const std::string refusal = m_Preview->SetDescription(choice.description);
            if (!refusal.empty()) return Refuse(response, 422, refusal);
        } else {
            try {
                // Keeps the size last shown, so the next frame need not build the engine again;
                // 960 by 540 are also the defaults of /api/frame.
                const int width = m_Preview ? m_Preview->Width() : 960, height = m_Preview ? m_Preview->Height() : 540;
                m_Preview = std::make_unique<StudioEngine>(m_Library, width, height, choice, m_Folder.Root().string());
            } catch (const std::exception& refusal) {
                // m_Choice still holds the last accepted effect, so the next frame builds an
                // engine from that one.
                m_Preview.reset();
                return Refuse(response, 422, refusal.what());
            }
        }
        // Reached only on success. Exports and engines rebuilt for a new size start from this
        // choice.
        m_Choice = m_Preview->Choice();
        Reply(response, 200, json{{"ok", true}});
    });

    // ?t=seconds&w=&h=&format=jpeg|png&bg=color:rrggbb|checker|picture:NAME&seq=N
    server.Get("/api/frame", [this](const httplib::Request& request, httplib::Response& response) {
        double t, w, h, seq;
        try {
            t = NumberParam(request, "t", 0);
            w = NumberParam(request, "w", 960);
            h = NumberParam(request, "h", 540);
            seq = NumberParam(request, "seq", 0);
        } catch (const std::invalid_argument& bad) {
            return Refuse(response, 400, std::string(bad.what()) + ": expected a number");
        }
        if (t < 0 || t > 1e6 || w < 16 || h < 16 || w > kMaxPreviewSide || h > kMaxPreviewSide || seq < 0)
            return Refuse(response, 400, "t, w or h out of range");
        const std::string format = request.has_param("format") ? request.get_param_value("format") : "jpeg";
        if (format != "jpeg" && format != "png") return Refuse(response, 400, "format: expected jpeg or png");
        const uint64_t number = static_cast<uint64_t>(seq);
        uint64_t latest = m_LatestFrame.load();
        // Raises the newest number without ever lowering it. A failed exchange reloads latest, so
        // request 7 stops once it sees 9. It comes before the lock, so requests already waiting
        // there learn of the newer one.
        while (number > latest && !m_LatestFrame.compare_exchange_weak(latest, number)) {
        }
        std::lock_guard lock(m_PreviewMutex);
        // Checked after the wait: if 5, 6 and 7 arrive while 4 renders, 5 and 6 answer 204 and 7
        // is drawn. Number 0, the default, is never dropped.
        if (number != 0 && number < m_LatestFrame.load()) {
            response.status = 204; // superseded by a newer request
            return;
        }
        // A picture is read and decoded once, not at every frame of a scrub.
        const std::string backgroundText = request.get_param_value("bg");
        // The null test matters at first use and after a failure, when the kept text may equal the
        // new one though no background exists. The text is stored only once parsing succeeds.
        if (!m_Background || backgroundText != m_BackgroundText) {
            try {
                m_Background = std::make_unique<PreviewBackground>(PreviewBackground::Parse(backgroundText, m_Folder));
                m_BackgroundText = backgroundText;
            } catch (const std::exception& bad) {
                m_Background.reset();
                return Refuse(response, 400, bad.what());
            }
        }
        const int width = static_cast<int>(w), height = static_cast<int>(h);
        // An engine has a fixed size, so a new size means a new engine. This also restores the
        // preview after a failed change of effect.
        if (!m_Preview || m_Preview->Width() != width || m_Preview->Height() != height) {
            try {
                m_Preview =
                    std::make_unique<StudioEngine>(m_Library, width, height, m_Choice, m_Folder.Root().string());
            } catch (const std::exception& failure) {
                m_Preview.reset();
                return Refuse(response, 500, failure.what());
            }
        }
        // Must come before Render, which draws the effect over these pixels, and again for each
        // frame because the last one is still in them.
        m_Background->Fill(m_Preview->Pixels(), width, height);
        const auto start = std::chrono::steady_clock::now();
        m_Preview->Render(t);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Points into the engine's own buffer, so encoding stays under the lock; another request
        // could otherwise draw over it or replace the engine.
        const uint8_t* pixels = m_Preview->Pixels().data();
        response.set_header("X-Render-Ms", std::to_string(ms));
        if (format == "png")
            response.set_content(EncodePng(pixels, width, height), "image/png");
        else
            response.set_content(EncodeJpeg(pixels, width, height, 85), "image/jpeg");
    });

    server.Get("/api/file", [this](const httplib::Request& request, httplib::Response& response) {
        try {
            response.set_content(m_Folder.Read(request.get_param_value("path"), lumivo::DESCRIPTION_MAX_BYTES),
                                 "application/json");
        } catch (const std::exception& refusal) {
            Refuse(response, 403, refusal.what());
        }
    });
    server.Put("/api/file", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.get_param_value("path");
        // Asks for at least one character before the extension: "a.json" has 6, ".json" only 5.
        // The length test also keeps size() - 5 from wrapping below zero.
        if (name.size() < 6 || name.substr(name.size() - 5) != ".json")
            return Refuse(response, 400, "path: descriptions are saved as .json files");
        if (request.body.size() > static_cast<size_t>(lumivo::DESCRIPTION_MAX_BYTES))
            return Refuse(response, 413, "the description is larger than 1 MiB");
        try {
            m_Folder.Write(name, request.body);
        } catch (const std::exception& refusal) {
            return Refuse(response, 403, refusal.what());
        }
        Reply(response, 200, json{{"ok", true}, {"path", name}});
    });
    server.Get("/api/output", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.get_param_value("path");
        if (name.rfind("exports/", 0) != 0) return Refuse(response, 403, "only exports can be downloaded");
        try {
            // The limit is 4 GiB, shifted as size_t because an int would overflow. The whole file
            // is held in memory before it is sent.
            const std::string bytes = m_Folder.Read(name, size_t{4} << 30);
            const std::string type = name.ends_with(".mp4")    ? "video/mp4"
                                     : name.ends_with(".webm") ? "video/webm"
                                     : name.ends_with(".mov")  ? "video/quicktime"
                                                               : "image/png";
            response.set_content(bytes, type);
        } catch (const std::exception& refusal) {
            Refuse(response, 403, refusal.what());
        }
    });

    server.Post("/api/export", [this](const httplib::Request& request, httplib::Response& response) {
        // With exceptions off, malformed text gives a discarded value, which is not an object, so
        // it gets the same 400 as an array or a number.
        const json body = json::parse(request.body, nullptr, false);
        if (!body.is_object()) return Refuse(response, 400, "expected a JSON object");
        ExportRequest job;
        {
            // The export gets its own copy of the choice, so later changes to the preview do not
            // reach it; the block frees the lock before Start.
            std::lock_guard lock(m_PreviewMutex);
            job.choice = m_Choice;
        }
        try {
            // value() falls back only when the key is absent; a key of the wrong type throws and
            // is answered with 400.
            job.format = body.value("format", std::string("mp4"));
            job.name = body.value("name", std::string("export"));
            job.width = body.value("width", 1280);
            job.height = body.value("height", 720);
            job.seconds = body.value("duration", job.choice.duration);
        } catch (const json::exception&) {
            return Refuse(response, 400, "format and name are text; width, height and duration numbers");
        }
        // Empty text means the job was accepted. The 202 says that work goes on after the answer;
        // the page follows it through GET.
        const std::string refusal = m_Export.Start(job);
        if (!refusal.empty()) return Refuse(response, 409, refusal);
        Reply(response, 202, json{{"ok", true}});
    });
    server.Get("/api/export", [this](const httplib::Request&, httplib::Response& response) {
        // One copy is taken so that the five fields come from a single call.
        const ExportStatus status = m_Export.Status();
        Reply(response, 200,
              json{{"state", status.state},
                   {"done", status.done},
                   {"total", status.total},
                   {"file", status.file},
                   {"message", status.message}});
    });
    server.Delete("/api/export", [this](const httplib::Request&, httplib::Response& response) {
        m_Export.Cancel();
        Reply(response, 200, json{{"ok", true}});
    });
}

} // namespace lumivo::studio
