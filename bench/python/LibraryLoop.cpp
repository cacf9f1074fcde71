// The library alone, driven as a C++ host drives it, for module_overhead.py: an engine set
// up as lumivo.Effect sets one up, and a loop that puts the background into the engine's
// frame (one copy, as a host fills its frame) and calls SeekTo and Render. The difference
// between this loop and Effect.render over the same frames is what the Python module adds.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstring>

#include "EffectRecipe.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using lumivo::python::EffectRecipe;

class LibraryLoop {
  public:
    LibraryLoop(const std::string& libraryPath, const std::vector<std::string>& media, int preset, int width,
                int height, double duration)
        : m_Library(lumivo::host::EngineLibrary::Open(libraryPath)) {
        EffectRecipe recipe;
        recipe.preset = preset;
        recipe.width = width;
        recipe.height = height;
        recipe.duration = duration;
        for (const std::string& directory : media)
            m_Media.emplace_back(directory);
        m_Engine = lumivo::python::BringUpEngine(*m_Library, recipe, m_Media);
        const size_t bytes = size_t(width) * size_t(height) * 4;
        m_Background.resize(bytes);
        for (size_t i = 0; i < bytes; ++i)
            m_Background[i] = uint8_t(i % 4 == 3 ? 255 : i * 7);
        m_Frame.resize(bytes);
        m_Engine.engine->SetOutputFrame(m_Frame.data(), width, height, 0);
    }

    // Seconds the frames at these times take, the interpreter lock released.
    double TimeFrames(const std::vector<double>& times) {
        py::gil_scoped_release unlocked;
        const auto start = std::chrono::steady_clock::now();
        for (double t : times) {
            std::memcpy(m_Frame.data(), m_Background.data(), m_Frame.size());
            m_Engine.engine->SeekTo(t);
            m_Engine.engine->Render();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

  private:
    std::unique_ptr<lumivo::host::EngineLibrary> m_Library;
    std::vector<std::filesystem::path> m_Media;
    lumivo::host::PreparedEngine m_Engine;
    std::vector<uint8_t> m_Background, m_Frame;
};

} // namespace

PYBIND11_MODULE(lumivo_library_loop, m) {
    py::class_<LibraryLoop>(m, "LibraryLoop")
        .def(py::init<const std::string&, const std::vector<std::string>&, int, int, int, double>(), "library"_a,
             "media"_a, "preset"_a, "width"_a, "height"_a, "duration"_a)
        .def("time_frames", &LibraryLoop::TimeFrames, "times"_a);
}
