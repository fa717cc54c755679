#!/usr/bin/env bash
# Makes the compressed files that the decoded-file tests play through the
# system's decoders, each with ffmpeg's own decode of every frame (planes Y, U,
# V, NAME.yuv), in DIR, and lists them in DIR/files.txt, one a line:
#   NAME.EXT WIDTH HEIGHT FRAMES
# Every stream has one key frame, its first (MJPEG: every frame is one).
# H.264 decodes to the same bytes everywhere. MPEG-4 part 2 and JPEG leave the
# inverse DCT's rounding to the decoder (the 32-bit libavcodec's differs from
# the 64-bit one's by 1 to 3 here and there), so their pictures are flat 16 x 16
# squares: every block then has only its DC term, which every inverse DCT turns
# into the same bytes.
# Usage: tests/win32/decoded_files.sh DIR
set -euo pipefail

dir=$1
mkdir -p "$dir"
cd "$dir"
list=files.txt
: >"$list.new"

# make NAME.EXT WIDTH HEIGHT FRAMES PICTURE REFERENCE_PIX_FMT ENCODER_OPTIONS...
# RATE (frames a second, 25 unless set) goes before it as a variable.
make() {
  local file=$1 width=$2 height=$3 frames=$4 picture=$5 reference=$6 rate=${RATE:-25}
  shift 6
  # The pattern source wants even sizes of some length: others are cut from one.
  local source="testsrc2=size=$((width < 32 ? 32 : (width + 1) / 2 * 2))x$((height < 32 ? 32 : (height + 1) / 2 * 2))"
  source+=":rate=$rate,crop=$width:$height:0:0:exact=1"
  if [[ $picture == squares ]]; then
    # An even number of squares each way.
    source="testsrc2=size=$(((width + 31) / 32 * 2))x$(((height + 31) / 32 * 2)):rate=$rate"
    source+=",scale=iw*16:ih*16:flags=neighbor,crop=$width:$height:0:0"
  fi
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "$source" -frames:v "$frames" "$@" "$file"
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$file" -f rawvideo -pix_fmt "$reference" "${file%.*}.yuv"
  echo "$file $width $height $frames" >>"$list.new"
}

h264=(-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 1000 -keyint_min 1000 -sc_threshold 0 -bf 2)
make h264_426x240.mp4 426 240 3 detail yuv420p "${h264[@]}"
make h264_640x360.mp4 640 360 25 detail yuv420p "${h264[@]}"
make h264_854x480.mp4 854 480 3 detail yuv420p "${h264[@]}"
make h264_1366x768.mp4 1366 768 3 detail yuv420p "${h264[@]}"
make h264_1920x1080.mp4 1920 1080 2 detail yuv420p "${h264[@]}"
# The decoder hands on JPEG's full-range samples as they are: so does the reference.
make mjpeg_854x480.avi 854 480 3 squares yuvj420p -c:v mjpeg -pix_fmt yuvj420p -q:v 3
make mpeg4_642x362.avi 642 362 3 squares yuv420p -c:v mpeg4 -g 1000 -bf 1 -q:v 3
# Every common frame rate, whether its frame duration is a whole number of
# 100 ns units or not (30 fps: 333333.3), B-frames and one key frame; 60 frames.
for named in 23.976=24000/1001 24=24 25=25 29.97=30000/1001 30=30 50=50 59.94=60000/1001 60=60; do
  RATE=${named#*=} make "h264_160x90_fps${named%=*}.mp4" 160 90 60 detail yuv420p "${h264[@]}"
done
# Odd sizes, which decoders pad their own way; VP9 keeps them exactly.
vp9=(-c:v libvpx-vp9 -pix_fmt yuv420p -g 1000 -deadline realtime -cpu-used 8 -b:v 0 -crf 10)
for size in 640x361 1279x719 853x480 641x360 1x1; do
  make "vp9_$size.webm" "${size%x*}" "${size#*x}" 3 detail yuv420p "${vp9[@]}"
done
mv "$list.new" "$list"

# Files made from an RGB picture in a matrix and range, tagged as such, with the
# picture itself (NAME.bgra) and ffmpeg's decode converted back with the
# stream's own matrix and range (NAME.decoded.bgra, the encode's own loss),
# listed in colours.txt, one a line:
#   NAME.EXT WIDTH HEIGHT MATRIX RANGE   (the codes an application would fix: 0 none)
colours=colours.txt
: >"$colours.new"

# colour NAME.EXT WIDTH HEIGHT bt601|bt709 tv|pc APPLICATION_MATRIX APPLICATION_RANGE
colour() {
  local file=$1 width=$2 height=$3 matrix=$4 range=$5
  local source="testsrc2=size=${width}x${height}:rate=25" space=$4
  [[ $matrix == bt601 ]] && space=smpte170m
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "$source" -frames:v 1 -pix_fmt bgra -f rawvideo \
    "${file%.*}.bgra"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "$source" -frames:v 1 \
    -vf "scale=out_color_matrix=$matrix:out_range=$range:flags=accurate_rnd,format=yuv420p" \
    -c:v libx264 -preset veryfast -colorspace "$space" -color_primaries "$space" -color_trc "$space" \
    -color_range "$range" "$file"
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$file" \
    -vf "scale=in_color_matrix=$matrix:in_range=$range:flags=accurate_rnd,format=bgra" -f rawvideo \
    "${file%.*}.decoded.bgra"
  echo "$file $width $height $6 $7" >>"$colours.new"
}

# The decoders state no colours: SD and HD by the size rule and its edges, the
# rest fixed as an application would (2 = BT.709, range 2 = full).
colour colour_bt601_tv_640x480.mp4 640 480 bt601 tv 0 0
colour colour_bt601_tv_1278x576.mp4 1278 576 bt601 tv 0 0
colour colour_bt709_tv_1280x720.mp4 1280 720 bt709 tv 0 0
colour colour_bt709_tv_1280x480.mp4 1280 480 bt709 tv 0 0
colour colour_bt709_tv_720x578.mp4 720 578 bt709 tv 0 0
colour colour_bt709_pc_1280x720.mp4 1280 720 bt709 pc 0 2
colour colour_bt709_tv_640x480.mp4 640 480 bt709 tv 2 0
mv "$colours.new" "$colours"
