# The programs as a page: built with Debian's emscripten (scripts/web), the layers without a
# platform as they are, and the page's own back end, printer, sound and files. Included by the
# top CMakeLists.txt when the toolchain is emscripten's.
#
#   HANDICAP_LIBCSV_SOURCE  the folder of Debian's libcsv source (libcsv.c and csv.h)
#   HANDICAP_WEB_DIR        where the page's static files are laid out (default build/site)

set(HANDICAP_LIBCSV_SOURCE "" CACHE PATH "Debian's libcsv source, unpacked")
set(HANDICAP_WEB_DIR "${PROJECT_BINARY_DIR}/site" CACHE PATH "The page's static files")
set(HANDICAP_BENCHMARKS OFF CACHE BOOL "" FORCE)
if(NOT EXISTS "${HANDICAP_LIBCSV_SOURCE}/libcsv.c")
  message(FATAL_ERROR "HANDICAP_LIBCSV_SOURCE must name the folder of libcsv.c (scripts/web)")
endif()

# The programs end by throwing (ProgramExit), and their waits are ASYNCIFY's.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# Each program linked whole, across its libraries: what it never calls is left out and what it
# calls once is made part of its caller. The first visit fetches a fifth less (measured: 363 KB
# of harncap.wasm gzipped without, 290 KB with).
add_compile_options(-flto)
add_link_options(-flto)

# Where a card file is rated, calls made through the exception machinery (each one through a
# trampoline of JavaScript) are slow: the sources of that path that neither throw nor catch are
# built to ignore it, which makes their calls plain ones and leaves an exception thrown beneath
# them (a header's bounds check) to go through them to its handler. Measured with the
# whole-program link above: a card of 100,000 entrants rated in 500 ms rather than 603
# (medians of five), and 7.5 KiB less to fetch.
function(web_built_for_speed)
  foreach(source ${ARGN})
    file(READ ${PROJECT_SOURCE_DIR}/${source} text)
    if(NOT text MATCHES "[^a-z_]try[ \n]*{|[^a-z_]throw[ ;(]")
      set_source_files_properties(${source} DIRECTORY ${PROJECT_SOURCE_DIR}
                                  PROPERTIES COMPILE_OPTIONS -fignore-exceptions)
    endif()
  endforeach()
endfunction()

# libcsv has no emscripten package: its one C file, from Debian's source of it.
enable_language(C)
add_library(handicap_libcsv STATIC ${HANDICAP_LIBCSV_SOURCE}/libcsv.c)
target_compile_options(handicap_libcsv PRIVATE -w)
set(LIBCSV_INCLUDE_DIR ${HANDICAP_LIBCSV_SOURCE})
set(LIBCSV_LIBRARY handicap_libcsv)

# nlohmann-json is headers: Debian's, seen through a folder of their own, so that nothing else
# of the system's include folder reaches emscripten's.
set(web_include ${PROJECT_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${web_include})
if(NOT EXISTS ${web_include}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${web_include}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES ${web_include})
# Eigen is headers too (the weights' fit).
if(NOT EXISTS ${web_include}/eigen3)
  file(CREATE_LINK /usr/include/eigen3 ${web_include}/eigen3 SYMBOLIC)
endif()
add_library(Eigen3::Eigen INTERFACE IMPORTED)
set_target_properties(Eigen3::Eigen PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
                      ${web_include}/eigen3)

# What the page's build has in place of the terminal, SDL2 and the spooler.
macro(web_platform_layers)
  subsystem(handicap_printer SOURCES pc/printer/sheet_text.cpp DEPS handicap_files)
  subsystem(handicap_sound SOURCES pc/sound/synthesiser.cpp DEPS handicap_pc)
  subsystem(handicap_web SOURCES pc/web/web_page.cpp pc/web/dom_keys.cpp pc/web/cells.cpp
            pc/web/web_devices.cpp DEPS handicap_vt handicap_files)
endmacro()

# Every program in one module, handicap.js and handicap.wasm, run as the program its page
# names (shell/page_main.cpp): a visit to either program keeps both for use offline, and the
# worker that rates a card file runs the same module. Beside it the page's files: one page per
# program, an index that chooses, the service worker, the manifests.
# The module is fetched before it runs, so the link optimises for size above all (-Oz): 2 %
# less to fetch than -Os, which the first visit's budget (web/tests) counts.
set(HANDICAP_WEB_LINK_OPTIONS
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 "-sASYNCIFY_REMOVE=['card::*','odds::*']" -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web,worker -sEXIT_RUNTIME=1
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_handicap_dom_key,_handicap_card_open,_handicap_card_summary,_handicap_card_write,_handicap_card_close
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8,ENV,HEAPU8
    $<$<CONFIG:Release>:-Oz>)
function(web_pages)
  file(GLOB page_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/page/*)
  # The programs one by one are the module's parts, not the page's.
  foreach(name ${HANDICAP_PROGRAMS})
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endforeach()
  add_executable(handicap ${PROJECT_SOURCE_DIR}/shell/page_main.cpp)
  target_link_libraries(handicap PRIVATE handicap_programs handicap_launcher)
  target_link_options(handicap PRIVATE ${HANDICAP_WEB_LINK_OPTIONS})
  set_target_properties(handicap PROPERTIES SUFFIX ".js")
  # The site: the module and the page's files, with the program list and a version that names
  # the service worker's cache (a new build, a new cache).
  string(REPLACE ";" "," program_list "${HANDICAP_PROGRAMS}")
  add_custom_target(web_site ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DBINARY=${PROJECT_BINARY_DIR}
            -DSITE=${HANDICAP_WEB_DIR} -DPROGRAMS=${program_list}
            -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/web_site.cmake
    DEPENDS handicap ${page_files} ${PROJECT_SOURCE_DIR}/cmake/web_site.cmake
    COMMENT "Laying out the page in ${HANDICAP_WEB_DIR}")
endfunction()
