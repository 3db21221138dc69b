; The updater's Windows installer: the program under Program Files (64-bit), a Start-menu entry, and
; an uninstaller listed among the installed programs; the GPL is the licence page. Made by
; cmake/MakeInstaller.cmake, which defines:
;   VERSION       the project's version (1.0.1)
;   PROGRAM       the updater's .exe, signed already when the maker's certificate is given
;   LICENSE_FILE  the GPL (LICENSE)
;   ICON          the installer's and uninstaller's icon (.ico)
;   OUTFILE       the installer to write
;   SIGN          (optional) the command that signs the uninstaller, "%1" standing for its file
;   TEST_BUILD    (optional) a build of stand-in images, packaged for the tests only
;   COMPRESSOR    (optional) in place of solid LZMA, the smallest: zlib packs in seconds for a test
; Silent: Setup.exe /S [/D=C:\folder], and "Uninstall.exe" /S.

Unicode true
Target amd64-unicode
RequestExecutionLevel admin
ManifestDPIAware true
!ifdef COMPRESSOR
    SetCompressor ${COMPRESSOR}
!else
    SetCompressor /SOLID lzma
!endif

!define PRODUCT "Velkor QorvanII Firmware Updater"
!define PUBLISHER "Velkor"
!define EXE "qv2-firmware-updater.exe"
!define UNINSTALLER "Uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\com.velkor.QorvanIIFirmwareUpdater"

!ifdef TEST_BUILD
    ; Whoever sees it, in the installer or among the installed programs, learns it is not for users.
    !define DISPLAY_NAME "${PRODUCT} (test build, stand-in firmware, not for users)"
    BrandingText "Test build: stand-in firmware, not for users"
!else
    !define DISPLAY_NAME "${PRODUCT}"
    BrandingText "${PUBLISHER}"
!endif

Name "${DISPLAY_NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PUBLISHER}\QorvanII Firmware Updater"
; A new version goes where the last one was put.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${DISPLAY_NAME} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright 2026 Velkor. Licensed under the GNU GPL, version 3 or later."

!ifdef SIGN
    ; The uninstaller is written out and signed as the installer is made, and carried signed.
    !uninstfinalize '${SIGN}'
!endif

!include MUI2.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_LICENSEPAGE_TEXT_TOP "The updater is free software under the GNU General Public License, version 3 or later."
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Section "Install"
    ; The Start-menu entry is every user's, as the program under Program Files is.
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File "/oname=${EXE}" "${PROGRAM}"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, as the list of installed programs reads it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "${SHORTCUT}"
    Delete "$INSTDIR\${EXE}"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Only emptied folders go: nothing the user put there is removed.
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${PUBLISHER}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
