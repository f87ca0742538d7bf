@echo off
rem One check of the UPS by hand: double-click it, read the result, press
rem a key. It runs linewatcher-run.cmd, with the scheduled task's
rem arguments, which ends with one line on what the run found.
call "%~dp0linewatcher-run.cmd" verdict
pause
