# The Windows build: icon and version information in each executable, the Qt and
# MinGW runtime DLLs beside the programs (in the build for the tests under Wine,
# in the packages for users), and the zip and NSIS installer.

# Every program in one folder, so each finds the DLLs and Qt's plugins beside it.
set(KEYLOOM_WINDOWS_BIN ${CMAKE_BINARY_DIR}/bin)

# --- icon and version information ---------------------------------------------
# keyloom.ico is packaging/keyloom.svg drawn at 16 to 256 pixels
# (rsvg-convert, then icotool -c).
set(KEYLOOM_ICO ${PROJECT_SOURCE_DIR}/packaging/windows/keyloom.ico)
function(keyloom_windows_resources target description)
  set(KEYLOOM_RC_DESCRIPTION "${description}")
  set(KEYLOOM_RC_FILENAME "${target}.exe")
  set(rc ${CMAKE_BINARY_DIR}/rc/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
keyloom_windows_resources(keyloom "Keyloom, configuration tool for nine-key control panels")
keyloom_windows_resources(keyloom-cli "keyloom-cli, Keyloom for scripts")

# --- runtime DLLs ---------------------------------------------------------------
# What the MinGW-built Qt DLLs link besides Windows itself.
set(KEYLOOM_MINGW_RUNTIME)
foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    # libwinpthread lives with the MinGW libraries, not the compiler's.
    find_file(path_${dll} ${dll} PATHS /usr/${KEYLOOM_MINGW_TRIPLE}/lib NO_DEFAULT_PATH
              NO_CMAKE_FIND_ROOT_PATH)
    set(path ${path_${dll}})
  endif()
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "MinGW runtime DLL ${dll} not found")
  endif()
  list(APPEND KEYLOOM_MINGW_RUNTIME ${path})
  list(APPEND KEYLOOM_MINGW_RUNTIME_COPIES ${KEYLOOM_WINDOWS_BIN}/${dll})
endforeach()

# Qt's DLLs and exactly the plugins the window uses: the windows platform and
# the native style. The offscreen platform serves the tests only.
set(KEYLOOM_QT_DLLS $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>)
set(KEYLOOM_QT_PLATFORM $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>)
set(KEYLOOM_QT_STYLE $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>)

add_custom_target(keyloom_windows_runtime ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KEYLOOM_WINDOWS_BIN}/platforms
          ${KEYLOOM_WINDOWS_BIN}/styles
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KEYLOOM_MINGW_RUNTIME} ${KEYLOOM_QT_DLLS}
          $<TARGET_FILE:Qt6::Test> ${KEYLOOM_WINDOWS_BIN}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KEYLOOM_QT_PLATFORM}
          $<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin> ${KEYLOOM_WINDOWS_BIN}/platforms
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KEYLOOM_QT_STYLE} ${KEYLOOM_WINDOWS_BIN}/styles
  # Debian ships them with their symbols (libstdc++ alone is 23 MB).
  COMMAND ${CMAKE_STRIP} --strip-unneeded ${KEYLOOM_MINGW_RUNTIME_COPIES}
  COMMENT "Qt and MinGW runtime DLLs beside the programs"
  VERBATIM)

# Qt's own dialogs in Traditional Chinese, as the window's captions: Debian's
# catalogue (qt6-translations-l10n) serves every platform.
find_file(KEYLOOM_QTBASE_ZH_TW qtbase_zh_TW.qm PATHS /usr/share/qt6/translations
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_custom_command(TARGET keyloom_windows_runtime POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KEYLOOM_WINDOWS_BIN}/translations
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KEYLOOM_QTBASE_ZH_TW}
          ${KEYLOOM_WINDOWS_BIN}/translations
  VERBATIM)
install(FILES ${KEYLOOM_QTBASE_ZH_TW} DESTINATION translations)

install(FILES ${KEYLOOM_MINGW_RUNTIME_COPIES} ${KEYLOOM_QT_DLLS} DESTINATION .)
install(FILES ${KEYLOOM_QT_PLATFORM} DESTINATION platforms)
install(FILES ${KEYLOOM_QT_STYLE} DESTINATION styles)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)

