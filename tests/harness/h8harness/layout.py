"""Where things are on the main window, as an operator's pointer finds them.
Places are the window's twips over 15 (one pixel at 96 dpi)."""

TITLE = "H8\u3000Monitor"
TWIPS_PER_PIXEL = 15
CLIENT_WIDTH = 702    # 10530 twips
CLIENT_HEIGHT = 493   # 7395 twips


def _centre(left, top, width, height):
    return (left // TWIPS_PER_PIXEL + width // (2 * TWIPS_PER_PIXEL),
            top // TWIPS_PER_PIXEL + height // (2 * TWIPS_PER_PIXEL))


# Centres in client pixels (below the menu bar).
SET_BUTTON = _centre(6480, 480, 975, 435)        # 設定
TEMPERATURE_BOX = _centre(120, 480, 1455, 420)   # Text2(0)
END_BUTTON = _centre(9360, 120, 975, 435)        # END
CLS_BUTTON = _centre(9360, 720, 915, 300)        # Command6(7), CLS

# The drawing area's inner region in client pixels: P1 at 720,1200 twips
# with a 2-pixel border.
CHART_LEFT = 720 // TWIPS_PER_PIXEL + 2
CHART_TOP = 1200 // TWIPS_PER_PIXEL + 2
CHART_WIDTH = 637
CHART_HEIGHT = 341
