#!/usr/bin/env bash
# Makes the spoken sample recordings in samples/, one per format the module accepts.
# They are committed; run this only to make them anew.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

speak() {  # speak TEXT VOICE OUT
  espeak-ng -v "$2" -s 150 -w "$tmp/raw.wav" "$1"
  sox "$tmp/raw.wav" "${@:4}" "$3"
}
speak "欢迎使用语音模块" cmn samples/01-welcome-11k-8bit.wav -r 11025 -c 1 -b 8 -e unsigned-integer
speak "请注意，设备正在运行" cmn samples/02-notice-11k-16bit.wav -r 11025 -c 1 -b 16 -e signed-integer
speak "Door open" en samples/03-door-22k-16bit.wav -r 22050 -c 1 -b 16 -e signed-integer
speak "谢谢" cmn samples/04-thanks-11k-adpcm.wav -r 11025 -c 1 -e ima-adpcm
ls -l samples
