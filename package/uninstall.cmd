@echo off
rem Removes both VelKestravindlor.ax registrations: install.cmd beside this file
rem does the work, in the same way, with regsvr32 /u.
call "%~dp0install.cmd" /u
exit /b %errorlevel%
