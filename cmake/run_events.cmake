# Turns src/outputs/run_events.txt, the one table of the events a work run
# reports, into what the builds need of it:
#
#   cmake -DEVENTS=<run_events.txt> [-DCXX=<file.cc>] [-DMC=<file.mc>] -P run_events.cmake
#
# CXX: the program's own copy (RunEventDefinitions(), outputs/run_events.h),
# which the syslog text and the unit tests use. MC: the message compiler's
# source for the message table of the Windows program, Russian (0x419),
# in UTF-8 with CR LF so that every text ends with CR LF as Event Viewer
# shows it; the build adds the same table under the neutral language.
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${EVENTS}" lines ENCODING UTF-8)
set(cxx_rows "")
set(mc_text "LanguageNames=(Russian=0x419:MSG00419)\r\n")
set(ids "")
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([0-9]+)\t(error|warning|information)\t([a-z_]+)\t([^\t;]+)$")
    message(FATAL_ERROR "${EVENTS}: not an event line: ${line}")
  endif()
  set(id "${CMAKE_MATCH_1}")
  set(level "${CMAKE_MATCH_2}")
  set(name "${CMAKE_MATCH_3}")
  set(text "${CMAKE_MATCH_4}")
  if(id IN_LIST ids OR id LESS 1 OR id GREATER 65535)
    message(FATAL_ERROR "${EVENTS}: ID ${id} used twice or out of 1..65535")
  endif()
  list(APPEND ids "${id}")
  # Only %1, %2, ... are inserts; anything else after % would mean
  # something else to the message compiler than to the syslog text.
  string(REGEX REPLACE "%[1-9][0-9]?" "" bare "${text}")
  foreach(forbidden "%" "[" "]")
    string(FIND "${bare}" "${forbidden}" at)
    if(at GREATER -1)
      message(FATAL_ERROR "${EVENTS}: event ${id}: a ${forbidden} that is no insert")
    endif()
  endforeach()

  string(REPLACE "\\" "\\\\" literal "${text}")
  string(REPLACE "\"" "\\\"" literal "${literal}")
  if(level STREQUAL "error")
    set(cxx_level kError)
    set(severity Error)
  elseif(level STREQUAL "warning")
    set(cxx_level kWarning)
    set(severity Warning)
  else()
    set(cxx_level kInformation)
    set(severity Informational)
  endif()
  string(APPEND cxx_rows "    {u\"${name}\", ${id}, SystemEvent::Level::${cxx_level},\n     u\"${literal}\"},\n")
  string(TOUPPER "${name}" symbol)
  string(APPEND mc_text "\r\nMessageId=${id}\r\nSeverity=${severity}\r\n"
         "SymbolicName=LINEWATCHER_${symbol}\r\nLanguage=Russian\r\n${text}\r\n.\r\n")
endforeach()

if(DEFINED CXX)
  file(WRITE "${CXX}.new"
       "// Made by cmake/run_events.cmake from src/outputs/run_events.txt: edit that file.\n"
       "#include \"outputs/run_events.h\"\n\nnamespace lw {\nnamespace {\n\n"
       "const RunEventDefinition kDefinitions[] = {\n${cxx_rows}};\n\n}  // namespace\n\n"
       "std::span<const RunEventDefinition> RunEventDefinitions() { return kDefinitions; }\n\n"
       "}  // namespace lw\n")
  file(COPY_FILE "${CXX}.new" "${CXX}" ONLY_IF_DIFFERENT)
  file(REMOVE "${CXX}.new")
endif()
if(DEFINED MC)
  file(WRITE "${MC}" "${mc_text}")
endif()
