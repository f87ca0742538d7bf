@echo off
rem One check of the UPS by hand: double-click it, read the result, press
rem a key. For schedulers use linewatcher-run.cmd, which does not wait.
rem Put the port of your UPS in place of COM3.
cd /d "%~dp0"
linewatcher.exe use_port=COM3 beeper_off=true log_file_name=ups.log info_file_name=ups.txt
pause
