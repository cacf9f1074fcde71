// Where the plugin finds the engine library and the particle images: relative to the plugin's
// own file (build tree or install prefix), so that neither the host's executable directory
// nor its current directory matters. Also the UTF-8 <-> wide conversions for file names.
#ifndef LUMIVO_FREI0R_PLUGINPATHS_H
#define LUMIVO_FREI0R_PLUGINPATHS_H

#include <string>
#include <string_view>
#include <vector>

namespace lumivo::frei0r {

// Absolute directory of the loaded plugin file; empty when it cannot be told.
const std::string& PluginDirectory();

// Engine library files to try, most specific first; the last entry is the bare library name
// for the system's own search.
std::vector<std::string> EngineLibraryCandidates();

// The first existing media directory of the build tree or the installation; empty if none.
const std::string& MediaDirectory();

// A preset's own image name as the engine should get it: the absolute path in the media
// directory when there is one, else the name unchanged (the engine then searches itself).
std::string ResolvePresetImage(const std::string& name);

// A host-given image name: absolute names and names of files that exist relative to the
// current directory stay as they are; a bare name found in the media directory is taken from
// there; anything else is passed on unchanged.
std::string ResolveHostImage(const std::string& name);

// Invalid UTF-8 decodes to U+FFFD, so a bad name just names no file.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(const wchar_t* text);

} // namespace lumivo::frei0r

#endif
