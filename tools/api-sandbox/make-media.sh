#!/usr/bin/env bash
# Makes the sandbox's demo clips with the ffmpeg tool, into the folder given (the build runs it
# into the build tree; the sandbox serves that folder as /static/media/):
#
#   westlake.mp4          flat 16:9, 1280x720, a test pattern
#   zhangjiajie-360.mp4   360 equirectangular, 1920x960: a coloured sector per compass
#                         direction, a grid every 45 degrees across and 30 degrees up, labels
#   zhangjiajie-360/      the same clip as HLS: index.m3u8 and 2-second segments
#   dunhuang-180.mp4      180 degrees, 1024x1024: a grid every 45 degrees, -90..+90 labels
#   whale-shark-3d.mp4    side-by-side 3D, 1920x1080: "L" on a blue left half, "R" on a red
#                         right half
#   whale-shark-3d-tb.mp4 top-bottom 3D, 1920x1080: "L" on a blue top half, "R" on a red
#                         bottom half
#   zhangjiajie-360-lr.mp4, zhangjiajie-360-tb.mp4
#                         stereo 360, 1920x960: the 360 picture once per eye, squeezed to
#                         960x960 side by side or 1920x480 one above the other; each eye is
#                         marked "L" or "R" under the N label and by a band along its top
#                         edge (cyan for the left eye, magenta for the right)
#   dunhuang-180-lr.mp4, dunhuang-180-tb.mp4
#                         stereo 180, 1536x768 and 768x1536: the 180 picture once per eye at
#                         768x768, side by side or one above the other, marked as above
#
# Every clip lasts 4 s at 25 fps (H.264, a keyframe every 2 s), shows its frame number and
# carries a sine tone (AAC). Each file is written under a temporary name and renamed, so an
# interrupted run leaves nothing that looks finished.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: make-media.sh OUTPUT-FOLDER" >&2
  exit 2
fi
out=$1
mkdir -p "$out"

font=""
for candidate in /usr/share/fonts/truetype/wqy/wqy-microhei.ttc \
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf; do
  if [ -f "$candidate" ]; then
    font=$candidate
    break
  fi
done
if [ -z "$font" ]; then
  echo "make-media.sh: no font found (scripts/install-deps installs fonts-wqy-microhei)" >&2
  exit 1
fi

seconds=4
rate=25
video=(-c:v libx264 -preset veryfast -crf 30 -pix_fmt yuv420p -g 50 -keyint_min 50
  -sc_threshold 0 -r $rate)
audio=(-c:a aac -b:a 64k -ac 2)

# Text drawn with the font; $1 the text, the rest drawtext options.
text() {
  local words=$1
  shift
  local IFS=:
  echo "drawtext=fontfile=$font:text='$words':$*"
}
counter() {
  text 'frame %{n}' "$@"
}

# encode NAME TONE-HZ FILTER-GRAPH: the graph draws [v] from lavfi sources of its own.
encode() {
  local name=$1 tone=$2 graph=$3
  local partial="$out/.$name.partial.mp4"
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=$tone:sample_rate=44100:duration=$seconds" \
    -filter_complex "$graph" -map "[v]" -map 0:a -t $seconds \
    "${video[@]}" "${audio[@]}" -movflags +faststart "$partial"
  mv -f "$partial" "$out/$name.mp4"
}

big="fontcolor=white:borderw=4:bordercolor=black"

encode westlake 440 "testsrc2=size=1280x720:rate=$rate,
  $(text '西湖 West Lake · flat 1280x720' x=40 y=40 fontsize=48 $big),
  $(counter x=40 y=h-100 fontsize=64 $big)[v]"

# The eye's marks of a stereo clip: its letter under the middle label at (x, y) and a band
# along the top edge; nothing for a mono clip (empty eye).
eye_marks() {
  local eye=$1 x=$2 y=$3
  case $eye in
    L) echo ",drawbox=x=0:y=0:w=iw:h=24:color=0x00c0c0:t=fill,$(text 'L' "x=$x-tw/2" "y=$y" fontsize=96 $big)" ;;
    R) echo ",drawbox=x=0:y=0:w=iw:h=24:color=0xc000c0:t=fill,$(text 'R' "x=$x-tw/2" "y=$y" fontsize=96 $big)" ;;
  esac
}

