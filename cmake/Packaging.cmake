# Installing Keyloom and building its Debian package (cpack -G DEB). Every place
# comes from GNUInstallDirs (included by the top CMakeLists.txt), below the prefix.
set(KEYLOOM_PACKAGE_CONTACT "Keyloom team <keyloom@tevrano.invalid>")

install(FILES ${PROJECT_SOURCE_DIR}/packaging/keyloom.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/keyloom.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The .SPD type: the desktop entry opens it, and Debian's triggers (shared-mime-info,
# desktop-file-utils) update their caches when the package is installed.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/keyloom-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME keyloom.xml)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.Debian ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/keyloom-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME keyloom-cli)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/_keyloom-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# --- manual pages, from the programs' own help and short Markdown sources -------
# go-md2man (Debian's go-md2man) makes the roff; scripts/deps.sh installs it. A
# packager's build without it still builds, without the pages.
find_program(KEYLOOM_GO_MD2MAN go-md2man)
set(KEYLOOM_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(KEYLOOM_MAN_PAGES)
if(NOT KEYLOOM_GO_MD2MAN)
  message(WARNING "go-md2man not found: no manual pages (apt-get install go-md2man)")
endif()
foreach(page keyloom keyloom-cli keyloom-panel)
  if(NOT KEYLOOM_GO_MD2MAN)
    break()
  endif()
  # keyloom's page is all Markdown: the window has no help to read at build time.
  set(program)
  if(NOT page STREQUAL keyloom)
    set(program $<TARGET_FILE:${page}>)
  endif()
  set(source ${PROJECT_SOURCE_DIR}/packaging/man/${page}.md)
  add_custom_command(OUTPUT ${KEYLOOM_MAN_DIR}/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KEYLOOM_MAN_DIR}
    # A sanitized build runs the programs here too; their leaks at exit are not
    # this step's business.
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 GO_MD2MAN=${KEYLOOM_GO_MD2MAN}
            sh ${PROJECT_SOURCE_DIR}/packaging/man/make-page.sh ${source} ${PROJECT_VERSION}
            ${KEYLOOM_MAN_DIR}/${page}.1.gz ${program}
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/packaging/man/make-page.sh
            ${PROJECT_SOURCE_DIR}/packaging/man/help-to-markdown.awk ${program}
    COMMENT "Manual page ${page}(1)"
    VERBATIM)
  list(APPEND KEYLOOM_MAN_PAGES ${KEYLOOM_MAN_DIR}/${page}.1.gz)
endforeach()

# --- the Debian changelog, made from CHANGELOG.md -------------------------------
set(KEYLOOM_DEBIAN_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${KEYLOOM_DEBIAN_CHANGELOG}
  COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/make-debian-changelog.sh
          ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${KEYLOOM_DEBIAN_CHANGELOG} ${PROJECT_VERSION}
          ${KEYLOOM_PACKAGE_CONTACT}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/debian-changelog.awk
          ${PROJECT_SOURCE_DIR}/packaging/make-debian-changelog.sh
  COMMENT "Debian changelog from CHANGELOG.md"
  VERBATIM)

add_custom_target(keyloom_docs ALL DEPENDS ${KEYLOOM_MAN_PAGES} ${KEYLOOM_DEBIAN_CHANGELOG})
install(FILES ${KEYLOOM_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KEYLOOM_DEBIAN_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- AppStream ---------------------------------------------------------------------
# The metainfo names the screenshots by their place in the repository
# (docs/screenshots/...); AppStream wants web addresses, so they are put below
# this base, where the repository's files are served.
set(KEYLOOM_SCREENSHOT_URL "https://tevrano.invalid/keyloom/" CACHE STRING
    "Web address under which the repository's docs/screenshots/ are served")
file(READ ${PROJECT_SOURCE_DIR}/packaging/io.tevrano.Keyloom.metainfo.xml KEYLOOM_METAINFO)
string(REPLACE "<image>docs/" "<image>${KEYLOOM_SCREENSHOT_URL}docs/" KEYLOOM_METAINFO
       "${KEYLOOM_METAINFO}")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/io.tevrano.Keyloom.metainfo.xml
     CONTENT "${KEYLOOM_METAINFO}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/io.tevrano.Keyloom.metainfo.xml)
install(FILES ${CMAKE_BINARY_DIR}/io.tevrano.Keyloom.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# --- the Debian package --------------------------------------------------------------
set(CPACK_PACKAGE_NAME keyloom)
set(CPACK_PACKAGE_VENDOR "Tevrano")
set(CPACK_PACKAGE_CONTACT "${KEYLOOM_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration tool for nine-key control panels")
# Lines as they are, each within the 80 columns Debian's tools show once a
# space is put before it.
set(CPACK_PACKAGE_DESCRIPTION
    "Keyloom edits the 512-byte memory image of a nine-key control panel,
writes it into the panel over RS-232 and reads it back, and keeps copies
in .SPD files. It includes keyloom-cli for scripts and keyloom-panel, a
virtual panel.
.
Serial ports need membership of the dialout group:
sudo usermod -aG dialout $USER, then log in again.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries come from what the programs link (dpkg-shlibdeps; Debian's
# libqt6gui6 carries the xcb platform plugin); the CJK font is only found at run
# time, so it is named here, as is Qt's zh_TW catalogue for its dialogs. The
# handover sheet (keyloom-cli report) is set in AR PL UMing, whose glyphs keep
# the captions searchable in the PDF.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, fonts-arphic-uming, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
