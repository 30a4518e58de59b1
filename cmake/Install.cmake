# Installing the programs as a desktop program, and the Debian package made from that install.
#
# Both programs and the shipped translator bundle go into one program folder: the desktop
# program finds its browser host and its translators beside its own executable, wherever that
# is, so the build tree and an install work alike. The command on the PATH is a link to it. The
# web files are inside the desktop program and need no install of their own.
include(GNUInstallDirs)

set(FOLVENDRIX_APP_ID "com.folvendrix.desktop")
set(FOLVENDRIX_INSTALL_PROGRAM_DIR "lib/folvendrix-desktop" CACHE STRING
  "program folder of both programs and the translator bundle, under the install prefix")
set(FOLVENDRIX_PACKAGE_NAME "folvendrix-desktop" CACHE STRING "Debian package name")
set(FOLVENDRIX_PACKAGE_VERSION "${PROJECT_VERSION}" CACHE STRING "Debian package version")
set(FOLVENDRIX_PACKAGE_MAINTAINER "${FOLVENDRIX_AUTHORS} <${FOLVENDRIX_SUPPORT_EMAIL}>" CACHE STRING
  "Debian package maintainer: name <address>")
string(TIMESTAMP _release_date "%Y-%m-%d" UTC)  # SOURCE_DATE_EPOCH when set
set(FOLVENDRIX_PACKAGE_RELEASE_DATE "${_release_date}" CACHE STRING "release date in the metainfo, YYYY-MM-DD")
set(FOLVENDRIX_PACKAGE_SUMMARY "Reference library and research workspace")
if(IS_ABSOLUTE "${FOLVENDRIX_INSTALL_PROGRAM_DIR}")
  message(FATAL_ERROR "FOLVENDRIX_INSTALL_PROGRAM_DIR must be relative to the install prefix")
endif()
if(NOT FOLVENDRIX_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<> ]+@[^<> ]+>$")
  message(FATAL_ERROR "FOLVENDRIX_PACKAGE_MAINTAINER must read: Name <address>")
endif()

# A release build ships the bundle its publisher signed; the build tree's program uses it too,
# and translator_shipped_test checks it against the key setting.
set(FOLVENDRIX_TRANSLATOR_BUNDLE "" CACHE PATH
  "folder of a translator bundle signed with FOLVENDRIX_TRANSLATOR_PUBLIC_KEY, shipped when FOLVENDRIX_TRANSLATOR_TEST_BUNDLE is off")
if(FOLVENDRIX_TRANSLATOR_BUNDLE)
  if(FOLVENDRIX_TRANSLATOR_TEST_BUNDLE)
    message(FATAL_ERROR "FOLVENDRIX_TRANSLATOR_BUNDLE is for builds with FOLVENDRIX_TRANSLATOR_TEST_BUNDLE off")
  endif()
  if(NOT EXISTS "${FOLVENDRIX_TRANSLATOR_BUNDLE}/manifest.json" OR NOT EXISTS "${FOLVENDRIX_TRANSLATOR_BUNDLE}/manifest.sig")
    message(FATAL_ERROR "FOLVENDRIX_TRANSLATOR_BUNDLE has no manifest.json and manifest.sig: ${FOLVENDRIX_TRANSLATOR_BUNDLE}")
  endif()
  file(REMOVE_RECURSE ${FOLVENDRIX_TRANSLATOR_BUNDLE_DIR})
  file(COPY ${FOLVENDRIX_TRANSLATOR_BUNDLE}/ DESTINATION ${FOLVENDRIX_TRANSLATOR_BUNDLE_DIR})
endif()

# The icon at the icon theme's usual sizes, from the shipped 512 x 512 image.
find_program(FOLVENDRIX_CONVERT convert REQUIRED)
set(_icon_source ${PROJECT_SOURCE_DIR}/web/connector_approval/brand/folvendrix-logo.png)
set(_icon_root ${CMAKE_BINARY_DIR}/install/icons)
set(_icon_files)
foreach(size 16 22 24 32 48 64 128 256 512)
  set(_icon ${_icon_root}/${size}x${size}/apps/${FOLVENDRIX_APP_ID}.png)
  # Without the time chunks, the same image gives the same bytes.
  add_custom_command(OUTPUT ${_icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_icon_root}/${size}x${size}/apps
    COMMAND ${FOLVENDRIX_CONVERT} ${_icon_source} -resize ${size}x${size} -strip
            -define png:exclude-chunks=date,time PNG32:${_icon}
    DEPENDS ${_icon_source}
    VERBATIM)
  list(APPEND _icon_files ${_icon})
endforeach()
add_custom_target(folvendrix_icons ALL DEPENDS ${_icon_files})

# The menu entry; the window tests check the window's class against it.
set(FOLVENDRIX_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/install/${FOLVENDRIX_APP_ID}.desktop)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/com.folvendrix.desktop.desktop.in ${FOLVENDRIX_DESKTOP_ENTRY} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/com.folvendrix.desktop.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/install/${FOLVENDRIX_APP_ID}.metainfo.xml @ONLY)

install(TARGETS folvendrix_desktop folvendrix-browser-host RUNTIME DESTINATION ${FOLVENDRIX_INSTALL_PROGRAM_DIR})
if(EXISTS ${FOLVENDRIX_TRANSLATOR_BUNDLE_DIR}/manifest.json)
  install(DIRECTORY ${FOLVENDRIX_TRANSLATOR_BUNDLE_DIR}/ DESTINATION ${FOLVENDRIX_INSTALL_PROGRAM_DIR}/translators)
else()
  message(WARNING "No translator bundle to install: the installed program starts without translators until "
    "its daily update fetches some (set FOLVENDRIX_TRANSLATOR_BUNDLE)")
endif()
file(RELATIVE_PATH FOLVENDRIX_PROGRAM_LINK /${CMAKE_INSTALL_BINDIR} /${FOLVENDRIX_INSTALL_PROGRAM_DIR}/folvendrix_desktop)
file(CREATE_LINK ${FOLVENDRIX_PROGRAM_LINK} ${CMAKE_BINARY_DIR}/install/folvendrix_desktop SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/install/folvendrix_desktop DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${FOLVENDRIX_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/install/${FOLVENDRIX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${_icon_root}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The Debian package of that install (scripts/package.sh). A local-services build trusts its
# stand-ins' certificates in its build tree and fetches from loopback: it makes no package.
if(FOLVENDRIX_LOCAL_SERVICES)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${FOLVENDRIX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${FOLVENDRIX_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR ${FOLVENDRIX_AUTHORS})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${FOLVENDRIX_PACKAGE_SUMMARY})
set(CPACK_PACKAGE_DESCRIPTION
  "The Folvendrix desktop program keeps a reference library and its PDFs on this computer and opens the Folvendrix workspace. Its browser host lets the Folvendrix browser connector save into the library.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FOLVENDRIX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${FOLVENDRIX_WEB_HOST}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
