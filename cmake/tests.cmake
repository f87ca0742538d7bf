# GoogleTest from Debian's source package, built inside the tree so that
# the Windows build has it too.
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(linewatcher_testing STATIC ${lw_fake_sources})
target_link_libraries(linewatcher_testing PUBLIC linewatcher_core GTest::gtest)

# One test program per folder; each runs as one ctest entry (under Wine
# on the Windows build, so one Wine start per program).
function(linewatcher_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE linewatcher_testing GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS unit)
endfunction()

linewatcher_test(app_test
  src/app/command_line_test.cc
  src/app/options_test.cc
  src/app/run_test.cc
  src/app/ups_search_test.cc
)
linewatcher_test(log_test
  src/log/console_test.cc
  src/log/encoded_lines_test.cc
  src/log/file_saves_test.cc
  src/log/log_writer_test.cc
  src/log/russian_plural_test.cc
  src/log/shown_bytes_test.cc
  src/log/text_file_test.cc
  src/log/text_tail_test.cc
  src/log/timestamp_test.cc
)
linewatcher_test(outputs_test
  src/outputs/base64_test.cc
  src/outputs/html_text_test.cc
  src/outputs/metrics_file_test.cc
  src/outputs/metrics_text_test.cc
  src/outputs/number_text_test.cc
  src/outputs/page_history_test.cc
  src/outputs/page_ownership_test.cc
  src/outputs/power_off_decision_test.cc
  src/outputs/run_events_test.cc
  src/outputs/run_outputs_test.cc
  src/outputs/sha256_test.cc
  src/outputs/state_event_rule_test.cc
  src/outputs/state_follow_up_test.cc
  src/outputs/state_record_test.cc
  src/outputs/status_page_html_test.cc
  src/outputs/status_page_test.cc
  src/outputs/svg_chart_test.cc
)
linewatcher_test(serial_test
  src/serial/command_exchange_test.cc
  src/serial/port_discovery_test.cc
  src/serial/port_names_test.cc
)
linewatcher_test(ups_test
  src/ups/reply_number_test.cc
  src/ups/status_query_test.cc
  src/ups/ups_dialogue_test.cc
)
linewatcher_test(install_test
  src/install/task_file_test.cc
)
target_link_libraries(install_test PRIVATE linewatcher_install)
linewatcher_test(platform_test
  src/platform/env_test.cc
  src/platform/file_attributes_test.cc
  src/platform/sid_text_test.cc
  src/platform/text_test.cc
  src/platform/time_separator_test.cc
)
if(NOT WIN32)
  target_sources(platform_test PRIVATE src/platform/locale_codec_test.cc)
else()
  target_sources(platform_test PRIVATE src/platform/account_sid_win32_test.cc
                 src/platform/file_security_win32_test.cc)
endif()

# The folders' stack, read from the includes under src.
add_test(NAME layout COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/layout_test.py)
set_tests_properties(layout PROPERTIES LABELS unit ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)

# The real program end to end, driven by Python (standard library only).
# The simulator comes from the Linux build, also for the Windows tests.
if(WIN32)
  set(LW_NATIVE_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/native)
else()
  set(LW_NATIVE_BUILD_DIR ${CMAKE_BINARY_DIR})
endif()
# Each runs in a sandbox of its own (cmake/e2e-run): its cases wire their
# simulators over the same device names as every other test's (/dev/ttyS*,
# /sys/class/tty, under Wine the prefix's ports), so each test has its own
# /dev, /run/lock and, on the Windows build, Wine prefix and server; and so
# ctest -j runs them side by side.
if(WIN32)
  set(LW_E2E_RUN ${CMAKE_SOURCE_DIR}/cmake/e2e-run --wine)
else()
  set(LW_E2E_RUN ${CMAKE_SOURCE_DIR}/cmake/e2e-run)
endif()
function(linewatcher_e2e_test name script)
  add_test(NAME ${name} COMMAND ${LW_E2E_RUN} python3 ${CMAKE_SOURCE_DIR}/tests/e2e/${script})
  set_tests_properties(${name} PROPERTIES LABELS e2e)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "LW_BINARY=$<TARGET_FILE:linewatcher>;LW_VERSION=${PROJECT_VERSION};LW_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR};LW_SOURCE_DIR=${CMAKE_SOURCE_DIR};LW_NATIVE_BUILD_DIR=${LW_NATIVE_BUILD_DIR};PYTHONDONTWRITEBYTECODE=1")
endfunction()
linewatcher_e2e_test(e2e_spine spine_test.py)
linewatcher_e2e_test(e2e_search search_test.py)
linewatcher_e2e_test(e2e_outputs outputs_test.py)
linewatcher_e2e_test(e2e_faults faults_test.py)
linewatcher_e2e_test(e2e_shared_files shared_files_test.py)
linewatcher_e2e_test(e2e_metrics metrics_test.py)
linewatcher_e2e_test(e2e_terminal terminal_test.py)
linewatcher_e2e_test(e2e_status_page status_page_test.py)
linewatcher_e2e_test(e2e_event_log event_log_test.py)
linewatcher_e2e_test(e2e_power_off power_off_test.py)
if(NOT WIN32)
  linewatcher_e2e_test(e2e_not_ours not_ours_test.py)
  linewatcher_e2e_test(e2e_browser browser_test.py)
