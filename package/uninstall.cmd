@echo off
rem Removes both VelKestravindlor.ax registrations: install.cmd beside this file
rem does the work, in the same way, with regsvr32 /u. Started without "call", it
rem ends this script with its own exit code; "call" would expand the folder's
rem name a second time and lose a per cent sign in it. Where the folder's name
rem holds no install.cmd (Wine's cmd loses that sign there too), the current
rem folder stands in.
set "here=%~dp0"
if exist "%here%install.cmd" cd /d "%here%"
install.cmd /u