# 360: longitude 0 (N) in the middle of the frame, 90 E to its right, 180 S at both edges.
# $1: the eye (L, R or empty).
pano360() {
  echo "color=c=0x404040:size=1920x960:rate=$rate,
  drawbox=x=720:y=0:w=480:h=960:color=0x2f5fbf:t=fill,
  drawbox=x=1200:y=0:w=480:h=960:color=0x2f9f4f:t=fill,
  drawbox=x=1680:y=0:w=240:h=960:color=0xbf3f3f:t=fill,
  drawbox=x=0:y=0:w=240:h=960:color=0xbf3f3f:t=fill,
  drawbox=x=240:y=0:w=480:h=960:color=0xbfa02f:t=fill,
  drawgrid=w=240:h=160:t=2:color=white@0.6,
  $(text 'N 0°' x=960-tw/2 y=440 fontsize=80 $big),
  $(text 'E 90°' x=1440-tw/2 y=440 fontsize=80 $big),
  $(text 'S 180°' x=20 y=440 fontsize=80 $big),
  $(text 'S 180°' x=w-tw-20 y=440 fontsize=80 $big),
  $(text 'W 270°' x=480-tw/2 y=440 fontsize=80 $big),
  $(text 'UP 天' x=960-tw/2 y=40 fontsize=56 $big),
  $(text 'DOWN 地' x=960-tw/2 y=h-100 fontsize=56 $big),
  $(text '张家界 360°' x=960-tw/2 y=340 fontsize=40 $big),
  $(counter x=960-tw/2 y=540 fontsize=56 $big)$(eye_marks "${1:-}" 960 640)"
}

# 180: longitude -90 at the left edge, 0 in the middle, +90 at the right edge. $1: the eye.
pano180() {
  echo "color=c=0x6a4a2a:size=1024x1024:rate=$rate,
  drawbox=x=384:y=384:w=256:h=256:color=0xa07040:t=fill,
  drawgrid=w=256:h=256:t=2:color=white@0.6,
  $(text '-90°' x=10 y=500 fontsize=40 $big),
  $(text '-45°' x=256-tw/2 y=500 fontsize=40 $big),
  $(text '0° 前' x=512-tw/2 y=470 fontsize=56 $big),
  $(text '+45°' x=768-tw/2 y=500 fontsize=40 $big),
  $(text '+90°' x=w-tw-10 y=500 fontsize=40 $big),
  $(text '敦煌 180°' x=512-tw/2 y=300 fontsize=48 $big),
  $(counter x=512-tw/2 y=560 fontsize=48 $big)$(eye_marks "${1:-}" 512 640)"
}

encode zhangjiajie-360 523 "$(pano360)[v]"
encode zhangjiajie-360-lr 523 "$(pano360 L),scale=960:960[l];$(pano360 R),scale=960:960[r];[l][r]hstack=inputs=2[v]"
encode zhangjiajie-360-tb 523 "$(pano360 L),scale=1920:480[l];$(pano360 R),scale=1920:480[r];[l][r]vstack=inputs=2[v]"

encode dunhuang-180 587 "$(pano180)[v]"
encode dunhuang-180-lr 587 "$(pano180 L),scale=768:768[l];$(pano180 R),scale=768:768[r];[l][r]hstack=inputs=2[v]"
encode dunhuang-180-tb 587 "$(pano180 L),scale=768:768[l];$(pano180 R),scale=768:768[r];[l][r]vstack=inputs=2[v]"

encode whale-shark-3d 659 "color=c=0x1f3f9f:size=960x1080:rate=$rate,
  $(text L 'x=(w-tw)/2' 'y=(h-th)/2-80' fontsize=360 $big),
  $(counter 'x=(w-tw)/2' y=h-200 fontsize=56 $big)[left];
  color=c=0x9f1f1f:size=960x1080:rate=$rate,
  $(text R 'x=(w-tw)/2' 'y=(h-th)/2-80' fontsize=360 $big),
  $(counter 'x=(w-tw)/2' y=h-200 fontsize=56 $big)[right];
  [left][right]hstack=inputs=2,
  $(text '鲸鲨 3D left-right' x=40 y=40 fontsize=40 $big)[v]"

encode whale-shark-3d-tb 659 "color=c=0x1f3f9f:size=1920x540:rate=$rate,
  $(text L 'x=(w-tw)/2' 'y=(h-th)/2' fontsize=240 $big),
  $(counter x=w-tw-40 y=h-90 fontsize=56 $big)[top];
  color=c=0x9f1f1f:size=1920x540:rate=$rate,
  $(text R 'x=(w-tw)/2' 'y=(h-th)/2' fontsize=240 $big),
  $(counter x=w-tw-40 y=h-90 fontsize=56 $big)[bottom];
  [top][bottom]vstack=inputs=2,
  $(text '鲸鲨 3D top-bottom' x=40 y=40 fontsize=40 $big)[v]"

# The 360 clip again as HLS, cut at its keyframes into 2-second segments.
hls="$out/zhangjiajie-360"
rm -rf "$hls.partial"
mkdir -p "$hls.partial"
ffmpeg -nostdin -hide_banner -loglevel error -y -i "$out/zhangjiajie-360.mp4" -c copy \
  -f hls -hls_time 2 -hls_playlist_type vod \
  -hls_segment_filename "$hls.partial/segment%d.ts" "$hls.partial/index.m3u8"
rm -rf "$hls"
mv "$hls.partial" "$hls"
