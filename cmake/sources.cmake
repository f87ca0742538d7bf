# The program's code, less its entry point: one library that the program
# and the tests link.
add_library(linewatcher_core STATIC
  src/app/command_line.cc
  src/app/options.cc
  src/app/run.cc
  src/app/ups_search.cc
  src/app/usage_text.cc
  src/log/console.cc
  src/log/encoded_lines.cc
  src/log/file_saves.cc
  src/log/log_writer.cc
  src/log/shown_bytes.cc
  src/log/text_file.cc
  src/log/text_tail.cc
  src/log/timestamp.cc
  src/outputs/base64.cc
  src/outputs/number_text.cc
  src/outputs/html_text.cc
  src/outputs/metrics_file.cc
  src/outputs/metrics_text.cc
  src/outputs/page_history.cc
  src/outputs/page_ownership.cc
  src/outputs/power_off.cc
  src/outputs/power_off_decision.cc
  src/outputs/run_events.cc
  src/outputs/run_outputs.cc
  src/outputs/sha256.cc
  src/outputs/state_event_rule.cc
  src/outputs/state_follow_up.cc
  src/outputs/state_record.cc
  src/outputs/status_page.cc
  src/outputs/status_page_html.cc
  src/outputs/svg_chart.cc
  src/platform/env.cc
  src/platform/file_attributes.cc
  src/platform/sid_text.cc
  src/platform/text.cc
  src/platform/time_separator.cc
  src/serial/command_exchange.cc
  src/serial/port_discovery.cc
  src/serial/port_names.cc
  src/ups/run_status.cc
  src/ups/reply_number.cc
  src/ups/status_bits.cc
  src/ups/status_query.cc
  src/ups/ups_dialogue.cc
  src/ups/ups_state.cc
)
if(WIN32)
  target_sources(linewatcher_core PRIVATE
    src/platform/account_sid_win32.cc
    src/platform/env_win32.cc
    src/platform/file_security_win32.cc
    src/platform/power_off_win32.cc
    src/platform/process_win32.cc
    src/platform/system_log_win32.cc
    src/serial/serial_port_win32.cc)
else()
  target_sources(linewatcher_core PRIVATE
    src/platform/locale_codec.cc
    src/platform/process_posix.cc
    src/platform/env_posix.cc
    src/platform/files_posix.cc
    src/platform/io_posix.cc
    src/platform/program_file_posix.cc
    src/platform/power_off_posix.cc
    src/platform/system_log_posix.cc
    src/serial/consoles_posix.cc
    src/serial/holders_posix.cc
    src/serial/ports_posix.cc
    src/serial/serial_port_posix.cc)
endif()
target_include_directories(linewatcher_core PUBLIC src)

# The program's copy of the events a run reports, made from their one
# table (src/outputs/run_events.txt); windows_resources.cmake makes the
# message table from the same file.
cmake_path(SET LW_RUN_EVENTS NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../src/outputs/run_events.txt")
set(LW_RUN_EVENTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/run_events.cmake)
set(lw_run_event_table ${CMAKE_BINARY_DIR}/generated/run_event_table.cc)
add_custom_command(OUTPUT ${lw_run_event_table}
  COMMAND ${CMAKE_COMMAND} -DEVENTS=${LW_RUN_EVENTS} -DCXX=${lw_run_event_table}
          -P ${LW_RUN_EVENTS_SCRIPT}
  DEPENDS ${LW_RUN_EVENTS} ${LW_RUN_EVENTS_SCRIPT}
  COMMENT "Run events from src/outputs/run_events.txt")
target_sources(linewatcher_core PRIVATE ${lw_run_event_table})

# The fakes of the OS and the serial ports, for the unit tests and the
# fuzz targets alike.
set(lw_fake_sources src/platform/fake_env.cc src/serial/fake_serial_port.cc)

# The banner and the status page's generator mark show the project's
# version; only their files need it, so a new version rebuilds them alone.
foreach(lw_versioned IN ITEMS src/app/usage_text.cc src/outputs/status_page_html.cc)
  cmake_path(SET lw_versioned_source NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../${lw_versioned}")
  set_property(SOURCE ${lw_versioned_source} APPEND PROPERTY
    COMPILE_DEFINITIONS LINEWATCHER_VERSION="${PROJECT_VERSION}")
endforeach()
