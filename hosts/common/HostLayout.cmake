# Included by every target's build file that needs it; defined once.
include_guard(GLOBAL)

# lumivo_host_layout(<target> <build output dir> <install dir>): gives the target's sources
# (through ThisModule.h) the way from the module's own directory to the engine library and
# the media, in the build tree and once installed.
function(lumivo_host_layout target output_dir install_dir)
  if(IS_ABSOLUTE ${install_dir})
    set(install_full ${install_dir})
  else()
    set(install_full ${CMAKE_INSTALL_PREFIX}/${install_dir})
  endif()
  file(RELATIVE_PATH build_library ${output_dir} ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
  file(RELATIVE_PATH build_media ${output_dir} ${LUMIVO_MEDIA_DIR})
  file(RELATIVE_PATH installed_library ${install_full} ${CMAKE_INSTALL_FULL_LIBDIR})
  file(RELATIVE_PATH installed_media ${install_full} ${CMAKE_INSTALL_FULL_DATADIR}/lumivo/media)
  foreach(relative build_library build_media installed_library installed_media)
    if(${relative} STREQUAL "")
      set(${relative} .)
    endif()
  endforeach()
  target_compile_definitions(${target} PRIVATE
    LUMIVO_LAYOUT_BUILD_LIBRARY="${build_library}"
    LUMIVO_LAYOUT_INSTALLED_LIBRARY="${installed_library}"
    LUMIVO_LAYOUT_BUILD_MEDIA="${build_media}"
    LUMIVO_LAYOUT_INSTALLED_MEDIA="${installed_media}"
    LUMIVO_LAYOUT_LIBRARY_ABSOLUTE="${CMAKE_INSTALL_FULL_LIBDIR}"
    LUMIVO_LAYOUT_MEDIA_ABSOLUTE="${CMAKE_INSTALL_FULL_DATADIR}/lumivo/media"
    LUMIVO_LAYOUT_ENGINE_SONAME="$<TARGET_SONAME_FILE_NAME:lumivo>")
endfunction()
