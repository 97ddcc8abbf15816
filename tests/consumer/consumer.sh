#!/usr/bin/env bash
# consumer.sh library <static|shared> <version> <source dir> <work dir>
# consumer.sh build <static|shared> <route> <version> <source dir> <work dir>
# consumer.sh run <static|shared> <route> <work dir> <font> <example checker> <check>...
#
# A program takes the library in three ways (routes), each from the files
# examples/consumer/ holds and the README quotes:
#   find-package      CMake, find_package(talmo_opengl) of the installed package
#   pkg-config        make with talmo_opengl.pc of the installed package
#   add-subdirectory  CMake, add_subdirectory of this checkout
# library: builds and installs the library into <work dir>/prefix, as the first two routes
# need it, and checks the install layout and, for the shared kind, the SONAME and the
# exported symbols.
# build: builds two programs by one route, the cube example (examples/cube/main.cpp) and
# every-class.cpp beside this script (a program that uses every public class, Model
# included), and checks what the route promises: the pkg-config flags, which library each
# program loads, and that a parent project keeps its own settings. The route's files build
# main.cpp into `cube`: the route builds the cube, keeps it as <route>/cube, then builds
# every-class.cpp in its place (the library is not built again) into <route>/every-class.
# run: runs the route's cube on the display and checks its screenshot, then runs its
# every-class on a one-triangle model and <font>: the model is read by the import helper,
# which the library finds beside itself when installed shared, where it was configured to be
# installed when static, and in the build tree by add-subdirectory.
# Nothing is built with sanitizers.
set -euo pipefail

mode=$1
kind=$2
case $kind in
    static) shared=OFF ;;
    shared) shared=ON ;;
    *) echo "Unknown library kind: $kind" >&2; exit 2 ;;
esac

fail() {
    echo "FAIL $*"
    exit 1
}

# Runs a command with its output in <work>/logs/<name>.log, shown only when it fails.
step() {
    local name=$1
    shift
    echo "== $name"
    if ! "$@" >"$work/logs/$name.log" 2>&1; then
        cat "$work/logs/$name.log"
        fail "$name: $*"
    fi
}

