; The Windows installer: the programs into one folder, Start-menu shortcuts
; to the windows, an uninstaller and the entry under Add/Remove Programs.
; Built by the Windows build with makensis, which is given:
;   VERSION      the program's version: two or three numbers (1.0, 1.2.3)
;   STAGE        the folder with the programs to install
;   OUTFILE      the installer to write
;   WINDOW       defined when the window (cartloader.exe) is among them
;   STATION      defined when the station window (cartloader-station.exe) is
;   ICON         the program's icon (.ico), when there is one
;   SIGN         the signer (res/win/sign.sh with the build's certificate):
;                the installer and its uninstaller are signed as they are written
; Silent use: setup.exe /S /D=C:\folder   and   uninstall.exe /S
; While one of the programs runs, neither the installer nor
; the uninstaller changes anything: they ask the operator to close it, and
; silently they end with exit code 2.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!ifdef SIGN
  !finalize 'sh "${SIGN}" "%1"' = 0
  !uninstfinalize 'sh "${SIGN}" "%1"' = 0
!endif

!define PRODUCT "cartloader"
!define PUBLISHER "cartloader"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"

!include "MUI2.nsh"
!include "LogicLib.nsh"

; The version resource wants four numbers: VERSION's two or three, then zeros.
!searchparse /noerrors "${VERSION}.0.0.0" "" VERSION_1 "." VERSION_2 "." VERSION_3 "."

Name "${PRODUCT} ${VERSION}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An earlier install is updated where it is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The operator's language when Windows speaks it, English otherwise (the
; first language is the one taken when none matches).
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

; The Start-menu names in each language. The uninstaller takes away both,
; and the installer those of the other language before it makes its own, so
; that an install over one in the other language leaves one set.
!define MENU_WINDOW_EN "${PRODUCT}"
!define MENU_WINDOW_ZH "卡盒下载工具"
!define MENU_STATION_EN "Cartridge Station"
!define MENU_STATION_ZH "卡盒生产工位"
!define MENU_UNINSTALL_EN "Uninstall ${PRODUCT}"
!define MENU_UNINSTALL_ZH "卸载卡盒下载工具"
LangString MENU_WINDOW ${LANG_ENGLISH} "${MENU_WINDOW_EN}"
LangString MENU_WINDOW ${LANG_SIMPCHINESE} "${MENU_WINDOW_ZH}"
LangString MENU_STATION ${LANG_ENGLISH} "${MENU_STATION_EN}"
LangString MENU_STATION ${LANG_SIMPCHINESE} "${MENU_STATION_ZH}"
LangString MENU_UNINSTALL ${LANG_ENGLISH} "${MENU_UNINSTALL_EN}"
LangString MENU_UNINSTALL ${LANG_SIMPCHINESE} "${MENU_UNINSTALL_ZH}"

LangString RUNNING ${LANG_ENGLISH} "cartloader is running. Close the loader window, the Cartridge Station and every cartloader-cli, then choose Retry."
LangString RUNNING ${LANG_SIMPCHINESE} "cartloader 正在运行。请关闭卡盒下载工具窗口、卡盒生产工位和所有 cartloader-cli，然后选择“重试”。"

!macro DELETE_SHORTCUTS
  Delete "${MENU_FOLDER}\${MENU_WINDOW_EN}.lnk"
  Delete "${MENU_FOLDER}\${MENU_WINDOW_ZH}.lnk"
  Delete "${MENU_FOLDER}\${MENU_STATION_EN}.lnk"
  Delete "${MENU_FOLDER}\${MENU_STATION_ZH}.lnk"
  Delete "${MENU_FOLDER}\${MENU_UNINSTALL_EN}.lnk"
  Delete "${MENU_FOLDER}\${MENU_UNINSTALL_ZH}.lnk"
!macroend

; Every program holds this mutex open while it runs (app/RunningMark.h).
; SYNCHRONIZE access is enough to see that it exists. Only "no such mutex"
; (ERROR_FILE_NOT_FOUND) counts as not running: a mutex that we may not open
; (another user's program, a mutex made by an older version) is a program
; that runs.
!macro WAIT_UNTIL_NOT_RUNNING
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Global\cartloader-running") p .r0 ?e'
    Pop $1
    ${If} $0 = 0
    ${AndIf} $1 = 2
      ${ExitDo}
    ${EndIf}
    ${If} $0 <> 0
      System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING)" /SD IDCANCEL IDRETRY +3
      SetErrorLevel 2
      Quit
  ${Loop}
!macroend

Function .onInit
  !insertmacro WAIT_UNTIL_NOT_RUNNING
FunctionEnd

Function un.onInit
  ; The language the installer spoke.
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "InstallerLanguage"
  ${IfThen} $0 <> 0 ${|} StrCpy $LANGUAGE $0 ${|}
  !insertmacro WAIT_UNTIL_NOT_RUNNING
FunctionEnd

VIProductVersion "${VERSION_1}.${VERSION_2}.${VERSION_3}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "${PUBLISHER}"

Section "Install"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\cartloader-cli.exe"
!ifdef WINDOW
  File "${STAGE}\cartloader.exe"
!endif
!ifdef STATION
  File "${STAGE}\cartloader-station.exe"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"

  !insertmacro DELETE_SHORTCUTS
  CreateDirectory "${MENU_FOLDER}"
!ifdef WINDOW
  CreateShortCut "${MENU_FOLDER}\$(MENU_WINDOW).lnk" "$INSTDIR\cartloader.exe"
!endif
!ifdef STATION
  CreateShortCut "${MENU_FOLDER}\$(MENU_STATION).lnk" "$INSTDIR\cartloader-station.exe"
!endif
  CreateShortCut "${MENU_FOLDER}\$(MENU_UNINSTALL).lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "InstallerLanguage" $LANGUAGE
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
!ifdef WINDOW
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\cartloader.exe"
!endif
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  ; Only what the installer put there: a folder the operator chose may hold
  ; their own files too.
  Delete "$INSTDIR\cartloader-cli.exe"
  Delete "$INSTDIR\cartloader.exe"
  Delete "$INSTDIR\cartloader-station.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  !insertmacro DELETE_SHORTCUTS
  RMDir "${MENU_FOLDER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
