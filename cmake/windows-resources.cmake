# What a Windows user expects of the program: no console window, an icon, a
# manifest and version information. The icon is drawn by the host tool
# make-icon (tools/), built beside the Linux build and named here, because a
# cross build cannot run its own programs.
set(SAVEEDITOR_MAKE_ICON "" CACHE FILEPATH "The host's make-icon program (tools/make_icon.cpp)")
if(NOT EXISTS "${SAVEEDITOR_MAKE_ICON}")
  message(FATAL_ERROR "Set SAVEEDITOR_MAKE_ICON to a host build of make-icon; scripts/windows-build.sh does")
endif()

enable_language(RC)
set(SAVEEDITOR_ICO "${CMAKE_CURRENT_BINARY_DIR}/save-editor.ico")
set(SAVEEDITOR_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/save-editor.manifest")
add_custom_command(OUTPUT "${SAVEEDITOR_ICO}"
  COMMAND "${SAVEEDITOR_MAKE_ICON}" ico "${SAVEEDITOR_ICO}"
  DEPENDS "${SAVEEDITOR_MAKE_ICON}"
  COMMENT "Drawing the program's icon")
configure_file(src/app/save-editor.manifest.in "${SAVEEDITOR_MANIFEST}" @ONLY)
configure_file(src/app/save-editor.rc.in "${CMAKE_CURRENT_BINARY_DIR}/save-editor.rc" @ONLY)
target_sources(save-editor PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/save-editor.rc")
set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/save-editor.rc" PROPERTIES
  OBJECT_DEPENDS "${SAVEEDITOR_ICO};${SAVEEDITOR_MANIFEST}")
set_target_properties(save-editor PROPERTIES WIN32_EXECUTABLE ON)
