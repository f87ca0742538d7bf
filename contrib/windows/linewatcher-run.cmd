@echo off
rem One check of the UPS with the arguments of the scheduled task, for
rem schedulers and for linewatcher-check.cmd. They are read from
rem linewatcher-arguments.txt beside the program: the MSI writes it at
rem install with the task; the ZIP carries the one of its task template.
rem The files land beside the program.
rem
rem   linewatcher-run.cmd [verdict]
rem
rem With "verdict", one last line says what this run found: the UPS's
rem state in the status page's words, the port and the folder of the
rem files. Exit code: the program's (0); 1 when the arguments cannot be
rem read; 2 when the folder may not be written and no file was.
rem tools/package packs this file in code page 866, in which cmd reads a
rem script on a Russian Windows.
setlocal EnableExtensions DisableDelayedExpansion
cd /d "%~dp0"
set "ARGS="
if exist linewatcher-arguments.txt set /p ARGS=<linewatcher-arguments.txt
if defined ARGS goto :split_arguments
echo Не удалось прочитать параметры из linewatcher-arguments.txt в папке %~dp0
echo Проверьте, что этот файл есть и в нём одна строка параметров, например:
echo use_port=COM3 beeper_off=true log_file_name=ups.log info_file_name=ups.txt
echo При установке MSI файл восстанавливает msiexec /fa linewatcher-^<версия^>-x64.msi
exit /b 1


rem The arguments one by one: for a run that may not write here, those
rem that name no file and leave the events and the power-off to the task
rem (such a run could not keep the record of a power-off it scheduled, so
rem no run would cancel it when the mains return); and the report's and
rem the log's names and folder, for the verdict.
:split_arguments
set "SHOWN="
set "LOG="
set "REPORT="
set "TEMPDIR="
set "REST=%ARGS%"
:next_argument
if not defined REST goto :arguments_read
for /f "tokens=1*" %%A in ("%REST%") do (
  set "WORD=%%A"
  set "REST=%%B"
)
set "KEY="
set "VALUE="
for /f "tokens=1* delims==" %%K in ("%WORD%") do (
  set "KEY=%%K"
  set "VALUE=%%L"
)
if /i "%KEY%"=="log_file_name" set "LOG=%VALUE%"
if /i "%KEY%"=="info_file_name" set "REPORT=%VALUE%"
if /i "%KEY%"=="temp_dir" set "TEMPDIR=%VALUE%\"
set "KEEP=1"
if /i "%KEY:~-10%"=="_file_name" set "KEEP="
if /i "%KEY%"=="event_log" set "KEEP="
if /i "%KEY%"=="power_off" set "KEEP="
if defined KEEP set "SHOWN=%SHOWN% %WORD%"
goto :next_argument
:arguments_read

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
set "FIRST="
if defined REPORT call :read_report
set "BEFORE=%FIRST%"
linewatcher.exe %ARGS%
set "CODE=%ERRORLEVEL%"
if /i "%~1"=="verdict" call :verdict
exit /b %CODE%

:not_writable
echo В этом окне нет права записи в папку %~dp0
echo Состояние UPS показано, но файлы не записаны. Журнал, отчёт, метрики,
echo страницу, события и выключение компьютера ведёт задание linewatcher;
echo чтобы записать файлы сейчас, запустите этот файл из командной строки,
echo открытой от имени администратора.
linewatcher.exe%SHOWN%
if /i "%~1"=="verdict" echo Итог: состояние UPS - в строках выше; файлы не записаны: нет права записи в папку %~dp0
exit /b 2

rem The report file changes only when the UPS answered, and its first line
rem is the time of the reply: a new first line is this run's answer. The
rem state comes from the program's own lines for b7 (mains failed), b6
rem (battery low) and b4 (UPS fault), as on the status page, and the port
rem from its first report line. Only ASCII parts are matched: the report
rem is in the ANSI code page, this file in the OEM one. The report's
rem values are the UPS's bytes as they came, which cmd must never parse:
rem a line is expanded only by its first characters, the program's own
rem label, and read further only once that label is known.
:verdict
if defined REPORT goto :report_named
echo Итог не подведён: в linewatcher-arguments.txt нет info_file_name, отчёта нет. Состояние UPS - в строках выше.
exit /b
:report_named
set "FIRST="
call :read_report
if not defined FIRST goto :no_answer
if "%FIRST%"=="%BEFORE%" goto :no_answer
set "STATE=Питание от сети"
if "%BIT7%"=="1" set "STATE=Работа от батареи"
if "%BIT6%"=="1" set "STATE=Батарея разряжена"
if "%BIT4%"=="1" set "STATE=Неисправность UPS"
echo Итог: %STATE%, порт %PORT%; журнал, отчёт и другие файлы - в папке %~dp0%TEMPDIR%
exit /b
:no_answer
echo Итог: UPS не отвечает - этот запуск его не нашёл. Что проверить - раздел 9 руководства rukovodstvo.txt; журнал работы - %~dp0%TEMPDIR%%LOG%
exit /b

rem FIRST, BIT7, BIT6, BIT4 and PORT from the report file.
:read_report
set "BIT7=0"
set "BIT6=0"
set "BIT4=0"
set "PORT="
if not exist "%~dp0%TEMPDIR%%REPORT%" exit /b
for /f "usebackq delims=" %%L in ("%~dp0%TEMPDIR%%REPORT%") do (
  set "LINE=%%L"
  call :report_line
)
exit /b
:report_line
if not defined FIRST goto :first_line
if "%LINE:~0,18%"=="UPS Status.Utility" call :bit BIT7
if "%LINE:~0,18%"=="UPS Status.Battery" call :bit BIT6
if "%LINE:~0,18%"=="UPS Status.UPS Sta" call :bit BIT4
if "%LINE:~0,9%"=="IPPON UPS" call :port_line
exit /b
rem The time of the reply, as the program writes it.
:first_line
set "FIRST=%LINE%"
exit /b
rem "UPS Status.Utility  : 1=Fail !": the program's 0 or 1 after the label.
:bit
if "%LINE:~22,1%"=="1" set "%1=1"
exit /b
rem IPPON UPS на порту "COM3": the port in quotes, a name the program used.
:port_line
for %%W in (%LINE%) do set "PORT=%%~W"
exit /b
