# Preprocesses one header of every layer with the include paths each other layer
# compiles with, and compares what resolves against the layer order of src/CMakeLists.txt:
#   engine -> effect -> particles, simulation, render, framework
#   render -> framework -> device -> programs, image, base;  simulation -> device
# (particles needs only programs; image, the sprite decoders, and base, the UTF-8 codec,
# nothing). A higher or sibling layer's header must be missing, a lower one's must
# resolve with everything it includes. The public headers (lumivo/ILumivo*.h) are for
# effect/ and the hosts alone. The hosts (each host target's include paths) see the
# public headers, hosts/common and base/, and no layer of the engine.
# Arguments: -DCXX=compiler -DSOURCE_DIR=src -DHOSTS_DIR=hosts -DINCLUDES_<layer>=dir|dir|...
#            -DHOSTS=name;name... -DINCLUDES_<host>=dir|dir|...
cmake_minimum_required(VERSION 3.20)
set(layers base image programs device framework particles simulation render effect engine)
set(below_base "")
set(below_image "")
set(below_programs "")
set(below_device programs image base)
set(below_framework device programs image base)
set(below_particles programs)
set(below_simulation device programs image base)
set(below_render framework device programs image base)
set(below_effect particles simulation render framework device programs image base public)

string(REPLACE "|" ";" hosts "${HOSTS}")
foreach(host ${hosts})
  set(below_${host} base public common)
endforeach()

# The headers that stand for each layer: one of each, all of the public ones.
foreach(to ${layers})
  file(GLOB headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${to}/*.h)
  list(FILTER headers EXCLUDE REGEX "^engine/ILumivo")
  list(SORT headers)
  if(NOT headers)
    message(FATAL_ERROR "no header found in ${SOURCE_DIR}/${to}")
  endif()
  list(GET headers 0 headers_${to})
endforeach()
file(GLOB public RELATIVE ${SOURCE_DIR}/engine ${SOURCE_DIR}/engine/ILumivo*.h)
list(TRANSFORM public PREPEND "lumivo/" OUTPUT_VARIABLE headers_public)
file(GLOB common RELATIVE ${HOSTS_DIR}/common ${HOSTS_DIR}/common/*.h)
list(SORT common)
list(GET common 0 headers_common)

set(failures "")
set(checked 0)
foreach(from base image programs device framework particles simulation render effect ${hosts})
  string(REPLACE "|" ";" dirs "${INCLUDES_${from}}")
  if(NOT dirs AND NOT from STREQUAL "base")
    message(FATAL_ERROR "no include directories given for ${from}")
  endif()
  set(flags "")
  foreach(dir ${dirs})
    if(dir MATCHES "/layer-roots/" OR dir MATCHES "^${HOSTS_DIR}/")
      list(APPEND flags "-I${dir}")
    elseif(NOT dir STREQUAL "/usr/include") # the compiler searches that one itself
      list(APPEND flags "-isystem${dir}")
    endif()
  endforeach()
  foreach(to ${layers} public common)
    if(to STREQUAL from OR (to STREQUAL "common" AND NOT from IN_LIST hosts))
      continue()
    endif()
    foreach(header ${headers_${to}})
      set(expect_found FALSE)
      if(to IN_LIST below_${from})
        set(expect_found TRUE)
      endif()
      set(probe ${CMAKE_CURRENT_BINARY_DIR}/layer-probe-${from}.cpp)
      file(WRITE ${probe} "#include \"${header}\"\n")
      execute_process(COMMAND ${CXX} -std=c++20 -E -o /dev/null ${flags} ${probe}
                      RESULT_VARIABLE rc ERROR_VARIABLE err)
      math(EXPR checked "${checked} + 1")
      if(expect_found AND NOT rc EQUAL 0)
        string(APPEND failures "${from}/ cannot include ${header}, which it may use:\n${err}\n")
      elseif(NOT expect_found)
        if(rc EQUAL 0)
          string(APPEND failures "${from}/ can include ${header}, which is not below it\n")
        elseif(NOT err MATCHES "${header}: No such file")
          string(APPEND failures "${from}/ including ${header} failed for another reason:\n${err}\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${checked} includes between layers and hosts behave as the layer order says")