endif()
if(WIN32)
  # The release package and the MSI that tools/package makes from this
  # build; the MSI test builds more MSIs with the same helper.
  linewatcher_e2e_test(e2e_package package_test.py)
  linewatcher_e2e_test(e2e_msi msi_test.py)
  # The package signed with a certificate of the test's own, in a folder
  # of its own.
  linewatcher_e2e_test(e2e_signing signing_test.py)
  foreach(test e2e_package e2e_msi e2e_signing)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "LW_PACKAGE=${CMAKE_SOURCE_DIR}/build/package/linewatcher-${PROJECT_VERSION}-windows-x64.zip"
      "LW_MSI=${CMAKE_SOURCE_DIR}/build/package/linewatcher-${PROJECT_VERSION}-x64.msi"
      "LW_HELPERS=$<TARGET_FILE_DIR:task_setup>")
  endforeach()
  set_tests_properties(e2e_msi PROPERTIES TIMEOUT 1800)
  # A second clone of the commit built from scratch must give the same
  # program, package and static Linux program: minutes of building, so
  # under a label of its own, and alone, since it loads the machine.
  add_test(NAME release_reproducible COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/reproducible_test.py)
  set_tests_properties(release_reproducible PROPERTIES LABELS release RUN_SERIAL ON TIMEOUT 3600
    ENVIRONMENT "LW_SOURCE_DIR=${CMAKE_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1")
else()
  linewatcher_e2e_test(guide guide_test.py)
  linewatcher_e2e_test(systemd_units systemd_test.py)
  # 200 runs that flush a full log to disk at every line: a storm of
  # flushes, beside which another test's replies were seen to stall past
  # the exchange's 50 ms polls; so alone.
  linewatcher_e2e_test(e2e_kills kill_test.py)
  set_tests_properties(e2e_kills PROPERTIES RUN_SERIAL ON)
endif()
if(WIN32)
  # What Event Viewer would make of the program's message table.
  add_executable(format_message tests/e2e/format_message_win32.cc)
  target_link_options(format_message PRIVATE -municode)
  set_property(TEST e2e_event_log APPEND PROPERTY ENVIRONMENT
    "LW_FORMAT_MESSAGE=$<TARGET_FILE:format_message>")
endif()
if(WIN32)
  add_executable(hold_file tests/e2e/hold_file_win32.cc)
  target_link_options(hold_file PRIVATE -municode)
  # The rights of the files a run made, as Windows reads them back.
  add_executable(file_rights tests/e2e/file_rights_win32.cc)
  target_link_options(file_rights PRIVATE -municode)
  set_property(TEST e2e_shared_files APPEND PROPERTY ENVIRONMENT
    "LW_FILE_RIGHTS=$<TARGET_FILE:file_rights>")
  foreach(held_test e2e_faults e2e_status_page e2e_outputs)
    set_property(TEST ${held_test} APPEND PROPERTY ENVIRONMENT "LW_HOLD_FILE=$<TARGET_FILE:hold_file>")
  endforeach()
endif()

# The static Linux build in a QEMU guest, on the guest's 8250 UARTs; once,
# from the native build (the sanitizer build turns it off).
option(LINEWATCHER_GUEST_TEST "Boot the static build in a QEMU guest" ON)
if(NOT WIN32 AND LINEWATCHER_GUEST_TEST)
  linewatcher_e2e_test(e2e_guest guest_test.py)
  set_property(TEST e2e_guest APPEND PROPERTY ENVIRONMENT
    "LW_GUEST_KERNEL=${CMAKE_SOURCE_DIR}/build/guest-kernel/vmlinuz"
    "LW_GUEST_PROGRAM=${CMAKE_SOURCE_DIR}/build/static/linewatcher")
  set_tests_properties(e2e_guest PROPERTIES RUN_SERIAL ON TIMEOUT 900 LABELS guest)
endif()

if(NOT WIN32)
  target_sources(platform_test PRIVATE
    src/platform/files_posix_test.cc
    src/platform/program_file_posix_test.cc)

  # The example alerting rules for the metrics file: valid, and firing as
  # their own tests expect.
  set(LW_RULES ${CMAKE_SOURCE_DIR}/contrib/prometheus/linewatcher-rules)
  add_test(NAME prometheus_rules_check COMMAND promtool check rules ${LW_RULES}.yml)
  add_test(NAME prometheus_rules_test COMMAND promtool test rules ${LW_RULES}_test.yml)
  set_tests_properties(prometheus_rules_check prometheus_rules_test PROPERTIES LABELS unit)

  linewatcher_test(serial_posix_test
    src/serial/consoles_posix_test.cc
    src/serial/holders_posix_test.cc
    src/serial/ports_posix_test.cc
    src/serial/serial_port_posix_test.cc
  )
  target_compile_definitions(serial_posix_test PRIVATE UPSSIM_PATH="$<TARGET_FILE:upssim>")
  add_dependencies(serial_posix_test upssim)
  # Its exchanges on real pseudo-terminals time gaps of tens of ms.
  set_tests_properties(serial_posix_test PROPERTIES RUN_SERIAL ON)
endif()

# Every fuzz target's seeds, and the inputs that once made one fail
# (fuzz/regressions/<target>/), replayed as plain tests without libFuzzer.
if(NOT WIN32)
  file(GLOB lw_fuzz_targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/fuzz_*.cc)
  foreach(source IN LISTS lw_fuzz_targets)
    get_filename_component(target ${source} NAME_WE)
    add_executable(${target}_replay ${source} fuzz/replay_main.cc)
    target_link_libraries(${target}_replay PRIVATE linewatcher_testing)
    add_test(NAME ${target}_replay COMMAND ${target}_replay
             ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target} ${CMAKE_SOURCE_DIR}/fuzz/regressions/${target})
    set_tests_properties(${target}_replay PROPERTIES LABELS unit)
  endforeach()
endif()

# ctest -L unit runs the quick tests that need no sandbox; e2e, guest (the
# QEMU boot) and, on the Windows build, wine select the rest.
if(WIN32)
  get_property(lw_all_tests DIRECTORY PROPERTY TESTS)
  set_property(TEST ${lw_all_tests} APPEND PROPERTY LABELS wine)
endif()
