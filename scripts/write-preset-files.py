#!/usr/bin/env python3
"""Writes the per-device preset files of res2/etc from the tables below.

Each file names the device types it applies to, the image-filter presets of
those types ("filters") and their preview resolutions ("preview"). The value
sets are written as their differences from set A. Run it from anywhere; the
files it writes are committed, so the build does not run it.
"""

import copy
import json
import pathlib

ETC = pathlib.Path(__file__).resolve().parent.parent / "res2" / "etc"

PARAMS = ["Brightness", "Contrast", "EV", "Sharpness", "Saturation", "Hue", "WhiteBalance"]
ORDER = ["Default", "Bright", "Nostalgia", "Blues", "Cold", "Vivid", "Custom"]
IDS = {"Default": 1, "Bright": 2, "Nostalgia": 3, "Blues": 4, "Cold": 5, "Vivid": 6, "Custom": 0}
AUTO_WB = (5000, True)


def preset(name, b, c, s, sat, h, wb):
    return {"filterName": name, "Brightness": b, "Contrast": c, "Sharpness": s, "Saturation": sat, "Hue": h,
            "WhiteBalance": wb}


SET_A = {
    "Default": preset("默认", 128, 128, 128, 128, 128, AUTO_WB),
    "Bright": preset("明亮", 180, 150, 128, 128, 128, AUTO_WB),
    "Nostalgia": preset("怀旧", 128, 128, 80, 100, 128, (7500, False)),
    "Blues": preset("蓝调", 128, 128, 128, 128, 128, (4250, False)),
    "Cold": preset("复古", 128, 70, 255, 170, 128, AUTO_WB),
    "Vivid": preset("鲜艳", 170, 140, 128, 140, 128, AUTO_WB),
    "Custom": preset("自定义", 128, 128, 128, 128, 128, AUTO_WB),
}


def derive(base, changes):
    result = copy.deepcopy(base)
    for key, values in changes.items():
        result[key].update(values)
    return result


def bcssh(b, c, s, sat, h):
    return {"Brightness": b, "Contrast": c, "Sharpness": s, "Saturation": sat, "Hue": h}


SET_B = derive(SET_A, {
    "Bright": {"Brightness": 138, "Contrast": 136},
    "Nostalgia": {"Sharpness": 100, "Saturation": 128},
    "Blues": {"WhiteBalance": (5000, False)},
    "Cold": {"filterName": "冷光", "Contrast": 118, "Sharpness": 132, "Saturation": 138},
    "Vivid": {"Brightness": 130, "Contrast": 132},
})
SET_B2 = derive(SET_B, {"Blues": {"WhiteBalance": (4250, False)}})
SET_C = derive(SET_B, {
    "Default": bcssh(0, 57, 32, 80, 0),
    "Custom": bcssh(0, 57, 32, 80, 0),
})
SET_D = derive(SET_A, {
    "Default": bcssh(0, 57, 32, 82, 0),
    "Custom": bcssh(0, 57, 32, 82, 0),
    "Bright": bcssh(64, 60, 32, 82, 0),
    "Nostalgia": {**bcssh(50, 60, 25, 75, 0), "WhiteBalance": (6000, False)},
    "Blues": {**bcssh(50, 57, 32, 82, 0), "WhiteBalance": (3850, False)},
    "Cold": bcssh(50, 45, 40, 90, 0),
    "Vivid": bcssh(55, 60, 32, 95, 0),
})
SET_E = derive(SET_A, {
    "Bright": {"Brightness": 150, "Contrast": 135},
    "Nostalgia": {**bcssh(138, 145, 100, 138, 132), "WhiteBalance": (7500, False)},
    "Blues": {**bcssh(135, 135, 128, 230, 128), "WhiteBalance": (4500, False)},
    "Cold": bcssh(140, 138, 100, 128, 128),
    "Vivid": bcssh(145, 145, 138, 128, 128),
})
SETS = {"A": SET_A, "B": SET_B, "B2": SET_B2, "C": SET_C, "D": SET_D, "E": SET_E}


def filters(value_set):
    result = []
    for key in ORDER:
        values = value_set[key]
        params = []
        for name in PARAMS:
            if name == "EV":
                value, auto = -5, True
            elif name == "WhiteBalance":
                value, auto = values[name]
            else:
                value, auto = values[name], False
            params.append({"key": name, "value": value, "isAuto": auto})
        result.append({"key": key, "filterName": values["filterName"], "id": IDS[key],
                       "isCustom": key == "Custom", "isActive": False, "filterParams": params})
    return result


NAMES = {(3840, 2160): "4K", (2560, 1440): "2K", (1920, 1080): "1080P", (1280, 720): "720P",
         (1024, 576): "576P", (864, 486): "480P", (640, 360): "360P"}


def sizes(text):
    result = []
    for item in text.split():
        size, fps = item.split("/")
        width, height = size.split("x")
        result.append((int(width), int(height), int(fps)))
    return result


def resolution(width, height, fps, lower_k=False):
    name = NAMES[(width, height)]
    if lower_k:
        name = name.lower()
    return {"name": name, "width": width, "height": height, "fps": fps}


ORBI = "3840x2160/30 2560x1440/30 1920x1080/60 1920x1080/30 1280x720/30 1280x720/60 " \
       "1024x576/30 1024x576/60 640x360/30 640x360/60"
KELO_4K = "3840x2160/30 2560x1440/30 1920x1080/30 1920x1080/60 1280x720/60 1280x720/30 " \
          "1024x576/30 1024x576/60 640x360/30 640x360/60"
