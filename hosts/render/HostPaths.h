// Where lumivo-render finds what it needs beside itself: its own directory (from
// /proc/self/exe), the engine library and the particle images.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivo::render {

// Directory of the running executable; empty if it cannot be read.
std::filesystem::path ExecutableDirectory();

// Directories that hold our particle images, in search order: <exe>/media in a build
// tree (the engine looks there itself), then the installed share directory.
std::vector<std::filesystem::path> MediaDirectories();

// A file of that name in the directory: exact match first, then one that differs only
// in letter case (preset names were chosen on a case-insensitive system).
std::optional<std::filesystem::path> FindInDirectory(const std::filesystem::path& directory, const std::string& name);

// UTF-8 to the engine's wide characters (UTF-32 on Linux); invalid bytes become U+FFFD.
std::wstring WidenUtf8(const std::string& text);
std::string NarrowToUtf8(const std::wstring& text);

} // namespace lumivo::render
