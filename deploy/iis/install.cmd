@echo off
rem Installs TARVEX.dll into an IIS 7-10 site: the steps of docs\deploy-iis.md,
rem line for line. Run it in a command prompt opened with "Run as
rem administrator", from the folder of the unpacked ZIP:
rem
rem   install.cmd "SITE" FOLDER [x64 or x86]
rem
rem SITE     the IIS site, for example "Default Web Site"
rem FOLDER   the scripts folder, for example C:\inetpub\wwwroot\scripts. Its name
rem          is the URL folder clients use (/scripts/tarvex.dll) and the folder
rem          above it the web root that TARVEX.dll reads when it loads.
rem x64, x86 which TARVEX.dll, and so which application pool: x64\TARVEX.dll in
rem          a 64-bit pool, or x86\TARVEX.dll in a 32-bit one. Left out: x64 on
rem          64-bit Windows, x86 on 32-bit Windows.
rem
rem It stops at the first step that fails; uninstall.cmd undoes the steps.
setlocal
if "%~2"=="" goto usage
if not "%~4"=="" goto usage
set "SITE=%~1"
set "FOLDER=%~f2"
if "%FOLDER:~-1%"=="\" set "FOLDER=%FOLDER:~0,-1%"
for %%I in ("%FOLDER%") do set "NAME=%%~nxI"
for %%I in ("%FOLDER%\..") do set "WEBROOT=%%~fI"
if "%WEBROOT:~-1%"=="\" set "WEBROOT=%WEBROOT:~0,-1%"
if "%NAME%"=="" goto usage
rem A 32-bit command prompt on 64-bit Windows names the system's processor in
rem PROCESSOR_ARCHITEW6432.
set "BITS=%~3"
if not defined BITS if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set "BITS=x64"
if not defined BITS if /i "%PROCESSOR_ARCHITEW6432%"=="AMD64" set "BITS=x64"
if not defined BITS if /i "%PROCESSOR_ARCHITECTURE%"=="x86" set "BITS=x86"
set "WOW64="
if /i "%BITS%"=="x64" (set "BITS=x64" & set "WOW64=false")
if /i "%BITS%"=="x86" (set "BITS=x86" & set "WOW64=true")
if not defined WOW64 goto usage
fltmc >nul 2>&1
if errorlevel 1 goto notadmin
cd /d "%~dp0"
echo Installing %BITS%\TARVEX.dll into "%SITE%" at /%NAME%/, folder %FOLDER%, web root %WEBROOT%

rem Steps
rem 1. The ISAPI Extensions feature. Not checked: a needed restart makes dism
rem    exit non-zero, and without IIS the steps after this one fail.
dism /online /enable-feature /featurename:IIS-ISAPIExtensions /all /norestart
rem 2. The scripts folder, and TARVEX.dll in it.
if not exist "%FOLDER%" mkdir "%FOLDER%"
copy /y %BITS%\TARVEX.dll "%FOLDER%\TARVEX.dll"
if errorlevel 1 goto failed
rem 3. The web root, in the registry value the module reads when it loads.
powershell -NoProfile -Command "$key = 'HKLM:\SYSTEM\CurrentControlSet\Services\W3SVC\Parameters\Virtual Roots'; if (-not (Test-Path $key)) { New-Item -Path $key -Force | Out-Null }; New-ItemProperty -Path $key -Name '/' -PropertyType String -Value '%WEBROOT%,,201' -Force | Out-Null"
if errorlevel 1 goto failed
rem 4. An application pool of its own, of the DLL's bitness: 32-bit
rem    applications allowed for x86, not for x64.
%windir%\system32\inetsrv\appcmd.exe add apppool /name:tarvex /managedRuntimeVersion:"" /enable32BitAppOnWin64:%WOW64%
if errorlevel 1 goto failed
rem 5. The scripts folder as an application in that pool.
%windir%\system32\inetsrv\appcmd.exe add app /site.name:"%SITE%" /path:"/%NAME%" /physicalPath:"%FOLDER%" /applicationPool:tarvex
if errorlevel 1 goto failed
rem 6. Execute permission there, which enables IIS's handler for .dll files.
%windir%\system32\inetsrv\appcmd.exe set config "%SITE%/%NAME%" /section:handlers /accessPolicy:Script,Execute /commit:apphost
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
echo   del record.bin 2^>nul
echo   curl.exe -fsS -o record.bin "http://localhost/%NAME%/tarvex.dll?Default&program=menu.htm" ^&^& %BITS%\tarvex-record.exe decode ^< record.bin
exit /b 0

:failed
echo install.cmd: the step above failed; the steps after it were not done. 1>&2
echo   Mend its cause, run uninstall.cmd with the same site and folder, which undoes 1>&2
echo   the steps done and skips the others, then run install.cmd again. 1>&2
exit /b 1

:notadmin
echo install.cmd: run it in a command prompt opened with "Run as administrator". 1>&2
exit /b 1

:usage
echo usage: install.cmd "SITE" FOLDER [x64^|x86] 1>&2
echo   for example: install.cmd "Default Web Site" C:\inetpub\wwwroot\scripts 1>&2
echo   x64 puts x64\TARVEX.dll into a 64-bit pool, x86 x86\TARVEX.dll into a 32-bit one; 1>&2
echo   left out, x64 on 64-bit Windows and x86 on 32-bit Windows. 1>&2
exit /b 2
