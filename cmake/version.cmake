# The one version number of the tree is the project's VERSION. Everything that names the version is
# made from it: the header the installer and the CD check include (zeq_version.h), the version
# resource and the manifest of setup.exe, and through the CD check the release's labels and names.
# The installer keeps a new installation's version in three characters ("640" for 6.40) and a
# registry entry makes "06.400" of them, so the version is one digit, a point and two digits.
if(NOT PROJECT_VERSION MATCHES "^([0-9])\\.([0-9][0-9])$")
  message(FATAL_ERROR "project VERSION ${PROJECT_VERSION}: the installer stores its version in three "
    "digits, so it is one digit, a point and two digits (such as 6.40)")
endif()
set(ZEQ_VERSION_TEXT ${PROJECT_VERSION})
set(ZEQ_VERSION_MAJOR ${CMAKE_MATCH_1})
set(ZEQ_VERSION_DIGITS "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
string(REGEX REPLACE "^0([0-9])$" "\\1" ZEQ_VERSION_MINOR ${CMAKE_MATCH_2})  # 05 would be octal in C
set(ZEQ_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zeq_version.h.in ${ZEQ_GENERATED_DIR}/zeq_version.h @ONLY)