# The value of a variable in a CMake cache, empty when it is not there.
cache_value() {
    sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

expect_cache() {
    local build=$1 name=$2 expected=$3
    local actual
    actual=$(cache_value "$build" "$name")
    [ "$actual" = "$expected" ] || fail "$name is \"$actual\" in $build, expected \"$expected\""
}

# Which talmo_opengl the program loads: the shared one in <directory>, or none when static.
expect_links() {
    local program=$1 directory=$2
    local loaded
    loaded=$(ldd "$program" | sed -n 's/^\s*\(libtalmo_opengl[^ ]*\) => \([^ ]*\).*/\1 \2/p')
    if [ "$kind" = shared ]; then
        [ "$loaded" = "$soname $(realpath "$directory")/$soname" ] ||
            fail "$program loads \"$loaded\", expected $soname from $directory"
    else
        [ -z "$loaded" ] || fail "$program loads $loaded but the library is static"
    fi
}

build_library() {
    # On its own the project is top-level: with no build type it picks Release.
    # The prefix is given when configuring, as a static library keeps where its import
    # helper is installed.
    step library-configure cmake -S "$source" -B "$work/library" -DBUILD_SHARED_LIBS=$shared \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQUILLBECK_BUILD_TESTS=OFF -DQUILLBECK_BUILD_BENCHMARKS=OFF \
        -DQUILLBECK_BUILD_VIEWER=OFF -DQUILLBECK_BUILD_EXAMPLES=OFF
    expect_cache "$work/library" CMAKE_BUILD_TYPE Release
    step library-build cmake --build "$work/library" --parallel 4
    step library-install cmake --install "$work/library" --prefix "$prefix"
    libdir=$prefix/$(cache_value "$work/library" CMAKE_INSTALL_LIBDIR)
    local helper
    helper=$prefix/$(cache_value "$work/library" CMAKE_INSTALL_LIBEXECDIR)/talmo_opengl/talmo_opengl_import
    [ -x "$helper" ] || fail "the import helper is not installed in ${helper#"$prefix"/}"
    # The installed programs must find the installed helper, not the one of the build tree.
    rm "$work/library/talmo_opengl_import"

    for file in include/talmo/opengl/Window.h include/talmo/opengl/object/Cube.h \
        include/talmo/opengl/shader/VertexColorShader.h; do
        [ -f "$prefix/$file" ] || fail "$file is not installed"
    done
    for file in cmake/talmo_opengl/talmo_openglConfig.cmake \
        cmake/talmo_opengl/talmo_openglConfigVersion.cmake pkgconfig/talmo_opengl.pc; do
        [ -f "$libdir/$file" ] || fail "${libdir#"$prefix"/}/$file is not installed"
    done
    if [ "$kind" = shared ]; then
        check_shared_library
    else
        [ -f "$libdir/libtalmo_opengl.a" ] || fail "libtalmo_opengl.a is not installed"
        ! ls "$libdir"/libtalmo_opengl.so* >/dev/null 2>&1 || fail "a static build installed a shared library"
    fi
}

check_shared_library() {
    local library=$libdir/libtalmo_opengl.so.$version
    [ -f "$library" ] && [ ! -L "$library" ] || fail "libtalmo_opengl.so.$version is not installed"
    [ "$(readlink "$libdir/$soname")" = "libtalmo_opengl.so.$version" ] || fail "$soname does not link to the library"
    [ "$(readlink "$libdir/libtalmo_opengl.so")" = "$soname" ] || fail "libtalmo_opengl.so does not link to $soname"
    local dynamic
    dynamic=$(readelf -d "$library")
    grep -q "Library soname: \[$soname\]" <<<"$dynamic" || fail "the SONAME is not $soname"
    ! grep -Eq '\((RPATH|RUNPATH)\)' <<<"$dynamic" || fail "the installed library keeps a run path"

    # Only the library's namespace and its classes' type information and virtual tables.
    local symbols foreign
    symbols=$(nm -D --defined-only -C "$library" | cut -d' ' -f3-)
    grep -qxF 'nuv::talmo::opengl::Window::run()' <<<"$symbols" || fail "Window::run() is not exported"
    grep -qxF 'typeinfo for nuv::talmo::opengl::Object' <<<"$symbols" || fail "Object's type information is not exported"
    foreign=$(grep -Ev '^((typeinfo|typeinfo name|vtable) for )?nuv::talmo::opengl::' <<<"$symbols" || true)
    [ -z "$foreign" ] || fail "symbols outside nuv::talmo::opengl are exported:
$(head -n 20 <<<"$foreign")"
    echo "   $(wc -l <<<"$symbols") exported symbols, all in nuv::talmo::opengl; SONAME $soname"
}

# A program's folder as a user lays it out: the example's main.cpp beside the route's files.
lay_out() {
    local route=$1
    mkdir -p "$work/$route"
    cp "$source/examples/cube/main.cpp" "$source/examples/consumer/$route/"* "$work/$route/"
}

# Keeps the cube the route built (at <built>) as <route>/cube, then builds every-class.cpp
# in its place with the same build command into <route>/every-class.
build_every_class() {
    local route=$1 built=$2 libraries=$3
    shift 3
    mv "$built" "$work/$route/cube.kept"
    cp "$here/every-class.cpp" "$work/$route/main.cpp"
    step "$route-every-class-build" "$@"
    mv "$built" "$work/$route/every-class"
    mv "$work/$route/cube.kept" "$work/$route/cube"
    expect_links "$work/$route/every-class" "$libraries"
}

build_with_find_package() {
    lay_out find-package
    step find-package-configure cmake -S "$work/find-package" -B "$work/find-package/build" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release
    step find-package-build cmake --build "$work/find-package/build" --parallel 4
    expect_links "$work/find-package/build/cube" "$libdir"
    build_every_class find-package "$work/find-package/build/cube" "$libdir" \
        cmake --build "$work/find-package/build" --parallel 4
}

build_with_pkg_config() {
    lay_out pkg-config
    local flags
    flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs talmo_opengl) ||
        fail "pkg-config does not find talmo_opengl in $libdir/pkgconfig"
    local needed=("-I$prefix/include/talmo" "-L$libdir" -ltalmo_opengl -lglfw -lGLEW -lfreetype -lGL)
    # A static archive leaves its private libraries to the program's link line.
    [ "$kind" = static ] && needed+=(-lassimp -lEGL)
    for flag in "${needed[@]}"; do
        grep -qw -- "$flag" <<<"$flags" || fail "pkg-config flags lack $flag: $flags"
    done
    step pkg-config-build env PKG_CONFIG_PATH="$libdir/pkgconfig" make -C "$work/pkg-config"
    expect_links "$work/pkg-config/cube" "$libdir"
    build_every_class pkg-config "$work/pkg-config/cube" "$libdir" \
        env PKG_CONFIG_PATH="$libdir/pkgconfig" make -C "$work/pkg-config"
}

