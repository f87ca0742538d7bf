@echo off
rem Installs linewatcher into a folder that only SYSTEM and the
rem Administrators may change, and registers its task as SYSTEM.
rem From the unpacked package, in an elevated prompt:
rem
rem     linewatcher-install.cmd COM3 [folder]
rem
rem The folder defaults to %SystemDrive%\linewatcher. Run it again with
rem another port to change the port; the task is replaced.
setlocal EnableExtensions DisableDelayedExpansion
set "SYS=%SystemRoot%\System32"
set "HERE=%~dp0"
set "ARGS_FILE=%TEMP%\linewatcher-install-args.txt"
set "CHECKED_FILE=%TEMP%\linewatcher-install-checked.txt"
set "FILES=linewatcher.exe rukovodstvo.txt linewatcher-run.cmd linewatcher-check.cmd linewatcher-task.xml linewatcher-install.js linewatcher-install.cmd linewatcher-uninstall.cmd README.md LICENSE.txt"

rem The arguments are expanded in one place only: the REM line below, whose
rem echo goes to a file. Percent expansion pastes them into that line
rem before cmd parses it, but a line whose command is REM is not parsed
rem further: & | < > ( ) and quotes in the rest of it are plain text, so
rem nothing in them can end the REM or start a command. REM looks only at
rem its first word, which is the fixed "#" (so an argument "/?" cannot ask
rem for help), and the closing "#" keeps a trailing ^ from joining the next
rem line. A command line that cmd hands to a batch file ends at its first
rem line feed, so there is no second line. Delayed expansion is off, so !
rem stays text. The FOR makes cmd echo the REM as it runs, into the file;
rem a block alone would echo it before the redirection. The text is then
rem taken apart and checked by linewatcher-install.js, never by cmd: what
rem comes back holds only letters, digits, space, _ - . : and \, which are
rem safe to expand anywhere. Wine's cmd echoes a line when it reads it, not
rem when it runs it, so there the file stays empty and the install stops.
set "PROMPT=LWARGS:"
rem read-arguments-begin
(
  @echo on
  for %%# in (1) do rem # %* #
) > "%ARGS_FILE%"
@echo off
rem read-arguments-end
set "PORT="
set "FOLDER="
set "WAY="
"%SYS%\cscript.exe" //nologo "%HERE%linewatcher-install.js" args "%ARGS_FILE%" "%SystemDrive%" > "%CHECKED_FILE%"
set "CHECKED=%ERRORLEVEL%"
del "%ARGS_FILE%" >nul 2>&1
if not "%CHECKED%"=="0" (
  type "%CHECKED_FILE%"
  del "%CHECKED_FILE%" >nul 2>&1
  exit /b 1
)
for /f "usebackq tokens=1* delims==" %%A in ("%CHECKED_FILE%") do (
  if "%%A"=="PORT" set "PORT=%%B"
  if "%%A"=="FOLDER" set "FOLDER=%%B"
  if "%%A"=="WAY" set "WAY=%%B"
)
del "%CHECKED_FILE%" >nul 2>&1
if not defined PORT goto :no_arguments
if not defined FOLDER goto :no_arguments
if not defined WAY goto :no_arguments

if /i "%HERE%"=="%FOLDER%\" (
  echo Unpack the package somewhere else than %FOLDER% and run this from there.
  exit /b 1
)
set "MISSING="
for %%F in (%FILES%) do (
  if not exist "%HERE%%%F" (
    echo The package is not complete: %%F is missing beside this script.
    set "MISSING=1"
  )
)
if defined MISSING goto :refused

rem Elevated or not: only an administrator may write under HKLM. This
rem comes before any change.
"%SYS%\reg.exe" add "HKLM\SOFTWARE\linewatcher-install-check" /v Elevated /t REG_DWORD /d 1 /f >nul 2>&1
if errorlevel 1 (
  echo Not elevated: run this from a prompt opened with "Run as administrator".
  exit /b 1
)
"%SYS%\reg.exe" delete "HKLM\SOFTWARE\linewatcher-install-check" /f >nul 2>&1