# --- licences, and where the sources are -------------------------------------------
# licenses/ holds the licence of every part the packages bundle, as
# packaging/windows/licenses.txt lists them (scripts/check-windows-licenses.sh
# proves each packaged DLL has its own); SOURCES.txt says where each part's
# source is. Qt's texts come from Debian's qt6-base source package, which
# scripts/qt-licenses.sh keeps in a cache of its own, apart from the Qt build.
set(KEYLOOM_LICENSE_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/licenses.txt)
set(KEYLOOM_QT_LICENSES "$ENV{KEYLOOM_QT_LICENSES}")
if(KEYLOOM_QT_LICENSES STREQUAL "")
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/qt-licenses.sh
                  OUTPUT_VARIABLE KEYLOOM_QT_LICENSES OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status)
  string(REGEX REPLACE ".*\n" "" KEYLOOM_QT_LICENSES "${KEYLOOM_QT_LICENSES}")
  if(NOT status EQUAL 0 OR NOT IS_DIRECTORY "${KEYLOOM_QT_LICENSES}")
    message(FATAL_ERROR "Qt's licence texts are missing: scripts/qt-licenses.sh failed")
  endif()
endif()
set(KEYLOOM_LICENSES_DIR ${CMAKE_BINARY_DIR}/licenses)
file(REMOVE_RECURSE ${KEYLOOM_LICENSES_DIR})
file(STRINGS ${KEYLOOM_LICENSE_MANIFEST} entries REGEX "^[^#].*[|]")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^([^|]*)[|]([^|]*)[|]([^|]*)" matched "${entry}")
  string(STRIP "${CMAKE_MATCH_1}" name)
  string(STRIP "${CMAKE_MATCH_2}" source)
  string(STRIP "${CMAKE_MATCH_3}" covers)
  if(covers STREQUAL "")
    continue() # covers no packaged file: only watched by the check
  endif()
  if(source MATCHES "^keyloom:(.*)")
    set(path ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1})
  elseif(source MATCHES "^qt:(.*)")
    set(path ${KEYLOOM_QT_LICENSES}/${CMAKE_MATCH_1})
  else()
    set(path ${source})
  endif()
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "licence text ${name}: ${path} does not exist")
  endif()
  configure_file(${path} ${KEYLOOM_LICENSES_DIR}/${name} COPYONLY)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KEYLOOM_LICENSE_MANIFEST})
install(DIRECTORY ${KEYLOOM_LICENSES_DIR}/ DESTINATION licenses)

# The versions SOURCES.txt names are those of the Debian packages built from.
function(keyloom_debian_version package out_version out_source out_source_version)
  execute_process(COMMAND dpkg-query -W "-f=\${Version}|\${source:Package}|\${source:Version}"
                          ${package}
                  OUTPUT_VARIABLE fields RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${package} is not installed (scripts/deps.sh --windows installs it)")
  endif()
  string(REPLACE "|" ";" fields "${fields}")
  list(GET fields 0 version)
  list(GET fields 1 source)
  list(GET fields 2 source_version)
  set(${out_version} ${version} PARENT_SCOPE)
  set(${out_source} ${source} PARENT_SCOPE)
  set(${out_source_version} ${source_version} PARENT_SCOPE)
endfunction()
set(KEYLOOM_VERSION ${PROJECT_VERSION})
keyloom_debian_version(qt6-base-dev QT_DEBIAN_VERSION unused unused)
string(REGEX REPLACE "[+].*" "" QT_UPSTREAM_VERSION ${QT_DEBIAN_VERSION})
keyloom_debian_version(qt6-translations-l10n unused unused QT_TRANSLATIONS_VERSION)
keyloom_debian_version(gcc-mingw-w64-x86-64-posix-runtime GCC_RUNTIME_VERSION GCC_SOURCE
                       GCC_SOURCE_VERSION)
keyloom_debian_version(mingw-w64-x86-64-dev MINGW_VERSION MINGW_SOURCE MINGW_SOURCE_VERSION)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/SOURCES.txt.in
               ${CMAKE_BINARY_DIR}/SOURCES.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/SOURCES.txt DESTINATION .)
# The installer shows Keyloom's licence before it installs.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

