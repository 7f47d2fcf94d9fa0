#!/usr/bin/env bash
# The Debian packages as a Debian system takes them: CPack makes one package per role from the default
# build; each package's files and relations are checked, lintian finds no error and no warning, and the
# packages are installed together into an empty root of their own with dpkg --root. There a host is built
# against libnexolink-dev (pkg-config and find_package), the installed programs and the Python module run,
# every manual page renders, and the desktop entry and the AppStream metadata validate. Then the packages
# are removed again without leaving a file behind.
set -euo pipefail
BUILD="${BUILD_DIR:?}"
ROOT="$(pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "debian packages: $*" >&2; exit 1; }

cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
lib="/usr/lib/$multiarch"

# ---- which packages -------------------------------------------------------------------------------
packages=(libnexolink1 libnexolink-dev arventa-tools)
[ -x "$BUILD/zeridodo/Zeridodo" ] && packages+=(arventa-zeridodo)
python_module="$(find "$BUILD/python" -maxdepth 1 -name 'arx.cpython-*.so' 2>/dev/null | head -1)"
[ -n "$python_module" ] && packages+=(python3-arx)
deb() { echo "$work/out/${1}_${version}_${arch}.deb"; }
made="$(find "$work/out" -maxdepth 1 -name '*.deb' -printf '%f\n' | sed 's/_.*//' | sort)"
[ "$made" = "$(printf '%s\n' "${packages[@]}" | sort)" ] || fail "CPack made the packages: $(tr '\n' ' ' <<<"$made")"

# ---- contents -------------------------------------------------------------------------------------
# Every file of a package, one a line: "package path"; the plain files (no links) also in "binaries" when
# they are programs or shared objects.
for package in "${packages[@]}"; do
    dpkg-deb --contents "$(deb "$package")" | awk -v p="$package" '$1 !~ /^d/ {sub(/^\./, "", $6); print p, $6, $1}'
done >"$work/listing"
cut -d' ' -f1,2 "$work/listing" >"$work/files"
awk '$3 ~ /^-/ && ($2 ~ "^/usr/bin/" || $2 ~ /\.so(\.[0-9.]+)?$/) {print $1}' "$work/listing" | sort -u >"$work/binaries"
twice="$(awk '{print $2}' "$work/files" | sort | uniq -d)"
[ -z "$twice" ] || fail "files in two packages: $twice"
if awk '{print $2}' "$work/files" | grep -Ev '^/usr/(bin|include|lib|share)/'; then
    fail "files outside the package's own paths"
fi
# expect PACKAGE PATTERN...: each pattern (a whole path, extended regular expression) is in PACKAGE.
expect() {
    local package="$1" pattern
    shift
    for pattern in "$@"; do
        grep -Eqx "$package $pattern" "$work/files" || fail "$package lacks $pattern"
    done
}
for package in "${packages[@]}"; do
    expect "$package" "/usr/share/doc/$package/copyright" "/usr/share/doc/$package/changelog\.gz"
done
expect libnexolink1 "$lib/libNexolink\.so\.1\.0\.0" "$lib/libNexolink\.so\.1"
expect libnexolink-dev "$lib/libNexolink\.so" /usr/include/nexolink\.h "$lib/pkgconfig/nexolink\.pc" \
    "$lib/cmake/Nexolink/NexolinkConfig\.cmake" "$lib/cmake/Nexolink/NexolinkConfigVersion\.cmake" \
    "$lib/cmake/Nexolink/NexolinkTargets\.cmake"
expect arventa-tools /usr/bin/Filbind /usr/bin/arx /usr/bin/arventa-acqsim /usr/bin/arventa-liveclient \
    /usr/share/bash-completion/completions/arx
[ -n "$python_module" ] && expect python3-arx "/usr/lib/python3/dist-packages/$(basename "$python_module")"
if [ -x "$BUILD/zeridodo/Zeridodo" ]; then
    expect arventa-zeridodo /usr/bin/Zeridodo /usr/share/applications/arventa-zeridodo\.desktop \
        /usr/share/icons/hicolor/scalable/apps/arventa-zeridodo\.svg '/usr/share/metainfo/[^/]+\.metainfo\.xml'
fi
# A manual page for every program, in the program's package.
while read -r package path; do
    expect "$package" "/usr/share/man/man1/$(basename "$path")\.1\.gz"
done < <(grep ' /usr/bin/' "$work/files")

