# The Windows package: a zip of the two programs, the README, the user's guide, the licence
# and the sample cards (cpack -G ZIP), and an installer with Start-menu entries (cpack -G NSIS,
# Debian's nsis), laid out as a Windows user expects: everything in one folder.
install(TARGETS ${HANDICAP_PROGRAMS} RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
install(DIRECTORY doc DESTINATION .)
# Every program's sample cards, side by side in samples/.
foreach(program ${HANDICAP_PROGRAMS})
  install(DIRECTORY ${HANDICAP_PROGRAM_FOLDER_${program}}/samples/ DESTINATION samples)
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The handicappers' developers")
set(CPACK_SYSTEM_NAME windows-x64)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "race handicappers for harness horses and greyhounds")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Handicappers")

# The installer: each program in the Start menu, opened in a console of 80 x 25.
set(CPACK_NSIS_DISPLAY_NAME "Handicappers ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Handicappers")
set(CPACK_NSIS_MODIFY_PATH OFF)
set(nsis_links "")
set(nsis_unlinks "")
foreach(program ${HANDICAP_PROGRAMS})
  string(APPEND nsis_links
         "CreateShortCut \\\"$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\${program}.lnk\\\" "
         "\\\"$SYSDIR\\\\cmd.exe\\\" \\\"/c mode con: cols=80 lines=25 && $\\\\\\\"$INSTDIR\\\\${program}.exe$\\\\\\\"\\\" "
         "\\\"$INSTDIR\\\\${program}.exe\\\"\n")
  string(APPEND nsis_unlinks "Delete \\\"$SMPROGRAMS\\\\$MUI_TEMP\\\\${program}.lnk\\\"\n")
endforeach()
set(CPACK_NSIS_CREATE_ICONS_EXTRA "${nsis_links}")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "${nsis_unlinks}")
include(CPack)
