# Runs the song measuring tool on each song in order and writes its lines
# ("<m:ss> <N> channels") into one file.
# -DTOOL=... -DOPTION=... -DSONGS=a|b|... -DOUT=...
string(REPLACE "|" ";" SONGS "${SONGS}")
set(lines "")
foreach(song IN LISTS SONGS)
  if(OPTION)
    execute_process(COMMAND ${TOOL} ${OPTION} ${song} OUTPUT_VARIABLE line RESULT_VARIABLE status)
  else()
    execute_process(COMMAND ${TOOL} ${song} OUTPUT_VARIABLE line RESULT_VARIABLE status)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "measuring ${song} failed")
  endif()
  string(STRIP "${line}" line)
  string(APPEND lines "${line}\n")
endforeach()
file(WRITE ${OUT} "${lines}")
