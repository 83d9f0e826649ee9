#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# This is the one list of them; it installs only what is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache
  # a faster linker (the build uses it when it is installed)
  mold
  # writes the translation sources from the key table and the resource
  # indexes; draws the library's raster pictures
  python3 python3-pil
  # fuzzing (libFuzzer)
  clang libclang-rt-14-dev
  # Qt 6 and its QML runtime
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-declarative-private-dev
  qt6-multimedia-dev qt6-networkauth-dev qt6-serialport-dev qt6-svg-dev
  qt6-5compat-dev qt6-tools-dev qt6-l10n-tools qt6-qpa-plugins
  # bakes the QML items' shaders at build time
  qt6-shadertools-dev
  qt6-image-formats-plugins libqt6svg6
  qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-window
  qml6-module-qtquick-dialogs qml6-module-qtquick-shapes qml6-module-qtmultimedia
  qml6-module-qttest qml6-module-qtqml-workerscript qml6-module-qtqml-models qml6-module-qt5compat-graphicaleffects
  qml6-module-qtcore
  # the non-native file dialogs list folders with it
  qml6-module-qt-labs-folderlistmodel
  # media engine and codecs
  libobs-dev
  libavcodec-dev libavformat-dev libavdevice-dev libavfilter-dev libavutil-dev
  libswresample-dev libswscale-dev ffmpeg librist-dev
  # crypto, images, devices, JSON
  libssl-dev libturbojpeg0-dev libyuv-dev libhidapi-dev libusb-1.0-0-dev libcjson-dev
  libudev-dev libasound2-dev libfftw3-dev
  # the sound server's output events (Qt's device watcher stays silent)
  libpulse-dev
  # CRC-32 of the whiteboard model file
  zlib1g-dev
  # graphics and X11
  libx11-dev libxfixes-dev libxcb1-dev libegl-dev libgles-dev libgl-dev libegl-mesa0 libglx-mesa0 libgl1-mesa-dri
  fonts-dejavu-core
  # the interface's texts in every script it shows: Latin, CJK and Thai (no
  # font file ships with it)
  fonts-roboto fonts-noto-cjk fonts-noto-ui-core
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth nginx libnginx-mod-rtmp
  # key presses and pointer clicks injected at the test display's X server
  # (system-wide hotkeys, journeys under a window manager)
  xdotool
  # a real window manager on a journey's own display
  openbox
  # a private sound server with a null sink for the monitor playback tests
  pulseaudio pulseaudio-utils
  # a private message bus standing in for the system bus of the login manager
  dbus-daemon
)

# One dpkg-query for the whole list; a package it does not know is missing.
mapfile -t installed < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null \
  | awk '/install ok installed$/ {print $1}')
missing=()
for p in "${PACKAGES[@]}"; do
  found=0
  for i in "${installed[@]}"; do
    if [ "$i" = "$p" ]; then found=1; break; fi
  done
  if [ $found -eq 0 ]; then missing+=("$p"); fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
else
  echo "install-deps: installing ${#missing[@]} missing packages: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}"
fi

# Device access for a normal user; never fails the set-up.
bash "$(dirname "$0")/install-udev-rules.sh" || true
