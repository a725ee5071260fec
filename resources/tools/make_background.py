#!/usr/bin/python3
"""Paints the window background "Crundel_BG.png" (1914 x 1522): a dark brushed-metal
front panel with sections, screws, engraved captions, the fader slots and scales, the
knob scales, the read-out windows, the meter window and the wordmarks, all placed from
the controls' design bounds in layout.py.

With --preview PATH it also writes a composite of the background with a frame of
every control pasted at its design bounds (for checking the alignment by eye).
"""

import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter
from scipy import ndimage

import artkit as ak
import layout as L

OUT_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
W, H = L.PANEL_W, L.PANEL_H
SS = 4  # supersampling of shape masks

CAPTION = (222, 216, 202)
CAPTION_DIM = (160, 158, 152)


def aa_mask(draw):
    """Anti-aliased mask: draw(ImageDraw, scale) paints at SS times size, then it is reduced."""
    m = Image.new("L", (W * SS, H * SS), 0)
    draw(ImageDraw.Draw(m), SS)
    return m.resize((W, H), Image.BOX)


def rrect_mask(box, r):
    return aa_mask(lambda d, s: d.rounded_rectangle([v * s for v in box], radius=r * s, fill=255))


def ellipse_mask(cx, cy, r):
    return aa_mask(lambda d, s: d.ellipse(((cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s), fill=255))


def minus(a, b):
    return Image.fromarray(np.clip(np.asarray(a, np.int16) - np.asarray(b, np.int16), 0, 255).astype(np.uint8))


def shifted(mask, dx, dy):
    m = Image.new("L", mask.size, 0)
    m.paste(mask, (dx, dy))
    return m


# ----------------------------------------------------------------------------- panel
def brushed_metal(rng, base, amount, streak):
    noise = rng.standard_normal((H, W)).astype(np.float32)
    streaks = ndimage.uniform_filter1d(noise, streak, axis=1) * math.sqrt(streak)
    fine = rng.standard_normal((H, W)).astype(np.float32)
    tex = amount * (0.55 * streaks / streaks.std() + 0.25 * fine)
    rgb = np.empty((H, W, 3), np.float32)
    rgb[...] = np.array(base, np.float32)
    rgb += tex[..., None]
    # broad light from the top left, falling off to the corners
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    light = 1.0 - 0.22 * np.clip(np.hypot((xx - W * 0.35) / W, (yy - H * 0.2) / H) / 0.9, 0, 1.2)
    return rgb * light[..., None]


def recess(img, box, r, fill, alpha=1.0, outline=None):
    """A panel section pressed into the surface: darker fill, shadow on the upper edge,
    a light lower edge, and an optional thin outline."""
    m = rrect_mask(box, r)
    img = ak.over(img, ak.solid(W, H, (255, 255, 255), minus(shifted(m, 0, 1), m), 0.10))
    img = ak.over(img, ak.solid(W, H, fill, m, alpha))
    inner_shadow = minus(m, shifted(m, 0, 3)).filter(ImageFilter.GaussianBlur(2))
    img = ak.over(img, ak.solid(W, H, (0, 0, 0), inner_shadow, 0.6))
    if outline is not None:
        inset = (box[0] + 7, box[1] + 7, box[2] - 7, box[3] - 7)
        o = minus(rrect_mask(inset, max(2, r - 6)), rrect_mask((inset[0] + 1.3, inset[1] + 1.3, inset[2] - 1.3, inset[3] - 1.3), max(2, r - 7)))
        img = ak.over(img, ak.solid(W, H, outline[:3], o, outline[3]))
    return img


def screw(img, cx, cy, r=11, turn=20):
    img = ak.over(img, ak.shadow(ellipse_mask(cx, cy, r), 0, 2, 2, 0.7))
    head = ellipse_mask(cx, cy, r)
    img = ak.over(img, ak.from_rgb_array(ak.conic_shine(W, H, cx, cy, (88, 90, 96), 110, 2, math.radians(-40)), head))
    a = math.radians(turn)
    slot = aa_mask(lambda d, s: [d.line(((cx - r * 0.7 * math.cos(t)) * s, (cy - r * 0.7 * math.sin(t)) * s,
                                         (cx + r * 0.7 * math.cos(t)) * s, (cy + r * 0.7 * math.sin(t)) * s),
                                        fill=255, width=int(2.6 * s)) for t in (a, a + math.pi / 2)])
    img = ak.over(img, ak.solid(W, H, (255, 255, 255), shifted(slot, 1, 1), 0.2))
    return ak.over(img, ak.solid(W, H, (12, 12, 14), slot, 0.95))


def caption(img, text, cx, cy, size=21, tracking=3.0, colour=CAPTION, anchor="mm", path=ak.FONT_COND_BOLD):
    f = ak.font(path, size)
    return ak.engrave(img, ak.text_mask(W, H, text, f, cx, cy, tracking=tracking, anchor=anchor), colour)


def lcd_window(img, box):
    x0, y0, x1, y1 = box
    img = recess(img, (x0 - 5, y0 - 5, x1 + 5, y1 + 5), 8, (20, 21, 24))
    glass = rrect_mask((x0, y0, x1, y1), 5)
    body = ak.vertical_gradient(W, H, (26, 12, 8), (10, 6, 5), y0, y1)
    img = ak.over(img, ak.from_rgb_array(body, glass))
    # faint unlit dot-matrix behind the digits, and a glass reflection
    grid = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(grid)
    for gx in range(int(x0) + 4, int(x1) - 3, 4):
        for gy in range(int(y0) + 4, int(y1) - 3, 4):
            d.point((gx, gy), fill=255)
    img = ak.over(img, ak.solid(W, H, (90, 36, 18), grid, 0.22))
    refl = rrect_mask((x0 + 2, y0 + 2, x1 - 2, y0 + (y1 - y0) * 0.42), 4)
    return ak.over(img, ak.solid(W, H, (255, 255, 255), refl, 0.05))


# ----------------------------------------------------------------------------- controls' surroundings
def fader_surround(img, x, y, w, h, fh):
    cx = x + w / 2
    img = recess(img, (cx - 22, y + 18, cx + 22, y + fh - 18), 20, (24, 25, 28), 0.85)
    y_min, y_max = L.fader_travel(fh)
    ticks = Image.new("L", (W * SS, H * SS), 0)
    d = ImageDraw.Draw(ticks)
    for i in range(11):
        ty = y + y_min + (y_max - y_min) * i / 10
        long = i % 5 == 0
        for side in (-1, 1):
            a, b = (cx + side * 30, cx + side * (48 if long else 42))
            d.line((min(a, b) * SS, ty * SS, max(a, b) * SS, ty * SS), fill=255, width=int((2.4 if long else 1.6) * SS))
    ticks = ticks.resize((W, H), Image.BOX)
    return ak.engrave(img, ticks, CAPTION_DIM)


def knob_surround(img, x, y, w, h):
    cx, cy, R = L.knob_geometry(w, h)
    cx += x
    cy += y
    img = ak.over(img, ak.solid(W, H, (0, 0, 0), ellipse_mask(cx, cy + 2, R * 1.05).filter(ImageFilter.GaussianBlur(4)), 0.55))
    ring = minus(ellipse_mask(cx, cy, R * 1.06), ellipse_mask(cx, cy, R * 1.02))
    img = ak.over(img, ak.solid(W, H, (255, 255, 255), ring, 0.06))
    ticks = Image.new("L", (W * SS, H * SS), 0)
    d = ImageDraw.Draw(ticks)
    n = 21
    for i in range(n):
        deg = L.KNOB_START_DEG + (L.KNOB_END_DEG - L.KNOB_START_DEG) * i / (n - 1)
        major = i % 5 == 0
        r0, r1 = R * 1.1, R * (1.25 if major else 1.18)
        px0, py0 = ak.polar(cx, cy, r0, deg)
        px1, py1 = ak.polar(cx, cy, r1, deg)
        d.line((px0 * SS, py0 * SS, px1 * SS, py1 * SS), fill=255, width=int((2.4 if major else 1.5) * SS))
    ticks = ticks.resize((W, H), Image.BOX)
    return ak.engrave(img, ticks, CAPTION_DIM)


def meter_window(img):
    mx, my, mw, mh = L.METER
    img = recess(img, (mx + 22, my + 8, mx + 134, my + 266), 10, (8, 8, 9))
    cells = Image.new("L", (W * SS, H * SS), 0)
    d = ImageDraw.Draw(cells)
    for cols in (L.METER_LEFT_COLUMNS, L.METER_RIGHT_COLUMNS):
        for k in range(1, L.METER_STEPS + 1):
            top, bottom = L.meter_step_rows(k)
            d.rounded_rectangle(((mx + cols[0]) * SS, (my + top) * SS, (mx + cols[1] + 1) * SS - 1, (my + bottom) * SS - 1),
                                radius=2 * SS, fill=255)
    cells = cells.resize((W, H), Image.BOX)
    img = ak.over(img, ak.solid(W, H, (40, 34, 22), cells, 0.9))
    # step ticks beside the window
    ticks = Image.new("L", (W * SS, H * SS), 0)
    d = ImageDraw.Draw(ticks)
    for k in range(0, L.METER_STEPS + 1):
        ty = my + L.METER_BOTTOM_ROW + 1 - k * (L.METER_BOTTOM_ROW + 1 - L.METER_TOP_ROW) / L.METER_STEPS
        length = 12 if k % 7 == 0 else 7
        for x0 in (mx + 140, mx + 16 - length):
            d.line((x0 * SS, ty * SS, (x0 + length) * SS, ty * SS), fill=255, width=int(1.6 * SS))
    ticks = ticks.resize((W, H), Image.BOX)
    img = ak.engrave(img, ticks, CAPTION_DIM)
    img = caption(img, "L", mx + 56.5, my + 282, size=15, colour=CAPTION_DIM)
    return caption(img, "R", mx + 96.5, my + 282, size=15, colour=CAPTION_DIM)


def round_switch_surround(img, x, y, w, h):
    cx, cy = x + w / 2, y + h / 2
    ring = minus(ellipse_mask(cx, cy, 32), ellipse_mask(cx, cy, 30.5))
    img = ak.over(img, ak.solid(W, H, (0, 0, 0), ellipse_mask(cx, cy + 1, 31).filter(ImageFilter.GaussianBlur(3)), 0.5))
    return ak.over(img, ak.solid(W, H, CAPTION_DIM, ring, 0.35))


def grille(img, box):
    """Ventilation slots in the empty part of the lower section."""
    x0, y0, x1, y1 = box
    slots = aa_mask(lambda d, s: [d.rounded_rectangle((x0 * s, (y0 + i * 15) * s, x1 * s, (y0 + i * 15 + 6) * s),
                                                      radius=3 * s, fill=255) for i in range(int((y1 - y0) / 15) + 1)])
    img = ak.over(img, ak.solid(W, H, (255, 255, 255), minus(shifted(slots, 0, 1), slots), 0.12))
    img = ak.over(img, ak.solid(W, H, (4, 4, 5), slots, 0.95))
    return img


def logo(img):
    f = ak.font(ak.FONT_BOLD_OBLIQUE, 84)
    m = ak.text_mask(W, H, "Crundel", f, 138, 98, anchor="ls")
    n = ak.text_mask(W, H, "3", f, 138 + f.getlength("Crundel") + 4, 98, anchor="ls")
    both = Image.fromarray(np.maximum(np.asarray(m), np.asarray(n)))
    img = ak.over(img, ak.shadow(both, 2, 4, 4, 0.8))
    img = ak.over(img, ak.from_rgb_array(ak.vertical_gradient(W, H, (236, 232, 222), (150, 148, 142), 36, 100), m))
    img = ak.over(img, ak.glow(n, 6, ak.ORANGE, 0.55))
    img = ak.over(img, ak.from_rgb_array(ak.vertical_gradient(W, H, (255, 170, 90), (240, 70, 10), 36, 100), n))
    # a thin accent rule under the wordmarks
    rule = rrect_mask((138, 124, 1876, 127), 1.5)
    img = ak.over(img, ak.solid(W, H, ak.ORANGE, rule, 0.85))
    img = ak.over(img, ak.solid(W, H, (0, 0, 0), shifted(rule, 0, 3), 0.5))
    f2 = ak.font(ak.FONT_BOLD, 32)
    return ak.engrave(img, ak.text_mask(W, H, "Drovenmark", f2, 1876, 104, tracking=5, anchor="rs"), CAPTION, depth=1)


def panel():
    rng = np.random.default_rng(20240601)
    img = ak.from_rgb_array(brushed_metal(rng, (54, 56, 61), 5.5, 181))
    # outer bevel
    edge = minus(rrect_mask((0, 0, W, H), 22), rrect_mask((3, 3, W - 3, H - 3), 20))
    img = ak.over(img, ak.solid(W, H, (150, 152, 158), edge, 0.35))
    vign = minus(Image.new("L", (W, H), 255), rrect_mask((10, 10, W - 10, H - 10), 30)).filter(ImageFilter.GaussianBlur(14))
    img = ak.over(img, ak.solid(W, H, (0, 0, 0), vign, 0.6))

    section_fill = (34, 36, 40)
    outline = (255, 110, 40, 0.28)
    img = recess(img, (110, 160, 1212, 792), 16, section_fill, 0.92, outline)
    img = recess(img, (110, 802, 1212, 1042), 16, section_fill, 0.92, outline)
    img = recess(img, (110, 1052, 1212, 1442), 16, section_fill, 0.92, outline)
    img = recess(img, (1278, 160, 1880, 844), 16, section_fill, 0.92, outline)
    img = recess(img, (1278, 858, 1880, 1442), 16, section_fill, 0.92, outline)

    for sx, sy in ((38, 38), (W - 38, 38), (38, H - 38), (W - 38, H - 38), (W / 2, H - 38), (W / 2, 38),
                   (1245, 480), (1245, 1100)):
        img = screw(img, sx, sy, turn=(sx * 7 + sy * 3) % 90)
    img = logo(img)

    # faders: read-out windows, captions, slots and scales
    for key, (x, y, w, h, _, fw, fh, text) in L.FADERS.items():
        lx, ly, lw, lh = L.VALUE_LABELS[key]
        img = lcd_window(img, (lx + 10, ly, lx + lw - 10, ly + lh))
        img = caption(img, text, lx + lw / 2, ly - 25, size=22)
        img = fader_surround(img, x, y, fw, fh, fh)

    for key, (x, y, w, h, _) in L.KNOBS.items():
        img = knob_surround(img, x, y, w, h)

    # machine row: the tray the pads sit in
    img = recess(img, (262, 850, 1164, 990), 18, (16, 17, 19), 0.9)
    img = recess(img, (136, 1077, 764, 1260), 12, (14, 15, 17), 0.95)  # disk bay
    px, py, pw, ph = L.PRESET_BOX
    img = recess(img, (px - 6, py - 6, px + pw + 6, py + ph + 6), 8, (12, 12, 14), 0.95)
    img = recess(img, (538, 1306, 774, 1366), 10, (26, 27, 31), 0.8)

    img = grille(img, (815, 1092, 1175, 1212))

    for key in ("lpf", "hpf"):
        x, y, w, h, _, _ = L.SWITCHES[key]
        img = round_switch_surround(img, x, y, w, h)
    img = meter_window(img)

    # captions
    img = caption(img, "MACHINE", 186.5, 826)
    img = caption(img, "POWER", 988.5, 1250)
    img = caption(img, "LOW PASS", 1773.5, 410)
    img = caption(img, "HIGH PASS", 1495.5, 517)
    img = caption(img, "CUT OFF", 1405.5, 449)
    img = caption(img, "RES", 1669.5, 373)
    img = caption(img, "RES", 1669.5, 735)
    img = caption(img, "CUT OFF", 1405, 816)
    img = caption(img, "INPUT", 1408, 1104)
    img = caption(img, "OUTPUT", 1407.5, 1337)
    img = caption(img, "MIX", 1676.5, 1052)
    for cx, cy in ((1408, 1104), (1407.5, 1337)):
        img = caption(img, "-INF", cx - 86, cy, size=15, tracking=1.5, colour=CAPTION_DIM)
        img = caption(img, "+10", cx + 84, cy, size=15, tracking=1.5, colour=CAPTION_DIM)
    img = caption(img, "DRY", 1606, 1052, size=15, tracking=1.5, colour=CAPTION_DIM)
    img = caption(img, "WET", 1747, 1052, size=15, tracking=1.5, colour=CAPTION_DIM)

    # the I/O section's title sits in a gap of its outline
    f = ak.font(ak.FONT_COND_BOLD, 21)
    tm = ak.text_mask(W, H, "I/O SECTION", f, 1425, 865, tracking=3)
    gap = rrect_mask((1425 - f.getlength("I/O SECTION") / 2 - 26, 858, 1425 + f.getlength("I/O SECTION") / 2 + 26, 874), 4)
    img = ak.over(img, ak.solid(W, H, (34, 36, 40), gap, 0.92))
    img = ak.engrave(img, tm, ak.ORANGE)
    return img.convert("RGB")


# ----------------------------------------------------------------------------- preview
def frame_of(path, frame_h, k):
    im = Image.open(path).convert("RGBA")
    return im.crop((0, k * frame_h, im.width, (k + 1) * frame_h))


def preview(bg, path):
    img = bg.convert("RGBA")
    o = lambda n: os.path.join(OUT_DIR, n)
    for key, (x, y, w, h, f, fw, fh, _) in L.FADERS.items():
        img.alpha_composite(frame_of(o(f), fh, {"bit": 128, "rate": 90, "shift": 64, "drive": 20, "width": 64}[key]), (x, y))
    for key, (x, y, w, h, f) in L.KNOBS.items():
        img.alpha_composite(frame_of(o(f), h, 64 if key != "mix" else 128), (x, y))
    for key, (x, y, w, h, f, fh) in L.SWITCHES.items():
        fr = frame_of(o(f), fh, 0 if key != "hpf" else 1)
        if fr.size != (w, h):
            fr = fr.resize((w, h), Image.LANCZOS)
        img.alpha_composite(fr, (x, y))
    for letter, (x, y, w, h, f) in L.MACHINE_BUTTONS.items():
        img.alpha_composite(frame_of(o(f), h, 1 if letter == "C" else 0), (x, y))
    for key, (x, y, w, h, f) in L.ICONS.items():
        img.alpha_composite(Image.open(o(f)).convert("RGBA"), (x, y))
    mx, my, mw, mh = L.METER
    img.alpha_composite(frame_of(o("Vertical_VU_Left_156x274px.png"), mh, 10), (mx, my))
    img.alpha_composite(frame_of(o("Vertical_VU_Right_156x274px.png"), mh, 12), (mx, my))
    d = ImageDraw.Draw(img)
    px, py, pw, ph = L.PRESET_BOX
    d.text((px + 12, py + 10), "Default", fill=(230, 230, 230, 255), font=ak.font(ak.FONT_REGULAR, 18))
    fnt = ak.font(os.path.join(OUT_DIR, "01 Digit.ttf"), 28)
    for key, text in (("bit", "24"), ("rate", "44100 Hz "), ("shift", "0.00"), ("drive", "0.21"), ("width", "-0.08")):
        lx, ly, lw, lh = L.VALUE_LABELS[key]
        d.text((lx + lw / 2, ly + lh / 2), text, fill=(255, 69, 0, 255), font=fnt, anchor="mm")
    img.convert("RGB").save(path)


def main(argv):
    bg = panel()
    ak.save_palette_png(bg, os.path.join(OUT_DIR, "Crundel_BG.png"))
    print("wrote Crundel_BG.png")
    if len(argv) >= 2 and argv[0] == "--preview":
        preview(Image.open(os.path.join(OUT_DIR, "Crundel_BG.png")), argv[1])
        print("wrote preview", argv[1])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
