#!/usr/bin/env bash
# Draws the application icon, resources/orvalund-ff-icon.png (kept in git; run again only to
# change it): the XY pad with its crosshair and touch point, in the interface's colours
# (background 202020, accent 5020FF, text E0E0E0, point B8B8E6, frame A0A0A0). Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."

convert -size 256x256 xc:none \
    -fill '#202020' -stroke none -draw 'roundrectangle 8,8 247,247 36,36' \
    -fill '#2c2c2c' -stroke '#A0A0A0' -strokewidth 6 -draw 'rectangle 40,40 215,215' \
    -stroke '#5020FF' -strokewidth 10 -draw 'line 150,44 150,211' -draw 'line 44,108 211,108' \
    -fill '#B8B8E6' -stroke '#E0E0E0' -strokewidth 6 -draw 'circle 150,108 150,130' \
    -depth 8 -strip -define png:exclude-chunks=date,time \
    resources/orvalund-ff-icon.png
echo "drew resources/orvalund-ff-icon.png"
