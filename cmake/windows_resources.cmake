# The Windows program's version block and application manifest, both
# stamped with the project's version.
enable_language(RC)
set(LW_RESOURCE_DIR ${CMAKE_BINARY_DIR}/generated/resources)
configure_file(src/app/windows/linewatcher.manifest.in ${LW_RESOURCE_DIR}/linewatcher.manifest @ONLY)
configure_file(src/app/windows/linewatcher.rc.in ${LW_RESOURCE_DIR}/linewatcher.rc @ONLY)
target_sources(linewatcher PRIVATE ${LW_RESOURCE_DIR}/linewatcher.rc)
set_source_files_properties(${LW_RESOURCE_DIR}/linewatcher.rc PROPERTIES
  OBJECT_DEPENDS ${LW_RESOURCE_DIR}/linewatcher.manifest)
