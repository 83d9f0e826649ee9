# The sanitizer build (TAVRO_SANITIZE, a build folder of its own that make
# test also builds and runs; this file is read by every build, and changes
# flags only in that one): AddressSanitizer and UBSan over the code that
# reads bytes from outside, run by the tests listed in TAVRO_SANITIZER_TESTS
# (tests/CMakeLists.txt).
#
# Only that code is instrumented: the sources of the parsers that the listed
# tests exercise (instrumenting what no listed test runs would only cost
# build time). Everything else keeps the flags of the ordinary build, so the
# compiler cache hands its objects over and the sanitizer build costs the
# instrumented files alone. The sanitizer runtime still sees every
# allocation, so a read past one in instrumented code shows wherever the
# memory came from. A parser that lands adds its sources below and its test
# executable to TAVRO_SANITIZER_TESTS.

# Unoptimised and with line tables only: quickest to build, and the reports
# still name the line. GCC's flow analysis gives false maybe-uninitialized
# warnings on instrumented library templates.
set(TAVRO_SANITIZE_OPTIONS
  -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
  -O0 -g1 -Wno-maybe-uninitialized)

# tavro_sanitize_sources(<target> <regular expression>): instruments the
# sources of the target whose names, as the target lists them, match. The
# patterns are recorded on the target in every build, so that both builds
# leave these sources out of the unity batches (TavroUnity.cmake).
function(tavro_sanitize_sources target pattern)
  set_property(TARGET ${target} APPEND PROPERTY TAVRO_INSTRUMENTED_PATTERNS "${pattern}")
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(instrumented)
  foreach(source IN LISTS sources)
    if(source MATCHES "${pattern}")
      # Relative names would be taken as relative to this folder.
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${folder}")
      list(APPEND instrumented "${path}")
    endif()
  endforeach()
  if(NOT instrumented)
    message(FATAL_ERROR "tavro_sanitize_sources: no source of ${target} matches ${pattern}")
  endif()
  if(TAVRO_SANITIZE)
    set_source_files_properties(${instrumented} DIRECTORY ${folder}
      PROPERTIES COMPILE_OPTIONS "${TAVRO_SANITIZE_OPTIONS}")
  endif()
endfunction()

# HID protocol and commands, raw reports, the serial link and its 3D-LUT
# channel, the UVC message handler's hand-over of lookups.
tavro_sanitize_sources(tavro_body
  "^frameworks/qt/device/usb_device/(VXHidCmd[^/]*|hid_cmd_class/[^/]*|UsbUart[^/]*|UsbLut3dCdcCtrl|UsbLegacyCmd|UsbUvcMsgHandler|platform/UsbHidCtrl)\\.cpp$")
# LAN link frames, and the network device's reads of its link.
tavro_sanitize_sources(tavro_body
  "^frameworks/qt/device/net_device/(VXNetDevice|NetDeviceManager)\\.cpp$")
tavro_sanitize_sources(ulink "\\.c$")
# The virtual camera's frame block, its writer and its reader.
tavro_sanitize_sources(tavro_vcam_shm "\\.cpp$")
tavro_sanitize_sources(tavro_vcam_writer "\\.cpp$")
tavro_sanitize_sources(tavro_vcam_core "^SharedMemoryReader\\.cpp$")
# The camera-chip upgrade library's image and descriptor parsing.
tavro_sanitize_sources(usbupgrader_objects "\\.cpp$")
# The device upgrade helper's reading of the device's acknowledgements, and
# the upgrade manager around it.
tavro_sanitize_sources(tavro_body
  "^(app/code/controller/upgrade/DeviceUpgradeHelper|frameworks/upgrade/base/VXDeviceUpgradeManager)\\.cpp$")
# The FIC760x driver: the image file it reads and edits, the customer-memory
# sign and the device paths of the capture devices.
tavro_sanitize_sources(tavro_body "^platform/upgrade_sdk/FIC760XUpgrade/[^/]*\\.cpp$")
# The cloud's protobuf codec and messages, RPC replies, the IP-location
# check's reply and the data-protection blobs.
tavro_sanitize_sources(tavro_body
  "^app/code/model/(rpc/[^/]*|account/[^/]*|account/region/RegionManager)\\.cpp$")
# The motor-MCU drivers: Intel-HEX images, descriptors and loader replies.
tavro_sanitize_sources(tavro_body "^platform/upgrade_sdk/MotorUpgrade/.*\\.cpp$")
# The device view controller's tasks: pool threads reading the device map
# while the GUI thread rebuilds it.
tavro_sanitize_sources(tavro_body "^app/code/controller/device/VXDeviceViewController(Tasks)?\\.cpp$")
# The monitor output's sink, replaced on a speaker change while the mixer
# still writes into it, and the mixer.
tavro_sanitize_sources(tavro_body "^app/code/controller/media/(VXQaudioOutput|VXAudioMixer)\\.cpp$")
