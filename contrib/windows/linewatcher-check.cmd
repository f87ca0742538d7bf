@echo off
rem One check of the UPS by hand: double-click it, read the result, press
rem a key. It runs linewatcher-run.cmd, with the scheduled task's arguments.
call "%~dp0linewatcher-run.cmd"
pause
