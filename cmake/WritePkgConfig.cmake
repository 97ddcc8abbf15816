# Runs at install time: writes talmo_opengl.pc for the prefix being installed to.
# In: talmo_opengl_version, talmo_opengl_libdir, talmo_opengl_includedir (relative to the
# prefix or absolute, as GNUInstallDirs gives them), talmo_opengl_pc (the file to write),
# talmo_opengl_private_requires (packages the library uses inside) and talmo_opengl_static
# (whether the library is a static archive).
#
# A static archive needs its private packages on every program's link line, and a plain
# `pkg-config --libs` leaves out Requires.private: for the static library they go into
# Requires. A shared library links them itself.

foreach(kind libdir includedir)
    if(IS_ABSOLUTE "${talmo_opengl_${kind}}")
        set(pc_${kind} "${talmo_opengl_${kind}}")
    else()
        set(pc_${kind} "\${prefix}/${talmo_opengl_${kind}}")
    endif()
endforeach()

set(pc_static_requires "")
set(pc_private_requires "")
foreach(package IN LISTS talmo_opengl_private_requires)
    if(talmo_opengl_static)
        string(APPEND pc_static_requires " ${package}")
    else()
        string(APPEND pc_private_requires " ${package}")
    endif()
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/talmo_opengl.pc.in" "${talmo_opengl_pc}" @ONLY)
