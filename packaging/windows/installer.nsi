; H8 Monitor: a per-user installer.  The program keeps Mon0.ini and ddd.dat
; beside its executable, so it goes to a folder the user can write
; (%LOCALAPPDATA%\Programs\H8 Monitor) and needs no administrator.
;
;   makensis -DVERSION=1.0 -DSTAGE=<folder with h8monitor.exe> -DOUTFILE=<exe>
;            -DFILELIST=<uninstall-files.nsh> -DICON=<h8monitor.ico> installer.nsi
;
; Mon0.ini of the stage is the first-start settings file: it is put in place
; only where the folder holds none, and is not removed on uninstall.

; A 64-bit installer for a 64-bit program (and one that a 64-bit-only Wine
; runs as well).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define APPNAME "H8 Monitor"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\H8Monitor"
!define PUBLISHER "H8 Monitor developers"

Name "${APPNAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APPNAME}"
InstallDirRegKey HKCU "Software\H8Monitor" "InstallDir"
ShowInstDetails show

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_CUSTOMFUNCTION_GUIINIT WidenButtons
!define MUI_CUSTOMFUNCTION_UNGUIINIT un.WidenButtons
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "English"

LangString RunningText ${LANG_JAPANESE} "H8 Monitor または H8 Viewer が実行中です ($INSTDIR)。$\r$\n両方とも終了してから「再試行」を押してください。"
LangString RunningText ${LANG_ENGLISH} "H8 Monitor or H8 Viewer is running ($INSTDIR).$\r$\nClose both, then press Retry."
LangString NotWritableText ${LANG_JAPANESE} "このフォルダには書き込めません:$\r$\n$INSTDIR$\r$\n$\r$\nH8 Monitor は設定ファイル Mon0.ini とデータログ ddd.dat、ddd.csv をプログラムと同じフォルダに書き込みます。書き込みのできるフォルダ (例: $LOCALAPPDATA\Programs\${APPNAME}) を選んでください。"
LangString NotWritableText ${LANG_ENGLISH} "This folder cannot be written:$\r$\n$INSTDIR$\r$\n$\r$\nH8 Monitor writes its settings file Mon0.ini and its logs ddd.dat and ddd.csv beside itself. Choose a folder you can write (for example $LOCALAPPDATA\Programs\${APPNAME})."

; A running H8 Monitor or H8 Viewer holds a mutex named after its folder
; (lower case, "/" for "\"): their files cannot be replaced or removed while
; either runs.
!macro RUNNING_CHECK UN
Function ${UN}RunningHere
  Exch $0
  Push $1
  System::Call 'user32::CharLowerW(w r0 r0)'
  ${${UN}WordReplace} "$0" "\" "/" "+" $0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\h8monitor-running-$0") p .r1'
  ${If} $1 P= 0
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\h8view-running-$0") p .r1'
  ${EndIf}
  ${If} $1 P<> 0
    System::Call 'kernel32::CloseHandle(p r1)'
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Asks until the copy in $INSTDIR is closed; false when the user gives up
; (and in a silent run, at once).
Function ${UN}WaitNotRunning
  Push $0
  ${Do}
    Push $INSTDIR
    Call ${UN}RunningHere
    Pop $0
    ${If} $0 == 0
      Pop $0
      Push 1
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RunningText)" /SD IDCANCEL IDRETRY retry
    Pop $0
    Push 0
    Return
    retry:
  ${Loop}
FunctionEnd

; The buttons wide enough for their Japanese texts: the one on the right of
; "< 戻る(B)" takes half its width more, the back button moving left by as much.
Function ${UN}WidenButtons
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  GetDlgItem $0 $HWNDPARENT 1
  GetDlgItem $1 $HWNDPARENT 3
  System::Call '*(i, i, i, i) p .r2'
  System::Call 'user32::GetWindowRect(p r0, p r2)'
  System::Call 'user32::MapWindowPoints(p 0, p $HWNDPARENT, p r2, i 2)'
  System::Call '*$2(i .r3, i .r4, i .r5, i .r6)'
  IntOp $5 $5 - $3
  IntOp $6 $6 - $4
  IntOp $7 $5 / 2
  IntOp $3 $3 - $7
  IntOp $5 $5 + $7
  System::Call 'user32::SetWindowPos(p r0, p 0, i r3, i r4, i r5, i r6, i 0x14)'
  System::Call 'user32::GetWindowRect(p r1, p r2)'
  System::Call 'user32::MapWindowPoints(p 0, p $HWNDPARENT, p r2, i 2)'
  System::Call '*$2(i .r3, i .r4)'
  IntOp $3 $3 - $7
  System::Call 'user32::SetWindowPos(p r1, p 0, i r3, i r4, i 0, i 0, i 0x15)'
  System::Free $2
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro RUNNING_CHECK ""
!insertmacro RUNNING_CHECK "un."

