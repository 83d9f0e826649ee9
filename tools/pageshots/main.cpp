// Page screenshots: publishes the objects QML binds to as start-up does,
// loads each listed page or component at a fixed size in the light and the
// dark theme, and writes one PNG file per page and theme.
//
//     tavro_pageshots [--out <folder>] [--page <name>]
//
// Run it on a display (Xvfb without one: make screenshots). It fails only
// when a page does not load; warnings are printed.

#include "app/code/AppMain.h"
#include "app/code/LifecycleSteps.h"
#include "app/code/QmlPublication.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/view_model/LatencyStatus/LatencyStatusVM.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "app/code/view_model/NetworkStatus/NetworkStatusVM.h"
#include "app/code/view_model/WirelessDevice/WirelessNetworkModel.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"

#include "app/code/model/account/region/RegionManager.h"
#include "app/code/view_model/global/GlobalViewModel.h"
#include "CaptionStripImages.h"
#include "SceneAssistantSample.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The sample camera of most pages: one with colour grading.
constexpr int kSampleCameraType = 0xFC;

struct Page
{
    const char *name;
    const char *url;
    // 0 by 0: the page's own size.
    int width;
    int height;
    // Initial properties of the page's root object, as JSON.
    const char *properties;
    // The account region the page is made in; none keeps the current one.
    std::optional<RegionType> region = std::nullopt;
    // The product type of the sample camera the page shows as the
    // controlled device.
    int sampleType = kSampleCameraType;
    // Online cameras the registry lists besides the controlled sample.
    int listedCameras = 0;
    // A QML expression run once the page shows, on the object of that name
    // below the page's root (the root itself when none is named): what a
    // user's click would do (a menu entry, a dialog). None: the page as
    // loaded.
    const char *action = nullptr;
    const char *actionTarget = nullptr;
};

// The clicks that open the assistant from the Creativity page, and its
// result, run in the main frame's page stack.
constexpr const char *kOpenAssistant = "mainMenu_.clickOption_(1), stack_.currentItem.openAssistant()";
constexpr const char *kOpenAssistantResult =
    "mainMenu_.clickOption_(1), stack_.currentItem.openAssistant(), stack_.currentItem.goToStage(2)";