rem A reparse point on the way or inside could lead the permissions and
rem the files to a place that a user controls. Names found inside come
rem only through FOR variables, which cmd does not parse.
rem The letter l among a name's attributes (%%~a) marks a reparse point.
rem Every one found is named; a goto inside the loops would not leave them
rem at once on every cmd.
set "REPARSE="
for %%F in (%WAY%) do (
  set "ATTRIBUTES=%%~aF"
  call :is_reparse_point
  if defined THIS (
    echo Refused: %%~F is a reparse point ^(a junction or a link^).
    set "REPARSE=1"
  )
)
if not defined REPARSE if exist "%FOLDER%\" (
  for /f "delims=" %%N in ('dir /s /b /a "%FOLDER%" 2^>nul') do (
    set "ATTRIBUTES=%%~aN"
    call :is_reparse_point
    if defined THIS (
      echo Refused: %%N is a reparse point ^(a junction or a link^).
      set "REPARSE=1"
    )
  )
)
if defined REPARSE goto :refused
if not exist "%FOLDER%\" mkdir "%FOLDER%"
if not exist "%FOLDER%\" (
  echo Cannot make the folder %FOLDER%.
  exit /b 1
)

rem Only SYSTEM and the Administrators may change the folder; Users may
rem read and run. Accounts by SID: their names depend on the language.
"%SYS%\icacls.exe" "%FOLDER%" /reset /T
if errorlevel 1 goto :icacls_failed
"%SYS%\icacls.exe" "%FOLDER%" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX
if errorlevel 1 goto :icacls_failed
"%SYS%\icacls.exe" "%FOLDER%" /setowner *S-1-5-32-544 /T
if errorlevel 1 goto :icacls_failed

rem Each old file is deleted before the copy: a handle that someone opened
rem earlier keeps the access it was opened with.
set "REGISTERED=%FOLDER%\linewatcher-task-registered.xml"
set "FAILED="
for %%F in (%FILES% linewatcher-task-registered.xml) do (
  if exist "%FOLDER%\%%F" del /f /q "%FOLDER%\%%F" >nul 2>&1
  if exist "%FOLDER%\%%F" (
    echo Cannot delete the old %FOLDER%\%%F.
    set "FAILED=1"
  )
)
if defined FAILED exit /b 1
for %%F in (%FILES%) do (
  copy /b "%HERE%%%F" "%FOLDER%\%%F" >nul
  if errorlevel 1 (
    echo Cannot copy %%F into %FOLDER%.
    set "FAILED=1"
  )
)
if defined FAILED exit /b 1

rem The task: the package's template with the port and the folder put in,
rem kept beside the program, registered last.
"%SYS%\cscript.exe" //nologo "%FOLDER%\linewatcher-install.js" task "%FOLDER%\linewatcher-task.xml" %PORT% "%FOLDER%" "%REGISTERED%"
if errorlevel 1 goto :task_failed
if not exist "%REGISTERED%" goto :task_failed
"%SYS%\schtasks.exe" /Create /TN linewatcher /XML "%REGISTERED%" /F
if errorlevel 1 (
  echo Cannot register the task linewatcher.
  exit /b 1
)

echo linewatcher is installed in %FOLDER% for %PORT%; its task runs every 5 minutes as SYSTEM.
echo The folder's permissions:
"%SYS%\icacls.exe" "%FOLDER%"
exit /b 0

:no_arguments
echo Cannot read the arguments.
exit /b 1

:refused
exit /b 1

rem THIS is set when ATTRIBUTES, the letters of %%~a, hold the l of a
rem reparse point.
:is_reparse_point
set "THIS="
if not defined ATTRIBUTES goto :eof
if not "%ATTRIBUTES:l=%"=="%ATTRIBUTES%" set "THIS=1"
goto :eof


:icacls_failed
echo Cannot set the permissions of %FOLDER%.
exit /b 1

:task_failed
echo Cannot write %REGISTERED% from the task template.
exit /b 1