; True when a file can be made in $INSTDIR (made for the test if it is not
; there, and removed again).
Function FolderWritable
  Push $0
  Push $1
  StrCpy $1 0
  IfFileExists "$INSTDIR\*.*" +2
    StrCpy $1 1
  ClearErrors
  CreateDirectory "$INSTDIR"
  FileOpen $0 "$INSTDIR\h8monitor-write-test.tmp" w
  ${If} ${Errors}
    StrCpy $0 0
  ${Else}
    FileClose $0
    Delete "$INSTDIR\h8monitor-write-test.tmp"
    StrCpy $0 1
  ${EndIf}
  ${If} $1 == 1
    RMDir "$INSTDIR"
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; The folder page's 次へ: a folder the user cannot write, or one whose copy
; runs, keeps the page.
Function DirectoryLeave
  Call FolderWritable
  Pop $0
  ${If} $0 == 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(NotWritableText)"
    Abort
  ${EndIf}
  Call WaitNotRunning
  Pop $0
  ${If} $0 == 0
    Abort
  ${EndIf}
FunctionEnd

; Asked before the first page; a silent uninstall is refused in its section,
; where the status it ends with reaches the caller.
Function un.onInit
  ; The helper a run in place leaves behind: once that run has ended, its
  ; uninstall.exe can go, and with it the folder.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/CLEANUP" $1
  ${IfNot} ${Errors}
    StrCpy $1 0
    ${Do}
      Delete "$INSTDIR\uninstall.exe"
      ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
      ${OrIf} $1 >= 600
        ${ExitDo}
      ${EndIf}
      IntOp $1 $1 + 1
      Sleep 100
    ${Loop}
    RMDir "$INSTDIR"
    Quit
  ${EndIf}
  IfSilent done
  Call un.WaitNotRunning
  Pop $0
  ${If} $0 == 0
    Quit
  ${EndIf}
  done:
FunctionEnd

Section "Install" SecInstall
  SetShellVarContext current
  ; A silent install passes no page: the same checks here.
  Call FolderWritable
  Pop $0
  ${If} $0 == 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(NotWritableText)" /SD IDOK
    SetErrorLevel 4
    Quit
  ${EndIf}
  Call WaitNotRunning
  Pop $0
  ${If} $0 == 0
    SetErrorLevel 3
    Quit
  ${EndIf}
  SetOutPath "$INSTDIR"
  File /r /x Mon0.ini "${STAGE}\*.*"
  ; The first-start settings, where the operator has none yet.
  SetOverwrite off
  File "${STAGE}\Mon0.ini"
  SetOverwrite on
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\H8Monitor" "InstallDir" "$INSTDIR"
  CreateDirectory "$SMPROGRAMS\${APPNAME}"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME}.lnk" "$INSTDIR\h8monitor.exe" "" "$INSTDIR\h8monitor.exe" 0 SW_SHOWNORMAL "" "${APPNAME}"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\H8 Viewer.lnk" "$INSTDIR\h8view.exe" "" "$INSTDIR\h8view.exe" 0 SW_SHOWNORMAL "" "H8 Viewer"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\Uninstall ${APPNAME}.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayIcon" '"$INSTDIR\h8monitor.exe",0'
  WriteRegStr HKCU "${UNINSTKEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  ; Run in place (_?=), the uninstaller is the process its caller waits
  ; for, and its status (3: refused, a program running) reaches the caller;
  ; without it, it would hand over to a copy in %TEMP% and end at once with 0.
  WriteRegStr HKCU "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  SectionGetSize ${SecInstall} $0
  WriteRegDWORD HKCU "${UNINSTKEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoRepair" 1
SectionEnd

; The program's own files go; the operator's Mon0.ini, ddd.dat and ddd.csv
; stay in the folder.
Section "Uninstall"
  SetShellVarContext current
  Call un.WaitNotRunning
  Pop $0
  ${If} $0 == 0
    SetErrorLevel 3
    Quit
  ${EndIf}
  Delete "$SMPROGRAMS\${APPNAME}\${APPNAME}.lnk"
  Delete "$SMPROGRAMS\${APPNAME}\H8 Viewer.lnk"
  Delete "$SMPROGRAMS\${APPNAME}\Uninstall ${APPNAME}.lnk"
  RMDir "$SMPROGRAMS\${APPNAME}"
  !include "${FILELIST}"
  SetOutPath "$TEMP"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; Run in place (_?=), this process is uninstall.exe and holds it open: a
  ; copy of it in the temporary folder (left there) removes it and the
  ; folder once this run, and so its status to the caller, has ended.
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    GetTempFileName $1
    CopyFiles /SILENT "$EXEPATH" "$1"
    Exec '"$1" /S /CLEANUP _?=$INSTDIR'
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTKEY}"
  DeleteRegKey HKCU "Software\H8Monitor"
SectionEnd
