@echo off
rem Registers both VelKestravindlor.ax filters from the folders beside this file,
rem x86\ for 32-bit applications and x64\ for 64-bit ones, each with the regsvr32
rem of its own bitness. uninstall.cmd runs it with /u to remove both.
setlocal EnableExtensions
set "here=%~dp0"
set "flag="
set "done_word=Registered"
if /i "%~1"=="/u" (
  set "flag=/u"
  set "done_word=Removed"
)

rem Started from Explorer, the window closes when the script ends: keep it open
rem so that the result can be read. Delayed expansion only here, as a "!" in the
rem folder's name would be lost under it.
setlocal EnableDelayedExpansion
set "from_explorer="
set "command_line=!cmdcmdline!"
if defined command_line if /i not "!command_line:/c =!"=="!command_line!" set "from_explorer=1"
endlocal & set "from_explorer=%from_explorer%"

rem The registration is written for all users, which needs an administrator.
rem net session answers only an administrator, but fails when the Server service
rem is stopped; fltmc then tells the same.
net session >nul 2>&1
if not errorlevel 1 goto :administrator
fltmc >nul 2>&1
if not errorlevel 1 goto :administrator
echo This needs an administrator: nothing was changed.
echo Right-click the script and choose "Run as administrator", or run it from
echo a command prompt started with "Run as administrator".
set "failed=1"
goto :end

:administrator
rem On 64-bit Windows, SysWOW64 holds the 32-bit regsvr32. A 32-bit command
rem prompt sees SysWOW64 in place of System32 and reaches the 64-bit one only
rem through Sysnative.
set "regsvr32_x86=%SystemRoot%\System32\regsvr32.exe"
set "regsvr32_x64="
if exist "%SystemRoot%\SysWOW64\regsvr32.exe" (
  set "regsvr32_x86=%SystemRoot%\SysWOW64\regsvr32.exe"
  set "regsvr32_x64=%SystemRoot%\System32\regsvr32.exe"
  if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "regsvr32_x64=%SystemRoot%\Sysnative\regsvr32.exe"
)

set "failed=0"
call :regsvr32 x86 "%regsvr32_x86%"
if defined regsvr32_x64 (
  call :regsvr32 x64 "%regsvr32_x64%"
) else (
  echo Skipped x64\VelKestravindlor.ax: this is 32-bit Windows, which runs no 64-bit application.
)

:end
if "%failed%"=="0" (echo Done.) else (echo Not done: see the messages above.)
if defined from_explorer pause
endlocal & exit /b %failed%

rem Runs the regsvr32 given as %2 on the module in folder %1. No path goes into a
rem bracketed block: a ")" in it, as in "Program Files (x86)", would end the block.
:regsvr32
set "module=%here%%~1\VelKestravindlor.ax"
if not exist "%module%" goto :missing
"%~2" /s %flag% "%module%"
set "code=%errorlevel%"
if not "%code%"=="0" goto :regsvr32_failed
echo %done_word% "%module%"
exit /b 0

:missing
echo Missing "%module%": run the script from the folder the whole archive was unpacked to.
set "failed=1"
exit /b 0

:regsvr32_failed
echo Failed: %~2 /s %flag% "%module%" ended with code %code%.
set "failed=1"
exit /b 0
