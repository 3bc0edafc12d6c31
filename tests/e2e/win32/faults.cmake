# Windows programs of the fault tests (tests/e2e/test_fault_*.py):
#   hold_file.exe  keeps a file open with no sharing, as another program holding it would.
add_executable(hold_file ${CMAKE_CURRENT_LIST_DIR}/hold_file.c)
target_compile_options(hold_file PRIVATE -Wall -Wextra)
target_link_options(hold_file PRIVATE -static -static-libgcc -municode)
set_target_properties(hold_file PROPERTIES SUFFIX ".exe" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