// Later pages join this list.
const Page kPages[] = {
    {"gallery-text", "qrc:/qml/Demo/Main.qml", 1100, 800, R"({"currentPage": 0})"},
    {"gallery-buttons", "qrc:/qml/Demo/Main.qml", 1100, 800, R"({"currentPage": 1})"},
    {"gallery-switch", "qrc:/qml/Demo/Main.qml", 1100, 800, R"({"currentPage": 2})"},
    {"gallery-shapes", "qrc:/qml/Demo/Main.qml", 1100, 800, R"({"currentPage": 3})"},
    {"gallery-displays", "qrc:/qml/Demo/Main.qml", 1100, 800, R"({"currentPage": 4})"},
    {"gallery-overlays", "qrc:/qml/Demo/Main.qml", 1100, 800, R"({"currentPage": 5, "showOverlays": true})"},
    {"gallery-controls", "qrc:/qml/Demo/Main.qml", 1100, 800, R"({"currentPage": 6})"},
    {"gallery-cards", "qrc:/qml/Demo/Main.qml", 1100, 800, R"({"currentPage": 7})"},
    {"dialog-new-version", "qrc:/qml/Demo/DialogShotsPage.qml", 900, 700, R"({"dialog": "newVersion"})"},
    {"dialog-new-version-forced", "qrc:/qml/Demo/DialogShotsPage.qml", 900, 700,
     R"({"dialog": "newVersion", "forced": true})"},
    {"dialog-download", "qrc:/qml/Demo/DialogShotsPage.qml", 900, 700, R"({"dialog": "download"})"},
    {"dialog-download-forced", "qrc:/qml/Demo/DialogShotsPage.qml", 900, 700,
     R"({"dialog": "download", "forced": true})"},
    {"dialog-not-support-device", "qrc:/qml/Demo/DialogShotsPage.qml", 900, 700, R"({"dialog": "notSupportDevice"})"},
    {"creativity", "qrc:/qml/Demo/CreativityShotsPage.qml", 1280, 860, R"({"stage": "creativity"})"},
    {"inspiration-select", "qrc:/qml/Demo/CreativityShotsPage.qml", 1280, 860, R"({"stage": "select"})"},
    {"inspiration-custom", "qrc:/qml/Demo/CreativityShotsPage.qml", 1280, 860, R"({"stage": "custom"})"},
    {"inspiration-waiting", "qrc:/qml/Demo/CreativityShotsPage.qml", 1280, 860, R"({"stage": "waiting"})"},
    {"inspiration-result", "qrc:/qml/Demo/CreativityShotsPage.qml", 1280, 860, R"({"stage": "result"})"},
    {"latency-status", "qrc:/qml/Page/LatencyStatus.qml", 0, 0, "{}"},
    {"network-status", "qrc:/qml/Page/NetworkStatus.qml", 0, 0, "{}"},
    {"dialog-login-domestic", "qrc:/qml/Demo/AccountShotsPage.qml", 900, 800, R"({"dialog": "login"})",
     RegionType::Domestic},
    {"dialog-login-global", "qrc:/qml/Demo/AccountShotsPage.qml", 900, 800, R"({"dialog": "login"})",
     RegionType::Global},
    {"dialog-forgot-password", "qrc:/qml/Demo/AccountShotsPage.qml", 900, 800, R"({"dialog": "forgotPassword"})",
     RegionType::Global},
    {"dialog-register-domestic", "qrc:/qml/Demo/AccountShotsPage.qml", 900, 800, R"({"dialog": "register"})",
     RegionType::Domestic},
    {"dialog-register-global", "qrc:/qml/Demo/AccountShotsPage.qml", 900, 800, R"({"dialog": "register"})",
     RegionType::Global},
    {"beauty-none", "qrc:/qml/Demo/BeautyShotsPage.qml", 0, 0, R"({"beautySelect": 0})"},
    {"beauty-whiten", "qrc:/qml/Demo/BeautyShotsPage.qml", 0, 0, R"({"beautySelect": 2})"},
    {"beauty-reshape", "qrc:/qml/Demo/BeautyShotsPage.qml", 0, 0, R"({"tab_": "delicateFeatures", "delicateSelect": 1})"},
    {"color-grading-simple", "qrc:/qml/Demo/ColorGradingShotsPage.qml", 416, 900, R"({"view": "simple"})"},
    {"color-grading-simple-look", "qrc:/qml/Demo/ColorGradingShotsPage.qml", 416, 900,
     R"({"view": "simple", "favorites": ["#FF8040", "#4080C0"], "filter": 3})"},
    {"color-grading", "qrc:/qml/Demo/ColorGradingShotsPage.qml", 416, 900, R"({"view": "tabbed"})"},
    {"color-grading-pro", "qrc:/qml/Demo/ColorGradingShotsPage.qml", 416, 900,
     R"({"view": "pro", "favorites": ["#FF8040", "#4080C0"]})"},
    {"dialog-wireless-tips", "qrc:/qml/Demo/WirelessConnectHost.qml", 1000, 760, R"({"dialog": "tips"})"},
    {"dialog-wireless-select", "qrc:/qml/Demo/WirelessConnectHost.qml", 1000, 760, R"({"dialog": "select"})"},
    {"dialog-wireless-computer-wifi", "qrc:/qml/Demo/WirelessConnectHost.qml", 1000, 760,
     R"({"dialog": "computerWifi"})"},
    {"dialog-wireless-without-network", "qrc:/qml/Demo/WirelessConnectHost.qml", 1000, 760,
     R"({"dialog": "withoutNetwork"})"},
    {"dialog-wireless-password", "qrc:/qml/Demo/WirelessConnectHost.qml", 1000, 760, R"({"dialog": "password"})"},
    {"dialog-wireless-retry", "qrc:/qml/Demo/WirelessConnectHost.qml", 1000, 760, R"({"dialog": "retry"})"},
    {"dialog-wireless-retry-open", "qrc:/qml/Demo/WirelessConnectHost.qml", 1000, 760, R"({"dialog": "retryOpen"})"},
    {"wireless-connecting", "qrc:/qml/Demo/WirelessConnectHost.qml", 1000, 760, R"({"dialog": "connLoading"})"},
    {"wifi-info", "qrc:/qml/Demo/WirelessConnectHost.qml", 420, 300, R"({"cardSample": "wifi"})"},
    {"wifi-info-usb", "qrc:/qml/Demo/WirelessConnectHost.qml", 420, 300, R"({"cardSample": "usb"})"},
    {"wifi-info-offline", "qrc:/qml/Demo/WirelessConnectHost.qml", 420, 300, R"({"cardSample": "offline"})"},
    // The microphone section of the device options, panel-wide.
    {"microphone-wired", "qrc:/qml/Demo/MicrophoneShotsPage.qml", 416, 120, R"({"view": "wired", "level": 60})"},
    {"microphone-wired-muted", "qrc:/qml/Demo/MicrophoneShotsPage.qml", 416, 120,
     R"({"view": "wired", "level": 60, "muted": true})"},
    {"microphone-wireless", "qrc:/qml/Demo/MicrophoneShotsPage.qml", 416, 320, R"({"view": "wireless", "level": 30})"},
    {"microphone-volume", "qrc:/qml/Demo/MicrophoneShotsPage.qml", 416, 140, R"({"view": "volume", "level": 90})"},
    // Device options: camera mode, gestures, remote pairing and HDR, each
    // on a camera that has the form shown.
    {"device-mode-buttons", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 200, R"({"module": "DeviceModeComp"})",
     std::nullopt, 0xC0},
    {"device-mode-dropdown", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 200, R"({"module": "DeviceModeComp"})",
     std::nullopt, 0x116},
    {"device-mode-tips", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 560,
     R"({"module": "DeviceModeComp", "show": "tips"})", std::nullopt, 0x116},
    {"gesture-control", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 120, R"({"module": "GestureControl"})",
     std::nullopt, 0xC0},
    {"gesture-control-double", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 200, R"({"module": "GestureControl"})",
     std::nullopt, 0x116},
    {"union-remote", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 160, R"({"module": "UnionRemote"})"},
    {"union-remote-dialog", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 800, 640,
     R"({"module": "UnionRemote", "show": "dialog"})"},
    {"uvc-advance-hdr", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 120, R"({"module": "UvcAdvanceHDR"})",
     std::nullopt, 0x129},
    // The device options' image, light, position and lens modules, each in
    // a window as wide as the options panel.
    {"device-opt-exposure", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 400, R"({"module": "UvcParamExposure"})"},
    {"device-opt-anti-flicker", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 200,
     R"({"module": "UvcAdvanceAntiFlicker"})"},
    {"device-opt-color", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 700, R"({"module": "UvcParamColor"})"},
    {"device-opt-uvc-param", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 900, R"({"module": "UvcParam"})"},
    {"device-opt-filter", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 300, R"({"module": "UvcFilter"})"},
    {"device-opt-detail-enhancement", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 160,
     R"({"module": "DetailEnhancement"})"},
    {"device-opt-hdmi-output", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 220,
     R"({"module": "HdmiOutputOrientation"})"},
    {"device-opt-focus", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 240, R"({"module": "Focus"})"},
    {"device-opt-meter", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 140, R"({"module": "MeterWay"})"},
    {"device-opt-led-brightness", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 140,
     R"({"module": "LedIndicatorBrightness"})"},
    {"device-opt-fill-light", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 700, R"({"module": "DeviceFillLight"})"},
    {"device-opt-w310qt-light", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 800,
     R"({"module": "DeviceW310QTLight"})"},
    {"device-opt-z27t-light", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 600, R"({"module": "DeviceZ27TLight"})"},
    {"device-opt-preset-pos", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 300, R"({"module": "PresetPosComp"})"},
    {"device-opt-virtual-preset-pos", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 300,
     R"({"module": "VirtualPresetPosComp"})"},
    {"device-opt-cloud-control", "qrc:/qml/Demo/DeviceOptShotsPage.qml", 416, 500, R"({"module": "CloudControlComp"})"},
    {"setting-aspect-ratio", "qrc:/qml/Demo/GlobalSettingShotsPage.qml", 900, 700, R"({"page": "AspectRatio"})"},
    {"setting-recording", "qrc:/qml/Demo/GlobalSettingShotsPage.qml", 900, 700, R"({"page": "Recording"})"},
    {"setting-live-streaming", "qrc:/qml/Demo/GlobalSettingShotsPage.qml", 900, 700, R"({"page": "LiveStreaming"})"},
    {"setting-remote-control", "qrc:/qml/Demo/GlobalSettingShotsPage.qml", 900, 700, R"({"page": "RemoteControl"})"},
    {"setting-language", "qrc:/qml/Demo/GlobalSettingShotsPage.qml", 900, 700, R"({"page": "Language"})"},
    {"setting-feedback", "qrc:/qml/Demo/GlobalSettingShotsPage.qml", 900, 700, R"({"page": "Feedback"})"},
    {"setting-feedback-busy", "qrc:/qml/Demo/GlobalSettingShotsPage.qml", 900, 700,
     R"({"page": "Feedback", "busy": true})"},
    {"setting-display", "qrc:/qml/Demo/GlobalSettingShotsPage.qml", 900, 700, R"({"page": "Display"})"},
    {"setting-about", "qrc:/qml/Demo/GlobalSettingShotsPage.qml", 900, 700, R"({"page": "About"})"},
    {"dialog-key-mapping", "qrc:/qml/Demo/GlobalSettingShotsPage.qml", 1000, 700, R"({"keyMapping": true})"},
    {"layout-signed-out", "qrc:/qml/Demo/LayoutShotsPage.qml", 1280, 800, "{}", RegionType::Global},
    {"layout-signed-in", "qrc:/qml/Demo/LayoutShotsPage.qml", 1280, 800, R"({"signedIn": true})", RegionType::Global},
    {"layout-avatar-menu", "qrc:/qml/Demo/LayoutShotsPage.qml", 1280, 800,
     R"({"signedIn": true, "show": "avatarMenu"})", RegionType::Global},
    {"profile-account", "qrc:/qml/Demo/LayoutShotsPage.qml", 1280, 800, R"({"signedIn": true, "show": "Account"})",
     RegionType::Global},
    {"profile-me", "qrc:/qml/Demo/LayoutShotsPage.qml", 1280, 800, R"({"signedIn": true, "show": "Me"})",
     RegionType::Global},
    {"profile-logout", "qrc:/qml/Demo/LayoutShotsPage.qml", 1280, 800, R"({"signedIn": true, "show": "Logout"})",
     RegionType::Global},
    // The output panel under the preview: each tab wide and compact, the
    // live targets, the sign-in that waits, the chooser and the RTMP form,
    // and the audio inputs under the master mute.
    {"output-panel-live", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 1000, 272, R"({"tab": "live", "targets": 2})"},
    {"output-panel-live-compact", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 760, 272,
     R"({"tab": "live", "compact": true, "targets": 2})"},
    {"output-panel-audio", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 1000, 272, R"({"tab": "audio"})"},
    {"output-panel-audio-compact", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 760, 272,
     R"({"tab": "audio", "compact": true})"},
    {"output-panel-vcam", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 1000, 272, R"({"tab": "vCam"})"},
    {"output-panel-vcam-compact", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 760, 272,
     R"({"tab": "vCam", "compact": true})"},
    {"output-live-empty", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 1000, 272, R"({"targets": 0})"},
    {"output-live-four", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 1000, 272, R"({"targets": 4})"},
    {"output-live-waiting", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 1000, 272, R"({"targets": 1, "waiting": true})"},
    {"output-live-chooser", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 1000, 760, R"({"show": "chooser"})"},
    {"output-live-chooser-domestic", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 1000, 760,
     R"({"show": "chooserDomestic"})"},
    {"output-live-form-custom", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 1000, 760, R"({"show": "custom"})"},
    {"output-live-form-listed", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 1000, 760, R"({"show": "listed"})"},
    {"output-audio-output-muted", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 1000, 272,
     R"({"tab": "audio", "masterMute": true})"},
    {"output-audio-input-muted", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 1000, 272,
     R"({"tab": "audio", "inputMode": true, "masterMute": true})"},
    {"device-grid-4", "qrc:/qml/Demo/DeviceListShotsPage.qml", 448, 260, R"({"view": "grid", "cameras": 4})"},
    {"device-grid-9", "qrc:/qml/Demo/DeviceListShotsPage.qml", 448, 320, R"({"view": "grid", "cameras": 9})"},
    {"mini-device-strip", "qrc:/qml/Demo/DeviceListShotsPage.qml", 640, 200, R"({"view": "strip"})", std::nullopt,
     kSampleCameraType, 5},
    {"device-disconnected", "qrc:/qml/Demo/DeviceListShotsPage.qml", 448, 420, R"({"view": "disconnected"})"},
    {"device-disconnected-wireless", "qrc:/qml/Demo/DeviceListShotsPage.qml", 448, 420,
     R"({"view": "disconnectedWireless"})"},
    {"dialog-usb-connected", "qrc:/qml/Demo/DeviceListShotsPage.qml", 900, 600,
     R"({"view": "dialog", "dialog": "usbConnected"})"},
    {"dialog-usb-not-connected", "qrc:/qml/Demo/DeviceListShotsPage.qml", 900, 600,
     R"({"view": "dialog", "dialog": "usbNotConnected"})"},
    {"dialog-confirm-disconnect", "qrc:/qml/Demo/DeviceListShotsPage.qml", 900, 600,
     R"({"view": "dialog", "dialog": "confirmDisconnect"})"},
    {"dialog-confirm-remove-device", "qrc:/qml/Demo/DeviceListShotsPage.qml", 900, 600,
     R"({"view": "dialog", "dialog": "confirmRemove"})"},
    {"dialog-firewall-warning", "qrc:/qml/Demo/DeviceListShotsPage.qml", 900, 600,
     R"({"view": "dialog", "dialog": "firewall"})"},
    // The preview's more menu, zoom and aspect panels, masks, crop-area
    // selector and virtual-PTZ views.
    {"preview-menu-single", "qrc:/qml/Demo/PreviewShotsPage.qml", 960, 600, R"({"view": "menu"})"},
    {"preview-menu-multi", "qrc:/qml/Demo/PreviewShotsPage.qml", 960, 600, R"({"view": "menu", "multi": true})"},
    {"preview-menu-not-operable", "qrc:/qml/Demo/PreviewShotsPage.qml", 960, 600,
     R"({"view": "menu", "multi": true, "operable": false})"},
    {"preview-zoom-mode0", "qrc:/qml/Demo/PreviewShotsPage.qml", 400, 300, R"({"view": "zoom", "zoomMode": 0})"},
    {"preview-zoom-mode1", "qrc:/qml/Demo/PreviewShotsPage.qml", 400, 400, R"({"view": "zoom", "zoomMode": 1})"},
    {"preview-zoom-mode2", "qrc:/qml/Demo/PreviewShotsPage.qml", 400, 400, R"({"view": "zoom", "zoomMode": 2})"},
    {"preview-zoom-lens-only", "qrc:/qml/Demo/PreviewShotsPage.qml", 400, 400,
     R"({"view": "zoom", "zoomMode": 2, "lensOnly": true})"},
    {"preview-aspect-locked", "qrc:/qml/Demo/PreviewShotsPage.qml", 400, 300, R"({"view": "aspect", "locked": true})"},
    {"preview-mask-used", "qrc:/qml/Demo/PreviewShotsPage.qml", 960, 600, R"({"view": "mask", "mask": "used"})"},
    {"preview-mask-privacy", "qrc:/qml/Demo/PreviewShotsPage.qml", 960, 600, R"({"view": "mask", "mask": "privacy"})"},
    {"preview-mask-off", "qrc:/qml/Demo/PreviewShotsPage.qml", 960, 600, R"({"view": "mask", "mask": "off"})"},
    {"preview-mask-disconnected", "qrc:/qml/Demo/PreviewShotsPage.qml", 960, 600,
     R"({"view": "mask", "mask": "disconnected"})"},
    {"preview-crop-select", "qrc:/qml/Demo/PreviewShotsPage.qml", 960, 600, R"({"view": "crop"})"},
    {"preview-ptz-pip", "qrc:/qml/Demo/PreviewShotsPage.qml", 960, 600, R"({"view": "pip", "softZoom": 2.0})"},
    {"preview-ptz-pip-rotated", "qrc:/qml/Demo/PreviewShotsPage.qml", 960, 600,
     R"({"view": "pip", "softZoom": 2.0, "pictureRotation": 90})"},
    {"virtual-ptz-zoom1", "qrc:/qml/Demo/PreviewShotsPage.qml", 416, 320, R"({"view": "virtualPtz"})"},
    {"virtual-ptz-zoom2", "qrc:/qml/Demo/PreviewShotsPage.qml", 416, 320, R"({"view": "virtualPtz", "softZoom": 2.0})"},
    // The mini-mode bar with three online cameras, idle and recording, and
    // its live popup, empty and with three targets of which one connects.
    {"mini-mode-bar", "qrc:/qml/Demo/MiniModeShotsPage.qml", 880, 150, "{}", std::nullopt, kSampleCameraType, 2},
    {"mini-mode-bar-recording", "qrc:/qml/Demo/MiniModeShotsPage.qml", 880, 150, R"({"recording": true})",
     std::nullopt, kSampleCameraType, 2},
    {"mini-mode-popup-empty", "qrc:/qml/Demo/MiniLivePopupShotsPage.qml", 0, 0, "{}"},
    {"mini-mode-popup-targets", "qrc:/qml/Demo/MiniLivePopupShotsPage.qml", 0, 0, R"({"targets": 3})"},
    // The device options panel of a webcam, a wireless camera (connected
    // and not) and a gimbal camera, with its status views and dialogs.
    {"device-opt-webcam-effects", "qrc:/qml/Demo/DeviceOptHost.qml", 416, 900, R"({"tab": "effects"})", std::nullopt,
     0xE5},
    {"device-opt-webcam-status", "qrc:/qml/Demo/DeviceOptHost.qml", 416, 600,
     R"({"tab": "status", "sample": ["firmware"]})", std::nullopt, 0xE5},
    {"device-opt-wireless-view", "qrc:/qml/Demo/DeviceOptHost.qml", 416, 900, R"({"tab": "view"})", std::nullopt, 0xDD},
    {"device-opt-wireless-assistance", "qrc:/qml/Demo/DeviceOptHost.qml", 416, 1400,
     R"({"tab": "assistance", "sample": ["sd"]})", std::nullopt, 0xDD},
    {"device-opt-wireless-status", "qrc:/qml/Demo/DeviceOptHost.qml", 416, 1000,
     R"({"tab": "status", "sample": ["sd", "firmware"]})", std::nullopt, 0xDD},
    {"device-opt-wireless-offline", "qrc:/qml/Demo/DeviceOptHost.qml", 416, 600,
     R"({"tab": "view", "sample": ["offline"]})", std::nullopt, 0xDD},
    {"device-opt-wireless-offline-status", "qrc:/qml/Demo/DeviceOptHost.qml", 416, 1000,
     R"({"tab": "status", "sample": ["offline"]})", std::nullopt, 0xDD},
    {"device-opt-gimbal-view", "qrc:/qml/Demo/DeviceOptHost.qml", 416, 900, R"({"tab": "view"})", std::nullopt, 0xC0},
    {"dialog-firmware-update", "qrc:/qml/Demo/DeviceOptHost.qml", 900, 700,
     R"({"dialog": "firmware", "sample": ["firmware"]})", std::nullopt, 0xDD},
    {"dialog-firmware-update-no-cable", "qrc:/qml/Demo/DeviceOptHost.qml", 900, 700,
     R"({"dialog": "firmwareNoCable", "sample": ["firmware"]})", std::nullopt, 0xDD},
    {"dialog-firmware-upgrade-abnormal", "qrc:/qml/Demo/DeviceOptHost.qml", 900, 600, R"({"dialog": "abnormal"})",
     std::nullopt, 0xDD},
    {"dialog-beta-version-notice", "qrc:/qml/Demo/DeviceOptHost.qml", 900, 600, R"({"dialog": "beta"})", std::nullopt,
     0xDD},
    {"dialog-confirm-format-sd", "qrc:/qml/Demo/DeviceOptHost.qml", 900, 600, R"({"dialog": "formatSd"})",
     std::nullopt, 0xDD},
    {"dialog-sd-card-record", "qrc:/qml/Demo/DeviceOptHost.qml", 900, 600, R"({"dialog": "sdRecord"})", std::nullopt,
     0xDD},
    // The preview layout: single and multi view, both aspects, the three
    // landscape bars, the placeholder of a detached canvas, and the canvas
    // window.
    {"preview-layout-single", "qrc:/qml/Demo/PreviewLayoutShotsPage.qml", 960, 540, "{}"},
    {"preview-layout-multi", "qrc:/qml/Demo/PreviewLayoutShotsPage.qml", 960, 540, R"({"multi": true})"},
    {"preview-layout-portrait", "qrc:/qml/Demo/PreviewLayoutShotsPage.qml", 600, 720, R"({"portrait": true})"},
    {"preview-layout-collapsed", "qrc:/qml/Demo/PreviewLayoutShotsPage.qml", 960, 540, R"({"collapsed": true})"},
    {"preview-layout-narrow", "qrc:/qml/Demo/PreviewLayoutShotsPage.qml", 400, 225, "{}"},
    {"preview-layout-detached", "qrc:/qml/Demo/PreviewLayoutShotsPage.qml", 960, 540, R"({"detached": true})"},
    {"preview-canvas-window", "qrc:/qml/View/VideoPreview/PreviewCanvasWindow.qml", 0, 0, "{}"},
    // The caption buttons of the main window and the fallback strips of the
    // title-bar windows.
    {"caption-buttons", "qrc:/qml/Demo/CaptionShotsPage.qml", 512, 340, "{}"},
    // The device page at the main window's size: five cameras listed (the
    // grid folds them), the welcome screen, and the notice of a saved
    // screenshot.
    {"device-page", "qrc:/qml/Demo/DevicePageHost.qml", 1248, 720, "{}", std::nullopt, kSampleCameraType, 4},
    {"device-page-welcome", "qrc:/qml/Demo/DevicePageHost.qml", 1248, 720, R"({"face": "welcome"})"},
    {"device-page-saved-notice", "qrc:/qml/Demo/DevicePageHost.qml", 1248, 720, R"({"notice": "screenshot"})"},
    // The main window with three cameras listed, signed out: at its first
    // size and at its minimum size (the menu column narrow), on each page of
    // the menu and the assistant's selection and result opened from the
    // Creativity page, and under the settings, login and beauty dialogs;
    // also the narrow menu at a width between the two.
    {"main-window", "qrc:/qml/Page/Main.qml", 1440, 760, "{}", RegionType::Global, kSampleCameraType, 2},
    {"main-window-narrow", "qrc:/qml/Page/Main.qml", 1200, 760, "{}", RegionType::Global, kSampleCameraType, 2},
    {"main-window-creativity", "qrc:/qml/Page/Main.qml", 1440, 760, "{}", RegionType::Global, kSampleCameraType, 2,
     "clickOption_(1)", "menu_layout_main"},
    {"main-window-settings", "qrc:/qml/Page/Main.qml", 1440, 760, "{}", RegionType::Global, kSampleCameraType, 2,
     "cppGlobalViewModel.globalSettingOpen()"},
    {"main-window-login", "qrc:/qml/Page/Main.qml", 1440, 760, "{}", RegionType::Global, kSampleCameraType, 2,
     "avatarClicked_()", "comp_layout"},
    {"main-window-beauty", "qrc:/qml/Page/Main.qml", 1440, 760, "{}", RegionType::Global, kSampleCameraType, 2,
     "clicked()", "btn_video_output_beauty"},
    {"main-window-assistant", "qrc:/qml/Page/Main.qml", 1440, 760, "{}", RegionType::Global, kSampleCameraType, 2,
     kOpenAssistant, "stack_layout_pages"},
    {"main-window-assistant-result", "qrc:/qml/Page/Main.qml", 1440, 760, "{}", RegionType::Global,
     kSampleCameraType, 2, kOpenAssistantResult, "stack_layout_pages"},
    {"main-window-min", "qrc:/qml/Page/Main.qml", 1124, 580, "{}", RegionType::Global, kSampleCameraType, 2},
    {"main-window-min-creativity", "qrc:/qml/Page/Main.qml", 1124, 580, "{}", RegionType::Global, kSampleCameraType,
     2, "clickOption_(1)", "menu_layout_main"},
    {"main-window-min-assistant", "qrc:/qml/Page/Main.qml", 1124, 580, "{}", RegionType::Global, kSampleCameraType,
     2, kOpenAssistant, "stack_layout_pages"},
    {"main-window-min-assistant-result", "qrc:/qml/Page/Main.qml", 1124, 580, "{}", RegionType::Global,
     kSampleCameraType, 2, kOpenAssistantResult, "stack_layout_pages"},
    {"main-window-min-settings", "qrc:/qml/Page/Main.qml", 1124, 580, "{}", RegionType::Global, kSampleCameraType, 2,
     "cppGlobalViewModel.globalSettingOpen()"},
    {"main-window-min-login", "qrc:/qml/Page/Main.qml", 1124, 580, "{}", RegionType::Global, kSampleCameraType, 2,
     "avatarClicked_()", "comp_layout"},
    {"main-window-min-beauty", "qrc:/qml/Page/Main.qml", 1124, 580, "{}", RegionType::Global, kSampleCameraType, 2,
     "clicked()", "btn_video_output_beauty"},
};

const struct
{
    int mode;
    const char *name;
} kThemes[] = {{0, "light"}, {1, "dark"}};

// The status windows' view models with figures of a camera that runs, some
// of them past their warning thresholds.
void publishStatusSamples(QQmlEngine &engine)
{
    struct Stage
    {
        double fps, latMs, segMs, gapAvg, gapMin, gapMax;
    };
    const Stage stages[LatencyTracker::kStageCount] = {
        {30.0, 2.1, 0.0, 33, 31, 36},   {30.0, 6.8, 4.7, 33, 30, 37},   {30.0, 8.2, 1.4, 33, 30, 37},
        {30.0, 9.0, 0.8, 33, 29, 38},   {29.9, 11.5, 2.5, 33, 28, 41},  {29.9, 34.6, 23.1, 34, 26, 52},
        {29.9, 35.2, 0.6, 34, 26, 52},  {30.0, 51.0, 15.8, 33, 16, 50}, {30.0, 52.3, 1.3, 33, 17, 49},
        {30.0, 53.0, 0.7, 33, 17, 49},  {30.0, 53.9, 0.9, 33, 17, 49},  {27.4, 55.1, 1.2, 36, 17, 66},
        {27.4, 71.8, 16.7, 36, 17, 66},
    };
    QVariantList rows;
    for (int i = 0; i < LatencyTracker::kStageCount; ++i) {
        const Stage &stage = stages[i];
        rows << QVariantMap{{"name", LatencyTracker::stageName(i)}, {"active", i != 3},
                            {"fps", stage.fps},                     {"latMs", stage.latMs},
                            {"segMs", stage.segMs},                 {"gapAvgMs", stage.gapAvg},
                            {"gapMinMs", stage.gapMin},             {"gapMaxMs", stage.gapMax},
                            {"frames", int(stage.fps)}};
    }
    LatencyStatusVM *latency = LatencyStatusVM::getInstance();
    latency->setRows(rows);
    latency->setEndToEndMs(71.8);
    latency->setAudioMixMs(12.4);
    latency->setAudioSinkMs(10.0);
    latency->setAudioTotalMs(22.4);
    latency->setAvSkewMs(49.4);
    latency->setAvSkewValid(true);
    latency->setPacerFeedMs(33.4);
    latency->setPacerDepth(1);
    latency->setPacerUnderrun(1);
    latency->setPacerUnderrunTotal(12);
    latency->setPacerOverrunTotal(3);
    latency->setObsTickFps(30.0);
    latency->setObsTickIntervalMs(33.33);
    latency->setCaptureDropTotal(2);
    latency->setDecodeMs(4.2);

    NetworkStatusVM *network = NetworkStatusVM::getInstance();
    network->setCamIndex(1);
    network->setFlowId(4242);
    network->setBandwidthKbps(6182.0);
    network->setLossRawPct(3.1);
    network->setLossResPct(0.12);
    network->setJitterRangeMs(46.5);
    network->setJitterRfcMs(4.8);
    network->setRttMs(18);
    network->setDropLate(2);
    network->setBufMs(400);

    QQmlContext *context = engine.rootContext();
    context->setContextProperty(QStringLiteral("latencyVM"), latency);
    context->setContextProperty(QStringLiteral("latencyScale"), 1.5);
    context->setContextProperty(QStringLiteral("networkStatusVM"), network);
    context->setContextProperty(QStringLiteral("netStatusScale"), 1.5);
}

void print(const QString &line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

// A sample camera made before goes on or off line. The registry would take
// one that it finds on no USB port for one still starting up: the sample
// says connected itself.
void setSampleOnline(const QString &key, bool online)
{
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    registry->updateDeviceConnectedType(key, online ? ConnectedType::USB_CONNECTED : ConnectedType::NOT_CONNECTED, 0);
    if (online)
        registry->updateDeviceConnectedSta(key, ConnectedSta::Connected);
}

// A camera of the type, listed by the registry as the controlled device
// without being plugged in: the colour-grading views keep a look for the
// default one, the device options show the forms of its type.
void controlSampleCamera(int type)
{
    // The sample cameras of the types shown before; offline while another
    // type is shown, so that a page lists only the cameras it asks for.
    static QStringList made;
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    const QString key = type == kSampleCameraType ? QStringLiteral("sample_grading_camera")
                                                  : QStringLiteral("sample_camera_%1").arg(type, 0, 16);
    if (registry->getVideoDeviceByKey(key)) {
        setSampleOnline(key, true);
    } else {
        made << key;
        VideoDeviceInfo camera;
        camera.setDeviceKey(key);
        camera.setDeviceType(DeviceType(type));
        camera.setDeviceName(QStringLiteral("Sample camera"));
        // The picture a camera of the type gets when it arrives.
        camera.setDeviceImgUrl(QStringLiteral("qrc") + VideoDeviceInfo::deviceImageForType(DeviceType(type)));
        camera.setConnectedType(ConnectedType::USB_CONNECTED);
        camera.setConnectedSta(ConnectedSta::Connected);
        DeviceCtrlConfig settings;
        settings.deviceMode = DeviceMode(0);
        settings.isOpenPalmGesture = true;
        camera.setDeviceCtrlConfig(settings);
        registry->addVideoDevice(camera);
    }
    registry->setControlledDevice({key, 0});
    const QDeadlineTimer deadline(10000);
    while (registry->getControlledDeviceKey() != key && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (registry->getControlledDeviceKey() != key)
        print(QStringLiteral("the sample camera did not become the controlled device"));
    for (const QString &other : std::as_const(made)) {
        if (other != key)
            setSampleOnline(other, false);
    }
}

// Exactly `count` online sample cameras besides the controlled sample, in
// the registry's list: the views that show the listed cameras have some.
void listSampleCameras(int count)
{
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    const char *const pictures[] = {"Z915_UX", "Orbi", "G5821", "Kelo", "W340", "Zeff", "Orbi_Pro", "Z27T4K"};
    for (int i = 0; i < int(std::size(pictures)); ++i) {
        const QString key = QStringLiteral("sample_listed_camera_%1").arg(i);
        const bool listed = i < count;
        const std::optional<VideoDeviceInfo> known = registry->getVideoDeviceByKey(key);
        if (!known && !listed)
            continue;
        if (!known) {
            VideoDeviceInfo camera;
            camera.setDeviceKey(key);
            camera.setDeviceType(DeviceType(kSampleCameraType));
            camera.setDeviceName(QStringLiteral("Camera %1").arg(i + 2));
            camera.setDeviceImgUrl(QStringLiteral("qrc:/res2/data/image/picture/device/%1.png")
                                       .arg(QLatin1String(pictures[i])));
            camera.setConnectedType(ConnectedType::USB_CONNECTED);
            camera.setConnectedSta(ConnectedSta::Connected);
            registry->addVideoDevice(camera);
        } else {
            setSampleOnline(key, listed);
        }
    }
}

// The wireless set-up's sample: the networks a camera reported, and the
// computer on a Wi-Fi of its own.
void fillWirelessSample(QQmlEngine &engine)
{
    auto *networks = qobject_cast<WirelessNetworkModel *>(
        engine.rootContext()->contextProperty(QStringLiteral("wirelessNetworkModel")).value<QObject *>());
    if (!networks) {
        print(QStringLiteral("no Wi-Fi network list to fill"));
        return;
    }
    const struct
    {
        const char *ssid;
        int strength;
        bool encrypted;
    } rows[] = {{"HomeNet", 240, true}, {"Cafe Guest", 200, false}, {"Studio-5G", 180, true}};
    for (const auto &row : rows) {
        WirelessNetworkInfo network;
        network.setSsid(QString::fromLatin1(row.ssid));
        network.setSignalStrength(row.strength);
        network.setIsEncrypted(row.encrypted);
        networks->addNetwork(network);
    }
    networks->setHostWifiName(QStringLiteral("HomeNet"));
}

// The first preview tile's choices, as a camera would report them, for the
// preview's menu.
void fillPreviewSample()
{
    const QList<PreviewItem *> items = PreviewVM::getInstance()->getPreviewItemList();
    if (items.isEmpty()) {
        print(QStringLiteral("no preview tile to fill"));
        return;
    }
    ComboxList *resolutions = items.first()->getResolutionList();
    resolutions->setItems({{0, QStringLiteral("2160P")}, {1, QStringLiteral("1080P")}, {2, QStringLiteral("720P")}});
    resolutions->setComboxItemByIndex(1);
    ComboxList *rates = items.first()->getFpsList();
    rates->setItems({{0, QStringLiteral("60")}, {1, QStringLiteral("30")}});
    rates->setComboxItemByIndex(1);
}

// Runs the event loop for a while, so that pictures, layouts and the first
// frames of animations settle.
void runFor(int milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool waitExposed(QWindow *window)
{
    const QDeadlineTimer deadline(10000);
    while (!window->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return window->isExposed();
}

// Popups show in top-level windows of their own, which a grab of the page's
// window leaves out: each shown one is drawn over the picture where it sits.
// A window of its own that reaches past the page (the beauty window opened
// below its button) widens the picture on a plain ground, so that it shows
// whole; menus and tool windows do not, as their transparent margins for
// the shadow may overhang the page.
QImage grabWithPopupWindows(QQuickWindow *page)
{
    const QImage picture = page->grabWindow();
    if (picture.isNull())
        return picture;
    struct Shown
    {
        QPoint at;
        QImage picture;
    };
    std::vector<Shown> popups;
    QRect area = picture.rect();
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *popup = qobject_cast<QQuickWindow *>(window);
        if (!popup || popup == page || !popup->isVisible())
            continue;
        Shown shown{popup->position() - page->position(), popup->grabWindow()};
        if (shown.picture.isNull())
            continue;
        if (popup->type() == Qt::Window || popup->type() == Qt::Dialog)
            area |= QRect(shown.at, shown.picture.size());
        popups.push_back(std::move(shown));
    }
    QImage whole = picture;
    if (area != picture.rect()) {
        whole = QImage(area.size(), picture.format());
        whole.fill(QColor(0x80, 0x80, 0x80));
        QPainter ground(&whole);
        // The page as grabbed, its transparent parts included.
        ground.setCompositionMode(QPainter::CompositionMode_Source);
        ground.drawImage(-area.topLeft(), picture);
    }
    QPainter painter(&whole);
    for (const Shown &shown : popups)
        painter.drawImage(shown.at - area.topLeft(), shown.picture);
    return whole;
}

// Renders one page in one theme; false when it does not load.
bool shoot(QQmlEngine &engine, const Page &page, const QString &theme, const QDir &out)
{
    QQmlComponent component(&engine, QUrl(QString::fromLatin1(page.url)));
    if (component.isError()) {
        print(QStringLiteral("%1: does not load: %2").arg(QLatin1String(page.name), component.errorString()));
        return false;
    }
    const QVariantMap properties = QJsonDocument::fromJson(page.properties).object().toVariantMap();
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    if (!object) {
        print(QStringLiteral("%1: cannot be created: %2").arg(QLatin1String(page.name), component.errorString()));
        return false;
    }

    std::unique_ptr<QQuickWindow> ownWindow;
    QQuickWindow *window = qobject_cast<QQuickWindow *>(object.get());
    if (!window) {
        auto *item = qobject_cast<QQuickItem *>(object.get());
        if (!item) {
            print(QStringLiteral("%1: is neither an item nor a window").arg(QLatin1String(page.name)));
            return false;
        }
        ownWindow = std::make_unique<QQuickWindow>();
        window = ownWindow.get();
        item->setParentItem(window->contentItem());
        if (page.width > 0)
            item->setSize(QSizeF(page.width, page.height));
    }
    if (page.width > 0)
        window->resize(page.width, page.height);
    else if (auto *item = qobject_cast<QQuickItem *>(object.get()))
        window->resize(item->size().toSize());
    window->show();
    if (!waitExposed(window))
        print(QStringLiteral("%1: the window was not shown in time").arg(QLatin1String(page.name)));
    if (page.action) {
        // After the page's own opening transitions, as a user would act.
        runFor(600);
        QObject *target = page.actionTarget ? object->findChild<QObject *>(QLatin1String(page.actionTarget))
                                            : object.get();
        if (!target) {
            print(QStringLiteral("%1: no %2 to act on").arg(QLatin1String(page.name), QLatin1String(page.actionTarget)));
        } else {
            QQmlExpression action(qmlContext(target), target, QString::fromLatin1(page.action));
            action.evaluate();
            if (action.hasError())
                print(QStringLiteral("%1: %2").arg(QLatin1String(page.name), action.error().toString()));
        }
        // Page transitions run on the render thread, whose frames of a
        // whole window are slow on a software renderer.
        runFor(1400);
    }
    runFor(600);

    const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(page.name), theme));
    const QImage image = grabWithPopupWindows(window);
    if (image.isNull() || !image.save(file))
        print(QStringLiteral("%1: no picture written to %2").arg(QLatin1String(page.name), file));
    else
        print(QStringLiteral("wrote %1").arg(file));
    // The item goes before the window that shows it.
    object.reset();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Settings, logs and caches of this run stay in a folder of its own,
    // away from the user's.
    QTemporaryDir home;
    if (!home.isValid()) {
        print(QStringLiteral("no temporary folder"));
        return 2;
    }
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = home.filePath(QString::fromLatin1(variable));
        QDir().mkpath(folder);
        qputenv(variable, folder.toLocal8Bit());
    }

    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the listed pages in the light and the dark theme."));
    parser.addHelpOption();
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder of the PNG files."),
                                       QStringLiteral("folder"), QStringLiteral("screenshots"));
    const QCommandLineOption pageOption(QStringLiteral("page"), QStringLiteral("Only the page of this name."),
                                        QStringLiteral("name"));
    parser.addOption(outOption);
    parser.addOption(pageOption);
    parser.process(app);

    QDir out(parser.value(outOption));
    if (!out.mkpath(QStringLiteral("."))) {
        print(QStringLiteral("cannot make %1").arg(out.path()));
        return 2;
    }

    QQmlEngine engine;
    QObject::connect(&engine, &QQmlEngine::quit, &app, &QCoreApplication::quit);
    QmlPublisher publisher(engine, nullptr);
    engine.addImageProvider(QStringLiteral("captionstrip"), new CaptionStripImages);
    // The picture-in-picture of the virtual PTZ uses the engine's item.
    lifecycle::registerPreviewItemTypes();
    publishToQml(publisher);
    // The texts are set in the program's typeface.
    useDesignFontFamily(engine);
    publishStatusSamples(engine);
    GlobalViewModel *viewModel = publishedGlobalViewModel();
    controlSampleCamera(kSampleCameraType);
    int sampleType = kSampleCameraType;
    int listedCameras = 0;
    fillWirelessSample(engine);
    fillPreviewSample();
    // The assistant's pages show its cards and a script, as the cloud
    // sends them, from a service on loopback.
    const std::unique_ptr<SceneAssistantSample> assistantSample = SceneAssistantSample::start();

    int failures = 0;
    int shot = 0;
    for (const Page &page : kPages) {
        if (parser.isSet(pageOption) && parser.value(pageOption) != QLatin1String(page.name))
            continue;
        for (const auto &theme : kThemes) {
            // The mode as the settings would set it, without storing it.
            viewModel->setProperty("themeModeId", theme.mode);
            if (page.region)
                RegionManager::getInstance()->switchRegion(*page.region);
            if (page.sampleType != sampleType) {
                sampleType = page.sampleType;
                controlSampleCamera(sampleType);
            }
            if (page.listedCameras != listedCameras) {
                listedCameras = page.listedCameras;
                listSampleCameras(listedCameras);
            }
            if (!shoot(engine, page, QString::fromLatin1(theme.name), out))
                ++failures;
            ++shot;
        }
    }
    if (shot == 0) {
        print(QStringLiteral("no page named %1").arg(parser.value(pageOption)));
        return 2;
    }
    print(QStringLiteral("%1 of %2 pictures; %3 pages did not load").arg(shot - failures).arg(shot).arg(failures));
    return failures == 0 ? 0 : 1;
}
