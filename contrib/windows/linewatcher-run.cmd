@echo off
rem One check of the UPS with the arguments of the scheduled task, for
rem schedulers and for linewatcher-check.cmd. They are read from
rem linewatcher-arguments.txt beside the program: the MSI writes it at
rem install with the task; the ZIP carries the one of its task template.
rem The files land beside the program.
setlocal EnableExtensions DisableDelayedExpansion
cd /d "%~dp0"
set "ARGS="
if exist linewatcher-arguments.txt set /p ARGS=<linewatcher-arguments.txt
if not defined ARGS (
  echo Cannot read the arguments from linewatcher-arguments.txt.
  exit /b 1
)

rem Who may not write here (a user without elevation, in Program Files)
rem would see every save fail: such a run shows the status only. The
rem probe is a folder made and removed at once; ver clears ERRORLEVEL,
rem which a successful mkdir may leave as it was.
set "PROBE=linewatcher-run.probe"
if exist "%PROBE%\" rmdir "%PROBE%" 2>nul
ver >nul
mkdir "%PROBE%" 2>nul
if errorlevel 1 goto :not_writable
rmdir "%PROBE%"
linewatcher.exe %ARGS%
exit /b

:not_writable
set "SHOWN="
set "REST=%ARGS%"
:next_argument
if not defined REST goto :run_shown
for /f "tokens=1*" %%A in ("%REST%") do (
  set "WORD=%%A"
  set "REST=%%B"
)
for /f "tokens=1 delims==" %%K in ("%WORD%") do set "KEY=%%K"
if /i not "%KEY:~-10%"=="_file_name" set "SHOWN=%SHOWN% %WORD%"
goto :next_argument

:run_shown
echo This window may not write in this folder: the status is shown, no file is written.
echo The log, the report, the metrics and the page are written by the scheduled
echo task linewatcher, or by this script run from a prompt opened with
echo "Run as administrator".
linewatcher.exe%SHOWN%
