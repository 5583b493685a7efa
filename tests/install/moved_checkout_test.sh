#!/bin/bash
# scripts/build.sh in a checkout that was moved after its first build: the
# build folder's cache names the old place, and the script configures it
# afresh instead of stopping. Uses a copy of the script in a tiny project.
#   moved_checkout_test.sh BUILD_SH
set -u
work=$(mktemp -d /tmp/tavlo-moved-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/old/scripts"
cp "$1" "$work/old/scripts/build.sh"
cat >"$work/old/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(moved C)
file(WRITE ${CMAKE_BINARY_DIR}/main.c "int main(void) { return 0; }\n")
add_executable(moved ${CMAKE_BINARY_DIR}/main.c)
CMAKE
"$work/old/scripts/build.sh" >"$work/first.log" 2>&1 || { cat "$work/first.log"; echo "FAIL: first build"; exit 1; }
mv "$work/old" "$work/new"
if ! "$work/new/scripts/build.sh" >"$work/moved.log" 2>&1; then
  cat "$work/moved.log"
  echo "FAIL: the moved checkout does not build"
  exit 1
fi
grep -q "^CMAKE_HOME_DIRECTORY:INTERNAL=$work/new$" "$work/new/build/CMakeCache.txt" ||
  { echo "FAIL: the cache still names the old folder"; exit 1; }
[ -x "$work/new/build/moved" ] || { echo "FAIL: no program built"; exit 1; }
# A second run keeps the configured folder.
"$work/new/scripts/build.sh" >"$work/again.log" 2>&1 || { cat "$work/again.log"; echo "FAIL: rebuild"; exit 1; }
grep -q "configuring it afresh" "$work/again.log" && { echo "FAIL: an unmoved folder was configured afresh"; exit 1; }
echo PASS
