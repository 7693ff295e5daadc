@echo off
rem Installs TARVEX.dll into an IIS 7-10 site: the steps of docs\deploy-iis.md,
rem line for line. Run it in a command prompt opened with "Run as
rem administrator", from the folder of the unpacked ZIP:
rem
rem   install.cmd "SITE" FOLDER
rem
rem SITE    the IIS site, for example "Default Web Site"
rem FOLDER  the scripts folder, for example C:\inetpub\wwwroot\scripts. Its name
rem         is the URL folder clients use (/scripts/tarvex.dll) and the folder
rem         above it the web root that TARVEX.dll reads when it loads.
rem
rem It stops at the first step that fails; uninstall.cmd undoes the steps.
setlocal
if "%~2"=="" goto usage
set "SITE=%~1"
set "FOLDER=%~f2"
if "%FOLDER:~-1%"=="\" set "FOLDER=%FOLDER:~0,-1%"
for %%I in ("%FOLDER%") do set "NAME=%%~nxI"
for %%I in ("%FOLDER%\..") do set "WEBROOT=%%~fI"
if "%WEBROOT:~-1%"=="\" set "WEBROOT=%WEBROOT:~0,-1%"
if "%NAME%"=="" goto usage
fltmc >nul 2>&1
if errorlevel 1 goto notadmin
cd /d "%~dp0"
echo Installing TARVEX.dll into "%SITE%" at /%NAME%/, folder %FOLDER%, web root %WEBROOT%

rem Steps
rem 1. The ISAPI Extensions feature. Not checked: a needed restart makes dism
rem    exit non-zero, and without IIS the steps after this one fail.
dism /online /enable-feature /featurename:IIS-ISAPIExtensions /all /norestart
rem 2. The scripts folder, and TARVEX.dll in it.
if not exist "%FOLDER%" mkdir "%FOLDER%"
copy /y TARVEX.dll "%FOLDER%\TARVEX.dll"
if errorlevel 1 goto failed
rem 3. The web root, in the registry value the module reads when it loads.
powershell -NoProfile -Command "$key = 'HKLM:\SYSTEM\CurrentControlSet\Services\W3SVC\Parameters\Virtual Roots'; if (-not (Test-Path $key)) { New-Item -Path $key -Force | Out-Null }; New-ItemProperty -Path $key -Name '/' -PropertyType String -Value '%WEBROOT%,,201' -Force | Out-Null"
if errorlevel 1 goto failed
rem 4. A 32-bit application pool of its own.
%windir%\system32\inetsrv\appcmd.exe add apppool /name:tarvex /managedRuntimeVersion:"" /enable32BitAppOnWin64:true
if errorlevel 1 goto failed
rem 5. The scripts folder as an application in that pool.
%windir%\system32\inetsrv\appcmd.exe add app /site.name:"%SITE%" /path:/%NAME% /physicalPath:"%FOLDER%" /applicationPool:tarvex
if errorlevel 1 goto failed
rem 6. Execute permission there, which enables IIS's handler for .dll files.
%windir%\system32\inetsrv\appcmd.exe set config "%SITE%/%NAME%" /section:handlers /accessPolicy:Read,Script,Execute /commit:apphost
if errorlevel 1 goto failed
rem 7. TARVEX.dll on the ISAPI and CGI restriction list, allowed.
%windir%\system32\inetsrv\appcmd.exe set config /section:isapiCgiRestriction /+"[path='%FOLDER%\TARVEX.dll',allowed='True',description='tarvex']" /commit:apphost
if errorlevel 1 goto failed
rem 8. Anonymous requests run as the pool's identity.
%windir%\system32\inetsrv\appcmd.exe set config "%SITE%/%NAME%" /section:anonymousAuthentication /userName:"" /commit:apphost
if errorlevel 1 goto failed
rem 9. That identity may read the folder: TARVEX.dll and the scripts.
icacls "%FOLDER%" /grant "IIS AppPool\tarvex:(OI)(CI)RX"
if errorlevel 1 goto failed
rem 10. A fresh worker process, which loads the module with the web root.
%windir%\system32\inetsrv\appcmd.exe recycle apppool /apppool.name:tarvex
if errorlevel 1 goto failed
rem End of steps

echo Done. Put the scripts into %FOLDER%, then check:
echo   curl.exe -s -o record.bin "http://localhost/%NAME%/tarvex.dll?Default&program=menu.htm"
echo   tarvex-record.exe decode ^< record.bin
exit /b 0

:failed
echo install.cmd: the step above failed; the steps after it were not done. 1>&2
exit /b 1

:notadmin
echo install.cmd: run it in a command prompt opened with "Run as administrator". 1>&2
exit /b 1

:usage
echo usage: install.cmd "SITE" FOLDER 1>&2
echo   for example: install.cmd "Default Web Site" C:\inetpub\wwwroot\scripts 1>&2
exit /b 2
