"""Where each puzzle picture is cut into its four pieces.

Two wavy cuts cross the picture, one from top to bottom and one from side to side.
Each of their four stretches between the crossing and the picture's edge carries one
rounded tab, like a jigsaw's. The crossing sits off the middle and the tabs point
different ways, so no piece is a turn or a mirror image of another and a piece fits
only its own place. Coordinates are shares of the picture's width and height, y down.

Pieces: 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right.
"""
import math

# Per puzzle: where the cuts cross, and which way each stretch's tab points
# (+1 to the right / downwards). Stretches: upper and lower part of the cut from
# top to bottom, left and right part of the cut from side to side. Chosen by trying
# every crossing on a 0.04 grid and every tab pattern: the pieces least alike under
# turns and mirroring, each holding at least 18 % of the picture.
CUTS = {
    "circle":    {"cross": (0.40, 0.56), "tabs": (-1, +1, -1, -1)},
    "crescent":  {"cross": (0.48, 0.44), "tabs": (+1, -1, -1, +1)},
    "diamond":   {"cross": (0.48, 0.44), "tabs": (-1, +1, -1, +1)},
    "heart":     {"cross": (0.52, 0.40), "tabs": (+1, +1, -1, -1)},
    "hexagon":   {"cross": (0.56, 0.56), "tabs": (+1, -1, +1, -1)},
    "oval":      {"cross": (0.44, 0.56), "tabs": (-1, +1, -1, +1)},
    "rectangle": {"cross": (0.40, 0.56), "tabs": (+1, +1, -1, +1)},
    "square":    {"cross": (0.56, 0.48), "tabs": (-1, +1, -1, +1)},
    "star":      {"cross": (0.44, 0.48), "tabs": (+1, -1, +1, -1)},
}
PIECES = (1, 2, 3, 4)
TAB_HEIGHT = 0.09       # how far a tab reaches past the cut
TAB_HALF_WIDTH = 0.085
WAVE = 0.025            # the gentle wave of the cuts
SAMPLES = 160           # points along each cut


def _tab(t, centre, sign):
    u = (t - centre) / TAB_HALF_WIDTH
    return sign * TAB_HEIGHT * (1 - u * u) ** 2 if abs(u) < 1 else 0.0


def _offset(t, cross, sign_before, sign_after, phase):
    """How far a cut strays from its straight line at t (0..1 along it)."""
    wave = WAVE * math.sin(2 * math.pi * (1.3 * t + phase))
    return wave + _tab(t, cross / 2, sign_before) + _tab(t, (cross + 1) / 2, sign_after)


def vertical_x(key, y):
    """x of the top-to-bottom cut at height y."""
    c = CUTS[key]
    (cx, cy), (up, down, _, _) = c["cross"], c["tabs"]
    return cx + _offset(y, cy, up, down, 0.15)


def horizontal_y(key, x):
    """y of the side-to-side cut at x."""
    c = CUTS[key]
    (cx, cy), (_, _, left, right) = c["cross"], c["tabs"]
    return cy + _offset(x, cx, left, right, 0.6)


def crossing(key):
    """Where the two cuts meet (fixed-point iteration; the cuts are nearly straight)."""
    x, y = CUTS[key]["cross"]
    for _ in range(50):
        x = vertical_x(key, y)
        y = horizontal_y(key, x)
    return x, y


def _vertical(key, y0, y1):
    return [(vertical_x(key, y), y) for y in _steps(y0, y1)]


def _horizontal(key, x0, x1):
    return [(x, horizontal_y(key, x)) for x in _steps(x0, x1)]


def _steps(a, b):
    return [a + (b - a) * i / SAMPLES for i in range(SAMPLES + 1)]


def cut_lines(key):
    """The two cuts as polylines, each from edge to edge."""
    return [_vertical(key, 0.0, 1.0), _horizontal(key, 0.0, 1.0)]


def piece_outline(key, n):
    """The piece's region as a closed polygon (clockwise on screen)."""
    x, y = crossing(key)
    top, bottom = vertical_x(key, 0.0), vertical_x(key, 1.0)
    left, right = horizontal_y(key, 0.0), horizontal_y(key, 1.0)
    if n == 1:
        return [(0, 0), (top, 0)] + _vertical(key, 0, y) + _horizontal(key, x, 0)[1:] + [(0, left)]
    if n == 2:
        return [(top, 0), (1, 0), (1, right)] + _horizontal(key, 1, x)[1:] + _vertical(key, y, 0)[1:]
    if n == 3:
        return [(0, left)] + _horizontal(key, 0, x)[1:] + _vertical(key, y, 1)[1:] + [(0, 1)]
    if n == 4:
        return _horizontal(key, x, 1) + [(1, 1), (bottom, 1)] + _vertical(key, 1, y)[1:]
    raise ValueError(f"piece number must be 1-4, not {n}")


def piece_box(key, n, width, height):
    """The piece's bounding box in pixels of a width x height picture: (x0, y0, x1, y1),
    x1 and y1 excluded. Its sprite is the picture cut to this box."""
    pts = piece_outline(key, n)
    x0 = max(0, math.floor(min(p[0] for p in pts) * width))
    y0 = max(0, math.floor(min(p[1] for p in pts) * height))
    x1 = min(width, math.ceil(max(p[0] for p in pts) * width))
    y1 = min(height, math.ceil(max(p[1] for p in pts) * height))
    return x0, y0, x1, y1
