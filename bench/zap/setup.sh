#!/usr/bin/env bash
# The zap benchmark compares with the mpv command line and makes its stream with ffmpeg.
set -euo pipefail
SUDO=""; [ "$(id -u)" = 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get install -y -q --no-install-recommends mpv ffmpeg