# --- the installer: 64-bit, one entry across versions, settings kept --------------
# Keyloom is 64-bit only, and a 32-bit installer does not even start where only
# 64-bit programs run. CPack's NSIS template names no target, so a copy of it
# with `Target amd64-unicode` at its head (Debian's nsis has those stubs) goes
# into the build, found through CPACK_MODULE_PATH.
#
# The uninstall entry is "Keyloom" for every version, so an installer finds an
# older Keyloom and uninstalls it first (CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL):
# an upgrade in place, one entry. The template keeps its own state under
# Software\<vendor>\<that same name>, which is then Keyloom's settings key, and
# its uninstaller deletes that key whole, port choice and all; so the template's
# state moves to a key of its own beside it.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Keyloom)
set(KEYLOOM_NSIS_STATE_KEY "Keyloom Setup")
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in keyloom_nsis)
function(keyloom_nsis_edit from to)
  string(FIND "${keyloom_nsis}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "CPack's NSIS template has changed: '${from}' not found")
  endif()
  string(REPLACE "${from}" "${to}" edited "${keyloom_nsis}")
  set(keyloom_nsis "${edited}" PARENT_SCOPE)
endfunction()
keyloom_nsis_edit("; You must define these values"
                  "Target amd64-unicode\n\n; You must define these values")
keyloom_nsis_edit("Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@"
                  "Software\\@CPACK_PACKAGE_VENDOR@\\${KEYLOOM_NSIS_STATE_KEY}")
file(WRITE ${CMAKE_BINARY_DIR}/nsis/NSIS.template.in "${keyloom_nsis}")
list(PREPEND CPACK_MODULE_PATH ${CMAKE_BINARY_DIR}/nsis)

# A second Start-menu entry starts the demo. (Backslashes doubled: the value is
# read once more from CPackConfig.cmake; NSIS takes single quotes.)
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Keyloom (示範).lnk' '$INSTDIR\\\\keyloom.exe' '--demo'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Keyloom (示範).lnk'")

# --- packages: cpack makes the zip and the installer ----------------------------
set(CPACK_PACKAGE_NAME Keyloom)
set(CPACK_PACKAGE_VENDOR "Tevrano")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration tool for nine-key control panels")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Keyloom)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_STRIP_FILES ON)
# The zip unpacks into one folder of its own.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Start-menu entry for the window; the installer also writes an uninstaller.
set(CPACK_PACKAGE_EXECUTABLES keyloom Keyloom)
set(CPACK_NSIS_DISPLAY_NAME Keyloom)
set(CPACK_NSIS_PACKAGE_NAME Keyloom)
set(CPACK_NSIS_MUI_ICON ${KEYLOOM_ICO})
set(CPACK_NSIS_MUI_UNIICON ${KEYLOOM_ICO})
set(CPACK_NSIS_INSTALLED_ICON_NAME keyloom.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_UNINSTALL_NAME "Uninstall Keyloom")
# The port choice lives under HKEY_LOCAL_MACHINE: the installer asks for
# administrator rights anyway to write Program Files.
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")

# .SPD files open with Keyloom, for every user: the extension names the type
# Keyloom.SPD, which has Keyloom's icon and opens with keyloom.exe "%1" (also
# listed under "Open with" where another program takes the extension later). The
# uninstaller removes the type, and the extension's link to it only where that
# still names Keyloom's type; SHChangeNotify tells Explorer at once. The 64-bit
# view of the registry, whatever the installer's own bitness. (Backslashes
# doubled: the value is read once more from CPackConfig.cmake.)
set(KEYLOOM_SPD_CLASSES "Software\\\\Classes")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  SetRegView 64
  WriteRegStr HKLM '${KEYLOOM_SPD_CLASSES}\\\\.SPD' '' 'Keyloom.SPD'
  WriteRegStr HKLM '${KEYLOOM_SPD_CLASSES}\\\\.SPD\\\\OpenWithProgids' 'Keyloom.SPD' ''
  WriteRegStr HKLM '${KEYLOOM_SPD_CLASSES}\\\\Keyloom.SPD' '' 'Keyloom SPD'
  WriteRegStr HKLM '${KEYLOOM_SPD_CLASSES}\\\\Keyloom.SPD\\\\DefaultIcon' '' '$INSTDIR\\\\keyloom.exe,0'
  WriteRegStr HKLM '${KEYLOOM_SPD_CLASSES}\\\\Keyloom.SPD\\\\shell\\\\open\\\\command' '' '\\\"$INSTDIR\\\\keyloom.exe\\\" \\\"%1\\\"'
  SetRegView lastused
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  SetRegView 64
  DeleteRegValue HKLM '${KEYLOOM_SPD_CLASSES}\\\\.SPD\\\\OpenWithProgids' 'Keyloom.SPD'
  DeleteRegKey /ifempty HKLM '${KEYLOOM_SPD_CLASSES}\\\\.SPD\\\\OpenWithProgids'
  ReadRegStr $0 HKLM '${KEYLOOM_SPD_CLASSES}\\\\.SPD' ''
  StrCmp $0 'Keyloom.SPD' 0 +2
    DeleteRegValue HKLM '${KEYLOOM_SPD_CLASSES}\\\\.SPD' ''
  DeleteRegKey /ifempty HKLM '${KEYLOOM_SPD_CLASSES}\\\\.SPD'
  DeleteRegKey HKLM '${KEYLOOM_SPD_CLASSES}\\\\Keyloom.SPD'
  SetRegView lastused
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
")
include(CPack)
