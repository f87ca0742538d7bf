# Two builds of one commit give the same bytes, wherever the tree lies and
# whenever it is built: no build path and no build time in the program.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Paths in __FILE__ (the assertions of the standard headers) and in any
  # debug info are given relative to the tree; the build tree's own last,
  # as it wins where it lies inside the source tree. Release builds only
  # (the windows and static presets, the ones shipped): a debugger of the
  # others finds the sources by their full paths.
  add_compile_options("$<$<CONFIG:Release,MinSizeRel>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>"
                      "$<$<CONFIG:Release,MinSizeRel>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>")
endif()
if(WIN32)
  # The linker would stamp the PE header with the time of the link.
  add_link_options(-Wl,--no-insert-timestamp)
endif()
