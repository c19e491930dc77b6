#!/usr/bin/env bash
# Fetches resources that are not kept in git: the UI font Nunito Regular (SIL Open Font
# License), taken from a pinned npm package. Does nothing when the font is already in place.
set -euo pipefail
cd "$(dirname "$0")/.."

FONT_PACKAGE="@expo-google-fonts/nunito"
FONT_VERSION="0.4.2"
FONT_FILE_IN_PACKAGE="400Regular/Nunito_400Regular.ttf"
FONT_SHA256="b0885056b60511b29aa9f69198055fe3bad13e76ec8a9b9e37cd61da7b4ee1e5"

dest_dir=resources/fonts
font=$dest_dir/Nunito.ttf
licence=$dest_dir/OFL.txt

font_ok() {
    [ -f "$font" ] && [ -f "$licence" ] &&
        echo "$FONT_SHA256  $font" | sha256sum --check --status
}

if font_ok; then
    exit 0
fi

if ! command -v npm >/dev/null 2>&1; then
    echo "fetch-resources: npm is missing; run scripts/install-deps.sh first" >&2
    exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "fetching $FONT_PACKAGE@$FONT_VERSION"
# npm pack only downloads the tarball: no install scripts run and nothing lands in the tree.
(cd "$tmp" && npm pack --silent "$FONT_PACKAGE@$FONT_VERSION" >/dev/null)
tar -xzf "$tmp"/*.tgz -C "$tmp"

got=$(sha256sum "$tmp/package/$FONT_FILE_IN_PACKAGE" | cut -d' ' -f1)
if [ "$got" != "$FONT_SHA256" ]; then
    echo "fetch-resources: $FONT_FILE_IN_PACKAGE has checksum $got, expected $FONT_SHA256" >&2
    exit 1
fi

mkdir -p "$dest_dir"
# Copy to a temporary name first so an interrupted run never leaves half a font behind.
cp "$tmp/package/LICENSE_FONT" "$licence.part"
cp "$tmp/package/$FONT_FILE_IN_PACKAGE" "$font.part"
mv "$licence.part" "$licence"
mv "$font.part" "$font"
echo "installed $font ($(stat -c %s "$font") bytes) and $licence"