# A parent project that sets none of the build type, builds in batches (a unity build) and,
# for the shared kind, asks for C++20: the subproject must keep all three and build nothing
# but the library.
build_with_add_subdirectory() {
    lay_out add-subdirectory
    mkdir -p "$work/add-subdirectory/external"
    ln -s "$source" "$work/add-subdirectory/external/quillbeck"
    local build=$work/add-subdirectory/build
    local parent=(-DBUILD_SHARED_LIBS=$shared -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_UNITY_BUILD=ON)
    [ "$kind" = shared ] && parent+=(-DCMAKE_CXX_STANDARD=20)
    step add-subdirectory-configure cmake -S "$work/add-subdirectory" -B "$build" "${parent[@]}"
    expect_cache "$build" CMAKE_BUILD_TYPE ""
    for option in TESTS BENCHMARKS VIEWER EXAMPLES; do
        expect_cache "$build" QUILLBECK_BUILD_$option OFF
    done
    expect_cache "$build" QUILLBECK_WERROR OFF
    ! grep -q '^QUILLBECK_D2CODING_FONT' "$build/CMakeCache.txt" || fail "the viewer's font was looked for"
    local command
    command=$(grep -m 1 -o '"command": "[^"]*talmo_opengl.dir[^"]*"' "$build/compile_commands.json") ||
        fail "no compile command for the library"
    # Without a standard from the parent, the compiler's default may already be C++17.
    if [ "$kind" = shared ] && ! grep -Eq -- '-std=(c|gnu)\+\+20( |")' <<<"$command"; then
        fail "the library is not built as the parent's C++20: $command"
    fi
    ! grep -q -- '-Werror' <<<"$command" || fail "the library forces -Werror on the parent: $command"

    step add-subdirectory-build cmake --build "$build" --parallel 4
    [ -z "$(find "$build" -name quillbeck -type f)" ] || fail "the viewer was built"
    expect_links "$build/cube" "$build/external/quillbeck"
    build_every_class add-subdirectory "$build/cube" "$build/external/quillbeck" cmake --build "$build" --parallel 4
}

here=$(dirname "$(realpath "$0")")

case $mode in
    library)
        version=$3
        source=$(realpath "$4")
        work=$5
        soname=libtalmo_opengl.so.${version%.*}
        prefix=$work/prefix
        rm -rf "$work/library" "$prefix"
        mkdir -p "$work/logs"
        build_library
        echo "Built and installed the $kind library into $prefix"
        ;;
    build)
        route=$3
        version=$4
        source=$(realpath "$5")
        work=$6
        soname=libtalmo_opengl.so.${version%.*}
        prefix=$work/prefix
        rm -rf "${work:?}/$route"
        mkdir -p "$work/logs"
        case $route in
            find-package | pkg-config)
                libdir=$prefix/$(cache_value "$work/library" CMAKE_INSTALL_LIBDIR)
                "build_with_${route/-/_}"
                ;;
            add-subdirectory) build_with_add_subdirectory ;;
            *) echo "Unknown route: $route" >&2; exit 2 ;;
        esac
        # The smallest model: one triangle.
        printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >"$work/$route/triangle.obj"
        echo "Built the cube example and every-class against the $kind library by $route"
        ;;
    run)
        route=$3
        work=$4
        font=$5
        checker=$6
        shift 6
        checks=()
        for check in "$@"; do checks+=("--check=$check"); done
        failed=()
        echo "== $route: $work/$route/cube"
        "$checker" --title=Cube "${checks[@]}" --screenshot="$work/$route.png" -- "$work/$route/cube" || failed+=(cube)
        echo "== $route: $work/$route/every-class"
        "$work/$route/every-class" "$work/$route/triangle.obj" "$font" || failed+=(every-class)
        [ ${#failed[@]} -eq 0 ] || fail "${failed[*]}"
        ;;
    *)
        echo "Unknown mode: $mode" >&2
        exit 2
        ;;
esac
