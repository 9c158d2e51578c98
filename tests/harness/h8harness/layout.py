"""Where things are on the main window and the settings dialog, as an
operator's pointer finds them.  The figures are read from the program's own
layout tables (app/MainWindowLayout.h, dialogs/CommSettingsLayout.h,
chart/UserScale.h), so the tests follow the code instead of a copy of it.
Places are twips over 15 (one pixel at 96 dpi)."""

import os
import re

TITLE = "H8\u3000Monitor"
TWIPS_PER_PIXEL = 15

_SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                        "..", "..", ".."))

# One ControlPlace of a table: {"name", text, left, top[, width, height ...]}.
_PLACE = re.compile(r'\{\s*"([^"]+)"\s*,\s*[^,{}]+?\s*,\s*(-?\d+)\s*,\s*(-?\d+)'
                    r'(?:\s*,\s*(\d+)\s*,\s*(\d+))?')


def _read(relative):
    with open(os.path.join(_SOURCE, relative), encoding="utf-8") as f:
        return f.read()


def _constant(text, name):
    m = re.search(r"constexpr\s+int\s+%s\s*=\s*(-?\d+)\s*;" % name, text)
    if m is None:
        raise LookupError("no constant %s" % name)
    return int(m.group(1))


def _places(text):
    """The controls of a layout table by object name: (left, top, width,
    height) in twips, width and height 0 for a control that sizes itself."""
    return {m.group(1): tuple(int(g or 0) for g in m.groups()[1:])
            for m in _PLACE.finditer(text)}


_MAIN = _read(os.path.join("app", "MainWindowLayout.h"))
_DIALOG = _read(os.path.join("dialogs", "CommSettingsLayout.h"))
_CHART = _read(os.path.join("chart", "UserScale.h"))

MAIN_CONTROLS = _places(_MAIN)
DIALOG_CONTROLS = _places(_DIALOG)

CLIENT_WIDTH = _constant(_MAIN, "kClientWidthTwips") // TWIPS_PER_PIXEL
CLIENT_HEIGHT = _constant(_MAIN, "kClientHeightTwips") // TWIPS_PER_PIXEL


def _centre(left, top, width, height):
    return (left // TWIPS_PER_PIXEL + width // (2 * TWIPS_PER_PIXEL),
            top // TWIPS_PER_PIXEL + height // (2 * TWIPS_PER_PIXEL))


# Centres in client pixels (below the menu bar).
SET_BUTTON = _centre(*MAIN_CONTROLS["Command1"])         # 設定
TEMPERATURE_BOX = _centre(*MAIN_CONTROLS["Text2(0)"])    # Text2(0)
END_BUTTON = _centre(*MAIN_CONTROLS["End"])              # END
CLS_BUTTON = _centre(*MAIN_CONTROLS["Command6(7)"])      # Command6(7), CLS

# The drawing area's inner region in client pixels: P1 with its border.
_BORDER = _constant(_CHART, "kBorderPx")
CHART_LEFT = MAIN_CONTROLS["P1"][0] // TWIPS_PER_PIXEL + _BORDER
CHART_TOP = MAIN_CONTROLS["P1"][1] // TWIPS_PER_PIXEL + _BORDER
CHART_WIDTH = _constant(_CHART, "kInnerWidthPx")
CHART_HEIGHT = _constant(_CHART, "kInnerHeightPx")
