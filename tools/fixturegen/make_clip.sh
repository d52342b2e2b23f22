#!/bin/sh
# Makes the small H.264 clip that every fixture recording is built from:
# 352x288, 2 s at 25 fps, no B-frames, a key frame every 10 frames, and an
# access-unit delimiter before every frame so that frames split on it.
# Run it once and commit data/clip.h264; fixturegen reads it.
set -eu
out="$(dirname "$0")/data/clip.h264"
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc=size=352x288:rate=25:duration=2" \
  -c:v libx264 -profile:v baseline -preset medium -tune zerolatency -b:v 96k -pix_fmt yuv420p \
  -x264-params "keyint=10:min-keyint=10:scenecut=0:bframes=0:aud=1:repeat-headers=1" \
  -bsf:v h264_mp4toannexb -f h264 "$out"
echo "wrote $out ($(wc -c < "$out") bytes)"