# ---- relations --------------------------------------------------------------------------------------
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
# depends_on PACKAGE RELATION...: each relation is one of PACKAGE's Depends, as written.
depends_on() {
    local package="$1" relation
    shift
    for relation in "$@"; do
        field "$package" Depends | tr ',' '\n' | sed 's/^ *//' | grep -qxF "$relation" ||
            fail "$package does not depend on $relation: $(field "$package" Depends)"
    done
}
for package in "${packages[@]}"; do
    echo "$package: Depends: $(field "$package" Depends)"
    # dpkg-shlibdeps has looked at the binaries of every package that has some.
    if grep -qx "$package" "$work/binaries"; then
        field "$package" Depends | grep -Eq '(^|, )libc6 \(>= [^)]+\)' || fail "$package has no dependencies from its binaries"
    fi
    [ "$(field "$package" Source)" = arventa ] || fail "$package does not name its source arventa"
done
[ "$(field libnexolink1 Multi-Arch)" = same ] || fail "libnexolink1 is not Multi-Arch: same"
field libnexolink1 Depends | grep -q 'libstdc++6' || fail "libnexolink1 lacks its C++ run-time"
control() { dpkg-deb --ctrl-tarfile "$(deb "$1")" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' '; }
[ "$(control libnexolink1)" = "control md5sums shlibs triggers " ] ||
    fail "libnexolink1's control files are $(control libnexolink1)"
dpkg-deb --ctrl-tarfile "$(deb libnexolink1)" | tar -xO ./shlibs | grep -qx "libNexolink 1 libnexolink1 (>= $version)" ||
    fail "no shlibs entry for libNexolink.so.1"
dpkg-deb --ctrl-tarfile "$(deb libnexolink1)" | tar -xO ./triggers | grep -qx "activate-noawait ldconfig" ||
    fail "libnexolink1 does not activate the ldconfig trigger"
depends_on libnexolink-dev "libnexolink1 (= $version)"
# The simulator and the live client load the library at run time, which no tool sees.
depends_on arventa-tools "libnexolink1 (= $version)"
field arventa-tools Depends | grep -q libhdf5 || fail "arventa-tools lacks the HDF5 library of arx"
if [ -x "$BUILD/zeridodo/Zeridodo" ]; then
    depends_on arventa-zeridodo libqt6svg6
    for dependency in libqt6core6 libqt6widgets6 libqcustomplot2.1-qt6; do
        field arventa-zeridodo Depends | grep -q "$dependency" || fail "arventa-zeridodo lacks $dependency"
    done
fi
if [ -n "$python_module" ]; then
    # The Python the module was built for, from its file name (arx.cpython-311-...): that version only.
    minor="$(basename "$python_module" | sed 's/^arx\.cpython-3\([0-9]*\)-.*/\1/')"
    depends_on python3-arx "python3 (>= 3.$minor~)" "python3 (<< 3.$((minor + 1)))" python3-numpy
fi

# ---- lintian ------------------------------------------------------------------------------------
lintian_options=(--fail-on warning)
[ "$(id -u)" -eq 0 ] && lintian_options+=(--allow-root)
for package in "${packages[@]}"; do
    lintian "${lintian_options[@]}" "$(deb "$package")" || fail "lintian reports errors or warnings on $package"
done

# ---- installed together into an empty root --------------------------------------------------------
# dpkg --root=DIR installs below DIR and keeps its database in DIR/var/lib/dpkg, which an empty status
# file starts. --force-not-root lets it run as a user too (the files are then that user's). No
# --force-script-chrootless: the packages have no maintainer scripts, and one would have to run chrooted
# into a root without a shell, which fails as it should. --force-depends: the root has none of the
# system's packages (libc6, Qt, python3), so only the suite's own relations can hold; the log is checked
# for those.
root="$work/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status"
in_root() { dpkg --root="$root" --force-not-root --force-depends "$@"; }
debs=()
for package in "${packages[@]}"; do debs+=("$(deb "$package")"); done
in_root -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg could not install the packages"; }
if grep -E "depends on (libnexolink|arventa-|python3-arx)" "$work/dpkg.log"; then
    fail "the suite's own dependencies are not met by its packages"
fi
for package in "${packages[@]}"; do
    dpkg-query --admindir="$admin" -W -f='${Status}' "$package" | grep -q "install ok installed" ||
        fail "$package is not installed"
done
while read -r package path; do
    [ -e "$root$path" ] || [ -L "$root$path" ] || fail "$path of $package was not installed"
done <"$work/files"

# ---- a host against libnexolink-dev ------------------------------------------------------------------
export PKG_CONFIG_PATH="$root$lib/pkgconfig"
read -r -a flags <<<"$(pkg-config --cflags --libs nexolink)"
[ "$(pkg-config --variable=libdir nexolink)" -ef "$root$lib" ] || fail "nexolink.pc names another library folder"
cc -std=c11 -o "$work/lq_queue" "$ROOT/docs/examples/lq_queue.c" "${flags[@]}" -pthread -Wl,-rpath,"$root$lib" ||
    fail "a host does not build with pkg-config against the packages"
