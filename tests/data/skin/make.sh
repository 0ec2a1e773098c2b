#!/bin/sh
# Regenerates the bitmap button fixtures. Needs ImageMagick's convert.
#
# board.bmp: 64 x 48, every pixel its own colour, R = 4 * x, G = 5 * y,
# B = 77 (x, y from the top-left), so a piece copied from the wrong column
# or from rows counted the wrong way shows other colours.
# down.bmp: 12 x 8, plain (200, 30, 160), smaller than the test button, so
# a picture stretched to the button's size is caught.
set -eu
cd "$(dirname "$0")"
convert -size 64x48 xc:black -channel R -fx '4*i/255' -channel G -fx '5*j/255' -channel B -fx '77/255' \
    +channel -type TrueColor BMP3:board.bmp
convert -size 12x8 'xc:rgb(200,30,160)' -type TrueColor BMP3:down.bmp
