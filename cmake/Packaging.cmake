# `make package`: one Debian package, lumivo_<version>_amd64.deb, from CPack's DEB generator, of
# everything `cmake --install` puts under /usr. The tree it packs is configured with
# -DCMAKE_INSTALL_PREFIX=/usr and the frei0r plugins in /usr/lib/frei0r-1 (scripts/make-package.sh),
# so that every host finds its part with nothing set: MLT, ffmpeg and GStreamer their frei0r
# plugins, Kdenlive and Shotcut their descriptions, OBS its module, /usr/bin/python3 the module.
# One package rather than a runtime/-dev/python3- split: the plugins, the module and the tools all
# need the one library beside them, and the headers are two small files (see the README).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Lumivo developers <dev@lumivo.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A build number a later build raises, so that one build's package upgrades to the next.
set(LUMIVO_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the package")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LUMIVO_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://lumivo.invalid/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "particle effects for video editors, OBS Studio and the command line")
# The synopsis comes from the summary; this is the text under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Lumivo renders particle effects (snow, fountains, jets, bubbles, star fields,
bursts) over video. This package holds the engine library, lumivo-render and
lumivo-farm, frei0r plugins for ffmpeg, GStreamer and MLT, the Kdenlive and
Shotcut descriptions, the OBS Studio source Lumivo Particles, the Python
module lumivo, and the headers, pkg-config and CMake files for host developers.")
# Libraries from what the files link (dpkg-shlibdeps); the engine itself is loaded with dlopen
# by the plugins and found beside them. ffmpeg is what lumivo-render encodes with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside them, what the Python module needs: the interpreter it was built for and numpy.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND)
  math(EXPR lumivo_python_next "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${lumivo_python_next}), python3-numpy")
endif()
# The library's soname is public: ldconfig runs through the trigger on install and removal (CPack
# also calls it from the scripts it writes for a package with a shlibs file).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "obs-studio, kdenlive, shotcut, melt")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

# What Debian asks of every package's documentation: the copyright, and the changelog compressed
# without a time stamp (so that two builds of one version make the same file).
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/debian/changelog.Debian
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian)
add_custom_target(lumivo_package_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumivo)
include(CPack)
