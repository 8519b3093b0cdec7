# Installing and packaging: the two programs, their manual pages, the README, the user's
# guide and the licence, laid out by GNUInstallDirs; `cpack -G DEB` makes the Debian package.
include(GNUInstallDirs)

set(HANDICAP_MAINTAINER "The handicappers' developers <handicappers@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
# The date the manual pages carry: the release's, so that a rebuild gives the same pages.
set(HANDICAP_RELEASE_DATE "2026-12-31")

# The manual pages: one text for both, with what differs per program beside it.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(HANDICAP_MAN_PAGES)
foreach(program ${HANDICAP_PROGRAMS})
  foreach(field SUMMARY ANIMAL A_ANIMAL ANIMALS)
    set(${field} "${HANDICAP_PROGRAM_${field}_${program}}")
  endforeach()
  # SEE ALSO names every other program of the tree.
  set(OTHERS "")
  foreach(other ${HANDICAP_PROGRAMS})
    if(NOT other STREQUAL program)
      string(APPEND OTHERS ".BR ${other} (1),\n")
    endif()
  endforeach()
  set(PROGRAM ${program})
  string(TOUPPER ${program} PROGRAM_UPPER)
  set(VERSION ${PROJECT_VERSION})
  set(MAN_DATE ${HANDICAP_RELEASE_DATE})
  set(PACKAGE ${PROJECT_NAME})
  # Its entry screen and the columns of its race cards, from its own folder.
  set(parts ${PROJECT_SOURCE_DIR}/${HANDICAP_PROGRAM_FOLDER_${program}}/man)
  file(READ ${parts}/entry.roff ENTRY_SCREEN)
  string(STRIP "${ENTRY_SCREEN}" ENTRY_SCREEN)
  file(READ ${parts}/card.roff CARD_COLUMNS)
  string(STRIP "${CARD_COLUMNS}" CARD_COLUMNS)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${parts}/entry.roff
               ${parts}/card.roff)
  configure_file(${PROJECT_SOURCE_DIR}/man/handicapper.1.in ${PROJECT_BINARY_DIR}/man/${program}.1
                 @ONLY)
  # Debian compresses manual pages, without a time stamp so that the package is reproducible.
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${program}.1.gz
                     COMMAND ${GZIP_EXECUTABLE} -9nkf ${program}.1
                     DEPENDS ${PROJECT_BINARY_DIR}/man/${program}.1
                     WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man VERBATIM)
  list(APPEND HANDICAP_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
endforeach()
# The package's changelog, which Debian keeps beside its documentation.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${PROJECT_BINARY_DIR}/changelog
               COPYONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
                   COMMAND ${GZIP_EXECUTABLE} -9nkf changelog
                   DEPENDS ${PROJECT_BINARY_DIR}/changelog
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR} VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${HANDICAP_MAN_PAGES} ${PROJECT_BINARY_DIR}/changelog.gz)

install(TARGETS ${HANDICAP_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${HANDICAP_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# doc/ holds the user's guide and any sample files; it stays doc/ beside the README, whose
# links lead there.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY doc DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Every program's sample cards, side by side.
foreach(program ${HANDICAP_PROGRAMS})
  install(DIRECTORY ${HANDICAP_PROGRAM_FOLDER_${program}}/samples/
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endforeach()
# Debian keeps a package's licence as its copyright file.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# What the install put in place comes out again: cmake --build build --target uninstall.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -DDOCDIR=${CMAKE_INSTALL_DOCDIR} -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing what cmake --install put in place" VERBATIM)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${HANDICAP_MAINTAINER})
# What the package holds, from each program's own words.
set(package_animals "")
set(package_programs "")
foreach(program ${HANDICAP_PROGRAMS})
  list(APPEND package_animals "${HANDICAP_PROGRAM_ANIMALS_${program}}")
  string(APPEND package_programs " ${program}: ${HANDICAP_PROGRAM_SUMMARY_${program}}.\n")
endforeach()
list(JOIN package_animals " and " package_animals)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "race handicappers for ${package_animals}")
set(CPACK_PACKAGE_DESCRIPTION
    "${package_programs}"
    "Each is a full-screen 80 x 25 text program in the style of the PC era: you\n"
    "fill in one entry screen about the animal, every field is checked as you\n"
    "type, and the program shows a single rating. Both run in any terminal of at\n"
    "least 80 x 24 characters.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: whatever the installed binaries link, as dpkg-shlibdeps finds it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL2 is opened by the speaker's process at the first sound, not linked, and without it the
# programs are silent and lose nothing; on a system without a desktop it brings X11, Wayland and
# D-Bus with it. lp prints the order sheet, which otherwise goes to a file. Both are suggested.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsdl2-2.0-0, cups-client")
include(CPack)
