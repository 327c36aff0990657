# Cross build of the Windows program against Qt for MinGW-w64, as
# scripts/windows-build.sh builds it into its cache: Qt's own toolchain file
# there loads the compilers of mingw-w64-compilers.cmake and finds that Qt.
# SAVEEDITOR_QT_PREFIX names its folder (the windows-gui preset takes it from
# the environment).
if(NOT SAVEEDITOR_QT_PREFIX AND DEFINED ENV{SAVEEDITOR_QT_PREFIX})
  set(SAVEEDITOR_QT_PREFIX "$ENV{SAVEEDITOR_QT_PREFIX}")
endif()
set(qt_toolchain "${SAVEEDITOR_QT_PREFIX}/lib/cmake/Qt6/qt.toolchain.cmake")
if(NOT SAVEEDITOR_QT_PREFIX OR NOT EXISTS "${qt_toolchain}")
  message(FATAL_ERROR "SAVEEDITOR_QT_PREFIX (\"${SAVEEDITOR_QT_PREFIX}\") holds no Qt for MinGW-w64; "
                      "scripts/windows-build.sh builds one and sets it")
endif()
# The compiler checks run in projects of their own, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SAVEEDITOR_QT_PREFIX)
include("${qt_toolchain}")
