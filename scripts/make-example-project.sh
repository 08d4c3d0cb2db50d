#!/bin/sh
# Makes the example project of the start page anew with the program's own
# project store (source/tools/makeexample):
#   data/res/Project_Example.zip            the skeleton installed at first start
#   data/res/project_example.zip.sha256     the checksum the program checks
#   data/res/project_example.zip            the data archive the program carries
#                                           (taken when no download address is
#                                           set); the same file is published on
#                                           the download server as
#                                           <base>/model/project_example.zip
# Every run makes a new archive (new identifiers and times), so the archive
# and its checksum must be published and committed together.
#
# usage: scripts/make-example-project.sh [build folder]   (default build/test)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
cd "$root"
flock /tmp/naloscan-build.lock cmake --build "$build" --target naloscan_makeexample
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/source/tools/makeexample/naloscan_makeexample" "$out"
mkdir -p data/res
cp "$out/Project_Example.zip" data/res/Project_Example.zip
cp "$out/project_example.zip.sha256" data/res/project_example.zip.sha256
cp "$out/project_example.zip" data/res/project_example.zip
echo "example project written"
