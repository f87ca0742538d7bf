# The Windows program's version block and application manifest, both
# stamped with the project's version.
enable_language(RC)
set(LW_RESOURCE_DIR ${CMAKE_BINARY_DIR}/generated/resources)
configure_file(src/app/windows/linewatcher.manifest.in ${LW_RESOURCE_DIR}/linewatcher.manifest @ONLY)
configure_file(src/app/windows/linewatcher.rc.in ${LW_RESOURCE_DIR}/linewatcher.rc @ONLY)
target_sources(linewatcher PRIVATE ${LW_RESOURCE_DIR}/linewatcher.rc)
set_source_files_properties(${LW_RESOURCE_DIR}/linewatcher.rc PROPERTIES
  OBJECT_DEPENDS ${LW_RESOURCE_DIR}/linewatcher.manifest)

# The message table of the run's events, for the Event Log: windmc makes
# the Russian table from src/outputs/run_events.txt (by way of an .mc file in
# UTF-8), and linewatcher_events.rc puts it in under 0x419 and again under
# the neutral language, which a viewer in any language falls back on.
find_program(LW_WINDMC NAMES x86_64-w64-mingw32-windmc windmc REQUIRED)
set(LW_EVENTS_DIR ${CMAKE_BINARY_DIR}/generated/events)
set(lw_events_table ${LW_EVENTS_DIR}/MSG00419.bin)
add_custom_command(OUTPUT ${lw_events_table}
  COMMAND ${CMAKE_COMMAND} -DEVENTS=${LW_RUN_EVENTS} -DMC=${LW_EVENTS_DIR}/run_events.mc
          -P ${LW_RUN_EVENTS_SCRIPT}
  COMMAND ${LW_WINDMC} -C 65001 -U -h ${LW_EVENTS_DIR} -r ${LW_EVENTS_DIR}
          ${LW_EVENTS_DIR}/run_events.mc
  DEPENDS ${LW_RUN_EVENTS} ${LW_RUN_EVENTS_SCRIPT}
  COMMENT "Message table from src/outputs/run_events.txt")
file(WRITE ${LW_EVENTS_DIR}/linewatcher_events.rc.new
  "// The run events' message table: Russian, and the same as the neutral language.\n"
  "LANGUAGE 0x19, 0x1\n1 MESSAGETABLE \"${lw_events_table}\"\n"
  "LANGUAGE 0x0, 0x0\n1 MESSAGETABLE \"${lw_events_table}\"\n")
file(COPY_FILE ${LW_EVENTS_DIR}/linewatcher_events.rc.new ${LW_EVENTS_DIR}/linewatcher_events.rc
     ONLY_IF_DIFFERENT)
file(REMOVE ${LW_EVENTS_DIR}/linewatcher_events.rc.new)
target_sources(linewatcher PRIVATE ${LW_EVENTS_DIR}/linewatcher_events.rc)
set_source_files_properties(${LW_EVENTS_DIR}/linewatcher_events.rc PROPERTIES
  OBJECT_DEPENDS ${lw_events_table})
