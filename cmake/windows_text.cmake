# A text file as Windows users open it, by double click in Notepad: CR LF line ends, and a
# UTF-8 byte order mark where it holds more than ASCII, so that every Notepad reads it as
# UTF-8. A manual page is typeset as plain text first.
#   cmake -DIN=FILE -DOUT=FILE [-DGROFF=groff] -P windows_text.cmake
if(GROFF)
  # Plain text, ragged right and unhyphenated: a text to read, not a terminal's page; UTF-8,
  # for the formulas' Greek and the like.
  execute_process(COMMAND ${GROFF} -man -Tutf8 -P-c -P-b -P-o -P-u -rHY=0 -dAD=l ${IN}
                  OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR errors)
    message(FATAL_ERROR "groff could not typeset ${IN}: ${errors}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
set(mark "")
if(NOT text MATCHES "^[\t\r\n -~]*$")
  string(ASCII 239 187 191 mark)
endif()
file(WRITE ${OUT} "${mark}${text}")
