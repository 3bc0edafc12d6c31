# Fails when setup.exe needs a library that Windows does not have (the compiler's runtime, zlib):
# it runs from the CD on a machine with nothing installed.
#   cmake -DOBJDUMP=... -DEXE=setup.exe -P check_imports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${EXE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
foreach(import ${imports})
  string(REPLACE "DLL Name: " "" library "${import}")
  string(TOLOWER "${library}" library)
  if(library MATCHES "^lib.*\\.dll$" OR library MATCHES "^zlib" OR library MATCHES "^(mingwm|pthread)")
    message(FATAL_ERROR "${EXE} imports ${library}, which is not part of Windows: link it statically")
  endif()
endforeach()
