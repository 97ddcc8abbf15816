# Runs at install time: writes talmo_opengl.pc for the prefix being installed to.
# In: talmo_opengl_version, talmo_opengl_libdir, talmo_opengl_includedir (relative to the
# prefix or absolute, as GNUInstallDirs gives them), talmo_opengl_pc (the file to write).

foreach(kind libdir includedir)
    if(IS_ABSOLUTE "${talmo_opengl_${kind}}")
        set(pc_${kind} "${talmo_opengl_${kind}}")
    else()
        set(pc_${kind} "\${prefix}/${talmo_opengl_${kind}}")
    endif()
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/talmo_opengl.pc.in" "${talmo_opengl_pc}" @ONLY)
