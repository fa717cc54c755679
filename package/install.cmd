@echo off
rem Registers both VelKestravindlor.ax filters from the folders beside this file,
rem x86\ for 32-bit applications and x64\ for 64-bit ones, each with the regsvr32
rem of its own bitness. uninstall.cmd runs it with /u to remove both.
setlocal EnableExtensions

rem The script works in its own folder and names it only through "for" variables:
rem a per cent sign in the folder's name is lost wherever a path is expanded a
rem second time (call does that on Windows, and Wine's cmd does it to the script's
rem own folder). Where that name holds no install.cmd, the current folder stands in.
set "here=%~dp0"
if exist "%here%install.cmd" cd /d "%here%"
if not exist install.cmd (
  echo Start install.cmd from the folder the whole archive was unpacked to.
  exit /b 1
)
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
rem The module's full path is the current folder's, as "cd" prints it.
:regsvr32
set "module=%~1\VelKestravindlor.ax"
if not exist "%module%" goto :missing
for /f "delims=" %%D in ('cd') do "%~2" /s %flag% "%%D\%module%"
set "code=%errorlevel%"
if not "%code%"=="0" goto :regsvr32_failed
for /f "delims=" %%D in ('cd') do echo %done_word% "%%D\%module%"
exit /b 0

:missing
for /f "delims=" %%D in ('cd') do echo Missing "%%D\%module%": run the script from the folder the whole archive was unpacked to.
set "failed=1"
exit /b 0

:regsvr32_failed
for /f "delims=" %%D in ('cd') do echo Failed: %~2 /s %flag% "%%D\%module%" ended with code %code%.
set "failed=1"
exit /b 0
