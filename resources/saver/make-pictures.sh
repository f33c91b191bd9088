#!/usr/bin/env bash
# Draws the screen saver's preview icons and loading picture (ImageMagick). The committed
# files are the output; run again only to change them.
set -euo pipefail
cd "$(dirname "$0")"
KEY='#FF00FF'  # left out when drawn: the bottom-left pixel holds it

icon() {  # $1 output, $2 sky, $3 light (sun or moon), $4 hills
  convert -size 26x18 "xc:$2" \
    -fill "$3" -draw 'circle 19,5 19,8' \
    -fill "$4" -draw 'ellipse 6,19 11,8 180,360' -draw 'ellipse 19,20 10,6 180,360' \
    /tmp/kv-landscape.png
  convert -size 32x32 "xc:$KEY" +antialias \
    -fill '#404040' -draw 'rectangle 1,3 30,24' -draw 'rectangle 13,25 18,27' -draw 'rectangle 8,28 23,29' \
    /tmp/kv-landscape.png -geometry +3+5 -composite \
    -type TrueColor "BMP3:$1"
  rm -f /tmp/kv-landscape.png
}
icon PreviewPic0.bmp '#3A8EE6' '#FFD21F' '#2E9E3A'
icon PreviewPic1.bmp '#1B2A5C' '#F2F2DC' '#1F6B2A'

convert -size 320x100 gradient:'#1B2A5C'-'#3A8EE6' \
  -fill white -font DejaVu-Sans-Bold -pointsize 22 -annotate +16+40 'Kestrava Vurada' \
  -fill '#E4E4F0' -font DejaVu-Sans -pointsize 13 -annotate +16+68 'Please wait while the screen saver starts...' \
  -fill '#FFD21F' -draw 'circle 290,24 290,32' \
  -quality 90 progress.jpg
