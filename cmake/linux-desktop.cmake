# Installs the program as a Linux desktop application (desktop entry, icons in
# the hicolor theme, AppStream metadata) and packages it for Debian with CPack.
include(GNUInstallDirs)

# One name ties the desktop entry, the icon and the metadata together; Wayland
# compositors match the window to its entry by it.
set(SAVEEDITOR_APP_ID "org.quen.SaveEditor")
target_compile_definitions(save-editor PRIVATE SAVEEDITOR_APP_ID="${SAVEEDITOR_APP_ID}")

set(desktop_dir "${CMAKE_CURRENT_BINARY_DIR}/desktop")
configure_file(packaging/linux/save-editor.desktop.in "${desktop_dir}/${SAVEEDITOR_APP_ID}.desktop" @ONLY)
configure_file(packaging/linux/save-editor.metainfo.xml.in "${desktop_dir}/${SAVEEDITOR_APP_ID}.metainfo.xml" @ONLY)

# The icon is drawn by tools/make_icon.cpp: the design as SVG, and bitmaps at
# the sizes desktops look up without scaling. Each command makes its output's
# folder: Ninja would, but Make does not.
set(icon_sizes 16 22 24 32 48 64 128 256)
set(icon_svg "${desktop_dir}/icons/${SAVEEDITOR_APP_ID}.svg")
set(icon_files "${icon_svg}")
add_custom_command(OUTPUT "${icon_svg}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${desktop_dir}/icons"
  COMMAND make-icon svg "${icon_svg}"
  DEPENDS make-icon VERBATIM)
foreach(size IN LISTS icon_sizes)
  set(png "${desktop_dir}/icons/${size}/${SAVEEDITOR_APP_ID}.png")
  add_custom_command(OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${desktop_dir}/icons/${size}"
    COMMAND make-icon png ${size} "${png}"
    DEPENDS make-icon VERBATIM)
  list(APPEND icon_files "${png}")
  install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
add_custom_target(desktop-icons ALL DEPENDS ${icon_files})

install(TARGETS save-editor RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${desktop_dir}/${SAVEEDITOR_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${desktop_dir}/${SAVEEDITOR_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${icon_svg}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
# The player's guide, in Chinese, with the pictures it shows.
set(SAVEEDITOR_GUIDE_FILES 使用说明.md main-window.png frmChaNam.png frmPer.png frmFaBao.png frmItem.png frmFuZhu.png)
list(TRANSFORM SAVEEDITOR_GUIDE_FILES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/docs/" OUTPUT_VARIABLE guide_paths)
install(FILES ${guide_paths} DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/save-editor")

set(CPACK_PACKAGE_NAME save-editor)
set(CPACK_PACKAGE_VENDOR "Quen")
set(CPACK_PACKAGE_CONTACT "Quen <save-editor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "save-game editor for a Chinese role-playing game")
set(CPACK_PACKAGE_DESCRIPTION "Changes money, a protagonist's attributes and name, the experience of the
magic treasures and inventory entries in the game's saves, in place, and
fills the monster compendium. Each save is backed up when it is chosen.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The Qt and C++ runtime libraries the program links, with the versions its
# symbols need, as dpkg-shlibdeps reads them from the installed packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without a CJK font every Chinese caption renders as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
include(CPack)
