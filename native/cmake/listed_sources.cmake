# quarnelo_listed_sources(OUT PART...): the .cpp files of the parts of
# src/sources.txt (its top says how it is written) named after OUT, for the
# native build and the Python extension (python/CMakeLists.txt). Needs
# QUARNELO_SRC and QUARNELO_SOURCE_LIST.
function(quarnelo_listed_sources out)
  file(STRINGS ${QUARNELO_SOURCE_LIST} entries REGEX "^[a-z-]+[ \t]+[^ \t]")
  set(sources)
  foreach(entry ${entries})
    string(REGEX REPLACE "^([a-z-]+)[ \t]+([^ \t]+).*$" "\\1;\\2" parts "${entry}")
    list(GET parts 0 part)
    list(GET parts 1 path)
    if(NOT part IN_LIST ARGN)
      continue()
    endif()
    if(path MATCHES "\\.cpp$")
      list(APPEND sources ${QUARNELO_SRC}/${path})
    elseif(IS_DIRECTORY ${QUARNELO_SRC}/${path})
      file(GLOB found CONFIGURE_DEPENDS ${QUARNELO_SRC}/${path}/*.cpp)
      list(APPEND sources ${found})
    else()
      message(FATAL_ERROR "src/sources.txt lists ${path}, which src/ does not hold")
    endif()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

