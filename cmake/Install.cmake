# Install rules: the library, its headers, the CMake package (find_package(talmo_opengl))
# and the pkg-config file (talmo_opengl.pc), laid out with GNUInstallDirs. Components
# split a shared build as a distribution packages it: Runtime holds the versioned shared
# library, Development everything needed to build against it.

include(CMakePackageConfigHelpers)

set(talmo_opengl_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/talmo_opengl")

install(TARGETS talmo_opengl EXPORT talmo_openglTargets
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Development
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Runtime NAMELINK_COMPONENT Development)
install(TARGETS talmo_opengl_import RUNTIME DESTINATION "${talmo_opengl_helper_dir}" COMPONENT Runtime)
# Every header under opengl/, but those of the internal rooms (gl/, textgl/, model/,
# canvas/) that no public header includes.
install(DIRECTORY opengl DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/talmo" COMPONENT Development
    FILES_MATCHING PATTERN "*.h"
    REGEX "/opengl/GlslPieces\\.h$" EXCLUDE
    REGEX "/opengl/gl/(FillStateScope|OverlayStateScope|TextureUnitScope|ArrayBufferScope)\\.h$" EXCLUDE
    REGEX "/opengl/canvas/CanvasStateScope\\.h$" EXCLUDE
    REGEX "/opengl/model/(GltfDroppedFaces|HelperProcess|ImportProtocol|ImportService|ModelFormats|ScenePack|SceneReader)\\.h$" EXCLUDE
    REGEX "/opengl/headless/" EXCLUDE)

install(EXPORT talmo_openglTargets NAMESPACE talmo:: DESTINATION "${talmo_opengl_cmake_dir}"
    COMPONENT Development)
configure_package_config_file(cmake/talmo_openglConfig.cmake.in
    "${CMAKE_CURRENT_BINARY_DIR}/talmo_openglConfig.cmake"
    INSTALL_DESTINATION "${talmo_opengl_cmake_dir}")
# Until 1.0 a new minor version may break the interface.
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/talmo_openglConfigVersion.cmake"
    COMPATIBILITY SameMinorVersion)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/talmo_openglConfig.cmake"
    "${CMAKE_CURRENT_BINARY_DIR}/talmo_openglConfigVersion.cmake"
    DESTINATION "${talmo_opengl_cmake_dir}" COMPONENT Development)

# The pkg-config file names the prefix in its paths, and `cmake --install --prefix` picks
# the prefix only at install time, so the file is written then.
set(talmo_opengl_pc "${CMAKE_CURRENT_BINARY_DIR}/talmo_opengl.pc")
# pkg-config names of the packages the library links privately (see WritePkgConfig.cmake).
set(talmo_opengl_private_requires egl assimp libpng libjpeg harfbuzz fribidi icu-uc)
get_target_property(talmo_opengl_pc_type talmo_opengl TYPE)
if(talmo_opengl_pc_type STREQUAL "STATIC_LIBRARY")
    set(talmo_opengl_pc_static TRUE)
else()
    set(talmo_opengl_pc_static FALSE)
endif()
install(CODE "
    set(talmo_opengl_version \"${PROJECT_VERSION}\")
    set(talmo_opengl_private_requires \"${talmo_opengl_private_requires}\")
    set(talmo_opengl_static ${talmo_opengl_pc_static})
    set(talmo_opengl_libdir \"${CMAKE_INSTALL_LIBDIR}\")
    set(talmo_opengl_includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(talmo_opengl_pc \"${talmo_opengl_pc}\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/WritePkgConfig.cmake\")"
    COMPONENT Development)
install(FILES "${talmo_opengl_pc}" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
    COMPONENT Development)
