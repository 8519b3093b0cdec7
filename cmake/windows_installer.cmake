# The Windows installer (cmake/windows_installer.nsi.in) with Debian's makensis (nsis): the zip's
# files, each named in the script, so that the uninstaller takes out those and no other.
#   cmake --build build-windows --target installer   ->  build-windows/NAME-VERSION-windows-x64.exe
find_program(HANDICAP_MAKENSIS makensis)
if(NOT HANDICAP_MAKENSIS)
  message(STATUS "No makensis (Debian's nsis): the installer is not made")
  return()
endif()

set(INSTALLER_FILE ${PROJECT_BINARY_DIR}/${HANDICAP_PACKAGE_FILE_NAME}.exe)
list(GET HANDICAP_PROGRAMS 0 INSTALLER_FIRST)
set(INSTALLER_ICON ${PROJECT_BINARY_DIR}/generated/${HANDICAP_PROGRAM_FOLDER_${INSTALLER_FIRST}}/${INSTALLER_FIRST}.ico)
set(INSTALLER_LICENCE ${PROJECT_BINARY_DIR}/windows-texts/LICENSE.txt)

set(INSTALLER_FILES "")
set(UNINSTALLER_FILES "")
set(INSTALLER_SHORTCUTS "")
set(UNINSTALLER_SHORTCUTS "")
set(installed ${HANDICAP_WINDOWS_TEXTS})
foreach(program ${HANDICAP_PROGRAMS})
  list(APPEND installed ${PROJECT_BINARY_DIR}/${program}.exe)
  string(APPEND INSTALLER_SHORTCUTS
         "  CreateShortCut \"$SMPROGRAMS\\\${PRODUCT}\\${program}.lnk\" \"$INSTDIR\\${program}.exe\" "
         "\"\" \"$INSTDIR\\${program}.exe\" 0 SW_SHOWNORMAL \"\" "
         "\"${program}: ${HANDICAP_PROGRAM_SUMMARY_${program}}\"\n")
  string(APPEND UNINSTALLER_SHORTCUTS "  Delete \"$SMPROGRAMS\\\${PRODUCT}\\${program}.lnk\"\n")
endforeach()
foreach(file ${installed})
  get_filename_component(name ${file} NAME)
  string(APPEND INSTALLER_FILES "  File \"${file}\"\n")
  string(APPEND UNINSTALLER_FILES "  Delete \"$INSTDIR\\${name}\"\n")
endforeach()
set(INSTALLER_SAMPLES "")
foreach(program ${HANDICAP_PROGRAMS})
  file(GLOB samples CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${HANDICAP_PROGRAM_FOLDER_${program}}/samples/*)
  foreach(file ${samples})
    get_filename_component(name ${file} NAME)
    string(APPEND INSTALLER_SAMPLES "  File \"${file}\"\n")
    string(APPEND UNINSTALLER_FILES "  Delete \"$INSTDIR\\samples\\${name}\"\n")
  endforeach()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_installer.nsi.in
               ${PROJECT_BINARY_DIR}/installer.nsi @ONLY)

add_custom_command(OUTPUT ${INSTALLER_FILE}
                   COMMAND ${HANDICAP_MAKENSIS} -V2 -WX ${PROJECT_BINARY_DIR}/installer.nsi
                   DEPENDS ${PROJECT_BINARY_DIR}/installer.nsi ${installed} ${HANDICAP_PROGRAMS}
                           ${INSTALLER_ICON} windows_texts
                   VERBATIM)
add_custom_target(installer DEPENDS ${INSTALLER_FILE})
