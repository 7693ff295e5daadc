@echo off
rem Removes what install.cmd set up: the steps of "Removing" in
rem docs\deploy-iis.md, line for line. Run it in a command prompt opened with
rem "Run as administrator", with the values install.cmd was given:
rem
rem   uninstall.cmd "SITE" FOLDER
rem
rem The scripts in FOLDER, the folder itself and the ISAPI Extensions feature
rem stay. Every step is tried, also after one that fails.
setlocal
if "%~2"=="" goto usage
set "SITE=%~1"
set "FOLDER=%~f2"
if "%FOLDER:~-1%"=="\" set "FOLDER=%FOLDER:~0,-1%"
for %%I in ("%FOLDER%") do set "NAME=%%~nxI"
if "%NAME%"=="" goto usage
fltmc >nul 2>&1
if errorlevel 1 goto notadmin
set FAILED=
echo Removing TARVEX.dll from "%SITE%" at /%NAME%/, folder %FOLDER%

rem Steps
rem 1. Stop the pool, so that its worker process lets go of TARVEX.dll.
%windir%\system32\inetsrv\appcmd.exe stop apppool /apppool.name:tarvex
if errorlevel 1 set FAILED=1
rem 2. The read rights of the pool's identity, while its name still resolves.
icacls "%FOLDER%" /remove "IIS AppPool\tarvex"
if errorlevel 1 set FAILED=1
rem 3. The application's own settings, the application and the pool.
%windir%\system32\inetsrv\appcmd.exe clear config "%SITE%/%NAME%" /section:anonymousAuthentication /commit:apphost
if errorlevel 1 set FAILED=1
%windir%\system32\inetsrv\appcmd.exe clear config "%SITE%/%NAME%" /section:handlers /commit:apphost
if errorlevel 1 set FAILED=1
%windir%\system32\inetsrv\appcmd.exe delete app "%SITE%/%NAME%"
if errorlevel 1 set FAILED=1
%windir%\system32\inetsrv\appcmd.exe delete apppool tarvex
if errorlevel 1 set FAILED=1
rem 4. The restriction list entry.
%windir%\system32\inetsrv\appcmd.exe set config /section:isapiCgiRestriction /-"[path='%FOLDER%\TARVEX.dll']" /commit:apphost
if errorlevel 1 set FAILED=1
rem 5. The web root value.
powershell -NoProfile -Command "Remove-ItemProperty -Path 'HKLM:\SYSTEM\CurrentControlSet\Services\W3SVC\Parameters\Virtual Roots' -Name '/'"
if errorlevel 1 set FAILED=1
rem 6. TARVEX.dll itself.
del "%FOLDER%\TARVEX.dll"
if errorlevel 1 set FAILED=1
rem End of steps

if defined FAILED goto failed
echo Done. The scripts in %FOLDER% are still there.
exit /b 0

:failed
echo uninstall.cmd: some steps failed (see above); the others were done. 1>&2
exit /b 1

:notadmin
echo uninstall.cmd: run it in a command prompt opened with "Run as administrator". 1>&2
exit /b 1

:usage
echo usage: uninstall.cmd "SITE" FOLDER 1>&2
echo   for example: uninstall.cmd "Default Web Site" C:\inetpub\wwwroot\scripts 1>&2
exit /b 2
