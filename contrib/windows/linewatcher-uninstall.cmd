@echo off
rem Deletes the task that linewatcher-install.cmd registered. The folder
rem and its files stay (the activity log among them); delete them by hand
rem when they are no longer wanted. In an elevated prompt:
rem
rem     linewatcher-uninstall.cmd
setlocal EnableExtensions EnableDelayedExpansion
set "SYS=!SystemRoot!\System32"

rem Elevated or not: only an administrator may write under HKLM.
"!SYS!\reg.exe" add "HKLM\SOFTWARE\linewatcher-install-check" /v Elevated /t REG_DWORD /d 1 /f >nul 2>&1
if errorlevel 1 (
  echo Not elevated: run this from a prompt opened with "Run as administrator".
  exit /b 1
)
"!SYS!\reg.exe" delete "HKLM\SOFTWARE\linewatcher-install-check" /f >nul 2>&1

"!SYS!\schtasks.exe" /Delete /TN linewatcher /F
if errorlevel 1 (
  echo No task linewatcher was deleted.
  exit /b 1
)
echo The task linewatcher is deleted. The folder and its files stay.
exit /b 0