G9403 = "3840x2160/30 2560x1440/30 1920x1080/60 1920x1080/30 1280x720/30 1280x720/60 " \
        "1024x576/30 1024x576/60 864x486/30 864x486/60 640x360/30 640x360/60"
DEFAULT_1080 = (1920, 1080, 30)

# file, types, value set (None: no "filters"), dynamicResolution (None: absent),
# default resolution (None: absent), list (None: no "preview" at all)
FILES = [
    ("default.json", ["0x00C0", "0x7609", "0x00C6", "0x00C7", "0x00C8", "0x00D2", "0x00FD", "0x00EF", "0x00E1",
                      "0x0137", "0x0111"], "A", None, DEFAULT_1080,
     "3840x2160/30 2560x1440/30 1920x1080/60 1920x1080/30 1280x720/60 1280x720/30 1024x576/30 1024x576/60 "
     "640x360/30 640x360/60"),
    ("g5821.json", ["0x00FC"], "B2", False, DEFAULT_1080,
     "3840x2160/30 3840x2160/60 2560x1440/30 2560x1440/60 1920x1080/60 1920x1080/30 1280x720/60 1280x720/30"),
    ("g5822.json", ["0x0128"], None, False, DEFAULT_1080,
     "3840x2160/30 2560x1440/30 1920x1080/60 1920x1080/30 1280x720/60 1280x720/30"),
    ("g9403.json", ["0x00DD"], "B", True, None, G9403),
    ("g9403_new.json", ["0x0126"], "B", True, None, G9403),
    ("g9411.json", ["0x0116"], "B", False, DEFAULT_1080,
     "3840x2160/30 2560x1440/30 1920x1080/60 1920x1080/30 1280x720/60 1280x720/30"),
    ("kelo.json", ["0x00E8", "0x013C"], "B", False, DEFAULT_1080,
     "1920x1080/30 1280x720/60 1280x720/30 1024x576/30 1024x576/60 640x360/30 640x360/60"),
    ("kelo_4k.json", ["0x00EB"], "C", False, DEFAULT_1080, KELO_4K),
    ("orbi.json", ["0x00C0", "0x0102"], "B", False, DEFAULT_1080, ORBI),
    ("orbi2k.json", ["0x0118"], "B", False, DEFAULT_1080,
     "2560x1440/30 1920x1080/60 1920x1080/30 1280x720/30 1280x720/60 1024x576/30 1024x576/60 640x360/30 "
     "640x360/60"),
    ("w310.json", ["0x00E6"], "B", False, DEFAULT_1080, ORBI),
    ("w310qt.json", ["0x0129", "0x012D"], "B", False, DEFAULT_1080,
     "3840x2160/30 2560x1440/30 1920x1080/60 1920x1080/30 1280x720/60 1280x720/30 1024x576/30 1024x576/60 "
     "640x360/30 640x360/60"),
    ("w340.json", ["0x0110"], "B", False, DEFAULT_1080, ORBI),
    ("w520.json", ["0x009B"], "E", None, None, None),
    ("z27t4k.json", ["0x00A5", "0x00F3"], "D", False, DEFAULT_1080, ORBI),
    ("z27t_4k_00e5.json", ["0x00E5", "0x0136"], "C", False, DEFAULT_1080, KELO_4K),
    ("z915_2k.json", ["0x00E9", "0x013A"], "B", False, DEFAULT_1080,
     "2560x1440/30 1920x1080/30 1280x720/60 1280x720/30 1024x576/30 1024x576/60 640x360/30 640x360/60"),
    ("z915_4k.json", ["0x00EC"], "C", False, DEFAULT_1080, KELO_4K),
    ("z915_af.json", ["0x00ED"], "C", False, DEFAULT_1080,
     "1920x1080/30 1920x1080/60 1280x720/60 1280x720/30 1024x576/30 1024x576/60 640x360/30 640x360/60"),
    ("z915_ultra_.json", ["0x00F1", "0x0134"], "B", False, DEFAULT_1080, ORBI),
    ("z915_ultra_wh.json", ["0x0105"], "B", False, DEFAULT_1080,
     "3840x2160/30 2560x1440/30 1920x1080/30 1280x720/30 1024x576/30 640x360/30"),
    ("z915_ux.json", ["0x0135"], "A", False, DEFAULT_1080, KELO_4K),
    ("zeffdual.json", ["0x0101"], "A", None, DEFAULT_1080, ORBI),
]

# Older files wrote the short names in lower case.
LOWER_K_FILES = {"default.json", "orbi.json"}
BOM_FILES = {"zeffdual.json"}


def main():
    ETC.mkdir(parents=True, exist_ok=True)
    for name, types, value_set, dynamic, default, qualities in FILES:
        document = {"DeviceType": types}
        if value_set is not None:
            document["filters"] = filters(SETS[value_set])
        if qualities is not None:
            preview = {}
            if dynamic is not None:
                preview["dynamicResolution"] = dynamic
            if default is not None:
                preview["defaultResolution"] = resolution(*default)
            preview["pushPullList"] = [resolution(*size, lower_k=name in LOWER_K_FILES) for size in sizes(qualities)]
            document["preview"] = preview
        text = json.dumps(document, ensure_ascii=False, indent=4) + "\n"
        prefix = "\ufeff" if name in BOM_FILES else ""
        (ETC / name).write_text(prefix + text, encoding="utf-8")
    (ETC / "qt.conf").write_text("", encoding="utf-8")


if __name__ == "__main__":
    main()