"$work/lq_queue" >/dev/null || fail "a host built with pkg-config does not run"
cmake -S "$ROOT/docs/examples" -B "$work/host" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" \
    -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >"$work/cmake.log" 2>&1 ||
    { cat "$work/cmake.log"; fail "find_package(Nexolink) does not find the packages"; }
grep -q "Nexolink_DIR:PATH=$root$lib/cmake/Nexolink" "$work/host/CMakeCache.txt" ||
    fail "find_package(Nexolink) found another package than the installed one"
cmake --build "$work/host" --target lq_queue >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "a host does not build with find_package against the packages"; }
"$work/host/lq_queue" >/dev/null || fail "a host built with find_package does not run"

# ---- the installed programs -----------------------------------------------------------------------
# Without the development package, as users have them: the simulator loads libNexolink.so.1 by its soname.
in_root --purge libnexolink-dev >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg could not remove libnexolink-dev"; }
[ ! -e "$root$lib/libNexolink.so" ] || fail "libNexolink.so stayed"
"$root/usr/bin/arventa-acqsim" --help | grep -q '^Usage: arventa-acqsim ' || fail "arventa-acqsim does not name itself"
LD_LIBRARY_PATH="$root$lib" "$root/usr/bin/arventa-acqsim" --archive "$work/archive" --duration 0.5 --rate 200 \
    --port 0 --speed 0 --quiet >"$work/acqsim.log" 2>&1 || { cat "$work/acqsim.log"; fail "arventa-acqsim failed"; }
"$root/usr/bin/arx" list "$work/archive" | grep -q . || fail "the installed arx lists nothing"
"$root/usr/bin/arx" --version | grep -qx "arx $version" || fail "arx --version does not say $version"
if [ -n "$python_module" ]; then
    # Debian's Python, which the package is for.
    PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 -c "
import arx, sys
assert arx.__file__.startswith('$root/'), arx.__file__
assert len(arx.Archive(sys.argv[1]).experiments) == 1
" "$work/archive" || fail "the installed Python module does not open the archive"
fi

# ---- manual pages -----------------------------------------------------------------------------------
for page in "$root"/usr/share/man/man1/*.1.gz; do
    name="$(basename "$page" .1.gz)"
    gzip -t "$page" || fail "$name.1.gz is no gzip file"
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/page" 2>"$work/man.err" ||
        fail "man cannot render $name(1)"
    [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man warns on $name(1)"; }
    grep -Eq "^ *$name +- " "$work/page" || fail "$name(1) has no NAME line for $name"
    grep -q "^SYNOPSIS" "$work/page" || fail "$name(1) has no synopsis"
done

# ---- desktop entry and AppStream metadata ---------------------------------------------------------------
if [ -x "$BUILD/zeridodo/Zeridodo" ]; then
    desktop="$root/usr/share/applications/arventa-zeridodo.desktop"
    desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
    metainfo="$(ls "$root"/usr/share/metainfo/*.metainfo.xml)"
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $(basename "$metainfo")"
    # The software centre finds the entry and the program that the metadata names.
    launchable="$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")"
    [ "$launchable" = arventa-zeridodo.desktop ] || fail "the metadata launches '$launchable'"
    grep -q '<binary>Zeridodo</binary>' "$metainfo" || fail "the metadata does not name the program"
    # Its screenshot is one of docs/, as the project's site publishes it.
    screenshot="$(sed -n 's|.*<image[^>]*>\(.*\)</image>.*|\1|p' "$metainfo")"
    [[ $screenshot == https://*/docs/* ]] || fail "the screenshot $screenshot is not one of docs/"
    [ -f "$ROOT/docs/${screenshot##*/docs/}" ] || fail "no docs/${screenshot##*/docs/} for the screenshot"
    for element in summary p caption; do
        grep -q "<$element xml:lang=\"ru\">" "$metainfo" || fail "the metadata has no Russian $element"
    done
fi

# ---- removed without a trace ------------------------------------------------------------------------------
remaining=()
for package in "${packages[@]}"; do [ "$package" = libnexolink-dev ] || remaining+=("$package"); done
in_root --purge "${remaining[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg could not remove the packages"; }
left="$(find "$root" -path "$admin" -prune -o \( -type f -o -type l \) -print)"
[ -z "$left" ] || fail "files left after removal: $left"

echo "debian packages: ok (${packages[*]})"
