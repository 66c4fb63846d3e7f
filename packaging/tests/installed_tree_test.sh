#!/usr/bin/env bash
# Installs the build into a fresh prefix, then uses only that prefix, from a
# folder outside both trees: `quorlin filters` finds the four plug-ins beside
# the control, and a tiny host built with find_package(Quorlin) renders a file
# exactly as the installed `quorlin render` does.
# Usage: installed_tree_test.sh BUILD_DIR TINY_HOST_SOURCE FILE
set -euo pipefail
build=$1 hostSource=$2 file=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cp "$file" "$scratch/input"

cmake --install "$build" --prefix "$prefix" >/dev/null
cd "$scratch"
for path in bin/quorlin lib/quorlin/libquorlin.so lib/quorlin/libtamblor32.so \
            lib/quorlin/libquorlinhook.so lib/quorlin/libquorlin_platform.so \
            include/quorlin/control/host.h lib/pkgconfig/quorlin.pc \
            lib/cmake/Quorlin/QuorlinConfig.cmake; do
  [[ -e $prefix/$path ]] || { echo "not installed: $path"; exit 1; }
done

for plugin in CVF32BMP CVF32TG4 CVF32IG4 CVF32DBF; do
  [[ -e $prefix/lib/quorlin/$plugin.so ]] || { echo "not installed: $plugin.so"; exit 1; }
done
filters=$("$prefix/bin/quorlin" filters)
for plugin in 'BMP Filter' 'dBase III DBF' 'Intergraph TG4 Filter' $'\tTG4 Filter'; do
  grep -qF "$plugin" <<<"$filters" || { echo "quorlin filters lacks $plugin:"; echo "$filters"; exit 1; }
done

cmake -S "$hostSource" -B host -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build host >/dev/null
./host/tiny_host input tiny.png
"$prefix/bin/quorlin" render input -o quorlin.png --size 400x300
cmp tiny.png quorlin.png || { echo "the tiny host drew another picture than quorlin render"; exit 1; }

# pkg-config gives a host the same library.
if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  # shellcheck disable=SC2046
  c++ -o pc_host "$hostSource/main.cpp" $(pkg-config --cflags --libs quorlin)
  ./pc_host input pc.png
  cmp pc.png quorlin.png
fi
echo "installed tree: quorlin and a tiny host work from $scratch"
