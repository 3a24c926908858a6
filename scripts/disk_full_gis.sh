#!/usr/bin/env bash
# A GeoPackage written on a disk that fills up: mounts a 2 MB tmpfs, runs the bundled hurricanes
# there once (the files take about 97 % of it), then again with -gis, which runs out of space.
# Checks that the second run ends with status 1 and the line "cannot write the file o.gpkg: No space
# left on device" (or the count of unlisted files, when more than ten could not be written), that
# no temporary is left, and that every file the folder's manifest lists is whole.
#
# Usage (as root, who may mount): scripts/disk_full_gis.sh [UNTRA]   (default: build/untra)
# Exits 77 when it cannot mount the tmpfs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
untra=$(cd "$(dirname "${1:-$root/build/untra}")" && pwd)/$(basename "${1:-$root/build/untra}")

mnt=$(mktemp -d /tmp/untra-full-XXXXXX)
cleanup() {
    cd /
    umount "$mnt" 2>/dev/null || true
    rmdir "$mnt" 2>/dev/null || true
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=2m tmpfs "$mnt" 2>/dev/null; then
    echo "cannot mount a tmpfs at $mnt (this needs root)" >&2
    exit 77
fi
cd "$mnt"
cp "$root/examples/hurricanes_small_tn.txt" in.txt
common=(0.05 20 -alg 2 -cl 4 -seed 11 -epsilon 50000 -delta_sigma 0.5 -gfunc 3 -dfunc 2)

"$untra" in.txt "${common[@]}" -side -100 -svg p.svg >first.out 2>first.err
df -h . | tail -1

status=0
"$untra" in.txt "${common[@]}" -side -200 -gis o.gpkg >second.out 2>second.err || status=$?
cat second.err
fail=0
if [ "$status" -ne 1 ]; then
    echo "FAIL: the second run ended with status $status, not 1" >&2
    fail=1
fi
if ! grep -q -e '^cannot write the file o.gpkg: No space left on device$' -e '^cannot write [0-9]* more files$' second.err; then
    echo "FAIL: the GeoPackage's failure is not reported" >&2
    fail=1
fi
if ls -A | grep -q '^\.untra-tmp-'; then
    echo "FAIL: temporaries left:" >&2
    ls -A | grep '^\.untra-tmp-' >&2
    fail=1
fi
if ! grep -v '^#' runID.manifest | sha256sum --quiet --strict -c -; then
    echo "FAIL: a file the manifest lists is not whole" >&2
    fail=1
fi
[ "$fail" -eq 0 ] && echo "ok: status 1, no temporary left, the listed files whole"
exit "$fail"
