# The Windows package: a zip of one folder (cpack -G ZIP), laid out as a Windows user expects,
# everything beside the programs and every text one Notepad opens: the programs, the user's
# README-Windows.txt, the guide and each program's manual as text, the licence and the sample
# cards. The installer (cmake/windows_installer.nsi.in, Debian's makensis) installs the same.
set(HANDICAP_RELEASE_DATE "2026-12-31")
find_program(HANDICAP_GROFF groff REQUIRED)
include(${PROJECT_SOURCE_DIR}/cmake/man_page.cmake)

# windows_text(IN OUT [GROFF]): OUT as Notepad opens it (cmake/windows_text.cmake).
set(HANDICAP_WINDOWS_TEXTS)
function(windows_text in out)
  set(typeset "")
  if(ARGN)
    set(typeset -DGROFF=${HANDICAP_GROFF})
  endif()
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} ${typeset}
                             -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
                     DEPENDS ${in} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake VERBATIM)
  set(HANDICAP_WINDOWS_TEXTS ${HANDICAP_WINDOWS_TEXTS} ${out} PARENT_SCOPE)
endfunction()

set(texts ${PROJECT_BINARY_DIR}/windows-texts)
foreach(program ${HANDICAP_PROGRAMS})
  man_page(${program} windows ${PROJECT_BINARY_DIR}/man/${program}.1)
  windows_text(${PROJECT_BINARY_DIR}/man/${program}.1 ${texts}/${program}-manual.txt typeset)
endforeach()
set(VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/doc/README-Windows.txt ${PROJECT_BINARY_DIR}/README-Windows.txt
               @ONLY)
windows_text(${PROJECT_BINARY_DIR}/README-Windows.txt ${texts}/README-Windows.txt)
windows_text(${PROJECT_SOURCE_DIR}/doc/guide.md ${texts}/guide.txt)
windows_text(${PROJECT_SOURCE_DIR}/LICENSE ${texts}/LICENSE.txt)
add_custom_target(windows_texts ALL DEPENDS ${HANDICAP_WINDOWS_TEXTS})

install(TARGETS ${HANDICAP_PROGRAMS} RUNTIME DESTINATION .)
install(FILES ${HANDICAP_WINDOWS_TEXTS} DESTINATION .)
# Every program's sample cards, side by side in samples\.
foreach(program ${HANDICAP_PROGRAMS})
  install(DIRECTORY ${HANDICAP_PROGRAM_FOLDER_${program}}/samples/ DESTINATION samples)
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The harncap and houndcap developers")
set(CPACK_SYSTEM_NAME windows-x64)
# The zip and the installer, named with the version.
set(HANDICAP_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_FILE_NAME ${HANDICAP_PACKAGE_FILE_NAME})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "race handicappers for harness horses and greyhounds")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)

include(${PROJECT_SOURCE_DIR}/cmake/windows_installer.cmake)
