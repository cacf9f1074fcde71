// Where the plugin finds the engine library and the particle images: relative to the plugin's
// own file (build tree or install prefix), so that neither the host's executable directory
// nor its current directory matters. The rules are those every host shares (ModulePaths.h).
#ifndef LUMIVO_FREI0R_PLUGINPATHS_H
#define LUMIVO_FREI0R_PLUGINPATHS_H

#include <string>
#include <vector>

namespace lumivo::frei0r {

// Engine library files to try, most specific first; the last entry is the bare library name
// for the system's own search.
std::vector<std::string> EngineLibraryCandidates();

// A preset's own image name as the engine should get it: the path of the file in our media
// when it is there, else the name unchanged (the engine then searches itself).
std::string ResolvePresetImage(const std::string& name);

// A host-given image name: absolute names and names of files that exist relative to the
// current directory stay as they are; a bare name found in the media is taken from there;
// anything else is passed on unchanged.
std::string ResolveHostImage(const std::string& name);

} // namespace lumivo::frei0r

#endif
