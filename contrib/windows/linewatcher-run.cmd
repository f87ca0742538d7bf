@echo off
rem One check of the UPS with the usual options; both files land beside
rem linewatcher.exe. Put the port of your UPS in place of COM3.
cd /d "%~dp0"
linewatcher.exe use_port=COM3 beeper_off=true log_file_name=ups.log info_file_name=ups.txt
