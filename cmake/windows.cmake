# The libraries the Windows build needs, which Debian has for Linux only: built here from
# Debian's own sources and headers, which scripts/windows fetches or installs.
#   HANDICAP_LIBCSV_SOURCE   libcsv's source (apt-get source libcsv): csv.h and libcsv.c
#   HANDICAP_JSON_HEADERS    nlohmann-json's headers (nlohmann-json3-dev: /usr/include/nlohmann)
#   HANDICAP_GTEST_SOURCE    GoogleTest's source, for the tests (googletest: /usr/src/googletest)
enable_language(C)
set(HANDICAP_LIBCSV_SOURCE "${PROJECT_BINARY_DIR}/deps/libcsv" CACHE PATH
    "libcsv's source tree, from Debian's source package")
set(HANDICAP_JSON_HEADERS /usr/include/nlohmann CACHE PATH "nlohmann-json's header folder")
set(HANDICAP_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")

# libcsv: one C file, linked in as on Linux.
if(NOT EXISTS ${HANDICAP_LIBCSV_SOURCE}/libcsv.c OR NOT EXISTS ${HANDICAP_LIBCSV_SOURCE}/csv.h)
  message(FATAL_ERROR "No libcsv source in ${HANDICAP_LIBCSV_SOURCE}: scripts/windows fetches "
                      "Debian's, or set HANDICAP_LIBCSV_SOURCE")
endif()
add_library(handicap_libcsv STATIC ${HANDICAP_LIBCSV_SOURCE}/libcsv.c)
# Not our code: its warnings are its own.
target_compile_options(handicap_libcsv PRIVATE -w)
set(LIBCSV_INCLUDE_DIR ${HANDICAP_LIBCSV_SOURCE})
set(LIBCSV_LIBRARY handicap_libcsv)

# nlohmann-json: its headers copied beside the build, so that the host's /usr/include, which
# holds the C library's headers for Linux, never reaches the cross-compiler.
if(NOT EXISTS ${HANDICAP_JSON_HEADERS}/json.hpp)
  message(FATAL_ERROR "No nlohmann-json headers in ${HANDICAP_JSON_HEADERS}: install "
                      "nlohmann-json3-dev, or set HANDICAP_JSON_HEADERS")
endif()
file(COPY ${HANDICAP_JSON_HEADERS} DESTINATION ${PROJECT_BINARY_DIR}/deps/include)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/deps/include)
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# Eigen (the weights' fit) is headers too: Debian's, copied beside the build likewise.
set(HANDICAP_EIGEN_HEADERS /usr/include/eigen3 CACHE PATH "Eigen's header folder")
if(NOT EXISTS ${HANDICAP_EIGEN_HEADERS}/Eigen/Dense)
  message(FATAL_ERROR "No Eigen headers in ${HANDICAP_EIGEN_HEADERS}: install libeigen3-dev, "
                      "or set HANDICAP_EIGEN_HEADERS")
endif()
file(COPY ${HANDICAP_EIGEN_HEADERS}/Eigen DESTINATION ${PROJECT_BINARY_DIR}/deps/eigen3)
add_library(Eigen3::Eigen INTERFACE IMPORTED)
set_target_properties(Eigen3::Eigen PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
                      ${PROJECT_BINARY_DIR}/deps/eigen3)

# What Windows shows of a program (cmake/windows_resource.rc.in): its icon, from the picture
# FOLDER/icon.txt (cmake/icon_from_text.py), and its name, version and licence.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(windows_resources name folder summary)
  set(picture ${PROJECT_SOURCE_DIR}/${folder}/icon.txt)
  set(RC_ICON ${PROJECT_BINARY_DIR}/generated/${folder}/${name}.ico)
  add_custom_command(OUTPUT ${RC_ICON}
                     COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/icon_from_text.py
                             ${picture} ${RC_ICON}
                     DEPENDS ${picture} ${PROJECT_SOURCE_DIR}/cmake/icon_from_text.py VERBATIM)
  set(RC_PROGRAM ${name})
  set(RC_SUMMARY "${summary}")
  string(REPLACE "." "," RC_VERSION_COMMAS ${PROJECT_VERSION})
  set(rc ${PROJECT_BINARY_DIR}/generated/${folder}/${name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_resource.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${RC_ICON})
  target_sources(${name} PRIVATE ${rc})
endfunction()

# The programs as they are shipped: without their symbols, which were three fifths of them.
add_link_options($<$<CONFIG:Release>:-s>)
