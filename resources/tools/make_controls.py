#!/usr/bin/python3
"""Draws the control images: fader and knob film strips, the two meter strips, the
switches, the machine buttons, the disk drive and the preset icons."""

import math
import os
import sys

import numpy as np
from scipy import ndimage
from PIL import Image, ImageDraw, ImageFilter

import artkit as ak
import layout as L

OUT_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def out(name):
    return os.path.join(OUT_DIR, name)


# ----------------------------------------------------------------------------- faders
def fader_cap_sprite(S):
    """The fader cap with its shadow, drawn at S times size; returns (sprite, centre offset)."""
    cw, ch = 96 * S, 56 * S
    pad = 16 * S
    W, H = cw + 2 * pad, ch + 2 * pad
    img = ak.layer(W, H)
    box = (pad, pad, pad + cw, pad + ch)
    body = ak.mask_rrect(W, H, box, 9 * S)
    img = ak.over(img, ak.shadow(body, 0, 7 * S, 6 * S, 0.75))
    grad = ak.vertical_gradient(W, H, (122, 126, 134), (36, 38, 43), pad, pad + ch)
    # machined grooves across the cap
    rows = np.arange(H)[:, None]
    for k in (-3, -2, 2, 3):
        yc = pad + ch / 2 + k * 7 * S
        groove = np.exp(-((rows - yc) / (1.1 * S)) ** 2)
        grad = grad - 55 * groove[..., None] + 30 * np.exp(-((rows - yc - 1.6 * S) / (0.8 * S)) ** 2)[..., None]
    img = ak.over(img, ak.from_rgb_array(grad, body))
    # bevel: light top edge, dark lower edge
    inner = ak.mask_rrect(W, H, (pad + 2 * S, pad + 2 * S, pad + cw - 2 * S, pad + ch - 2 * S), 7 * S)
    edge = Image.fromarray(np.clip(np.asarray(body, np.int16) - np.asarray(inner, np.int16), 0, 255).astype(np.uint8))
    top_half = np.zeros((H, W), np.float32)
    top_half[: pad + ch // 2] = 1
    img = ak.over(img, ak.solid(W, H, (230, 232, 236), Image.fromarray((np.asarray(edge) * top_half).astype(np.uint8)), 0.55))
    img = ak.over(img, ak.solid(W, H, (0, 0, 0), Image.fromarray((np.asarray(edge) * (1 - top_half)).astype(np.uint8)), 0.5))
    # orange index line
    line = ak.mask_rrect(W, H, (pad + 6 * S, pad + ch / 2 - 2.5 * S, pad + cw - 6 * S, pad + ch / 2 + 2.5 * S), 2 * S)
    img = ak.over(img, ak.glow(line, 3 * S, ak.ORANGE, 0.6))
    img = ak.over(img, ak.solid(W, H, (255, 110, 40), line))
    return img, (W // 2, H // 2)


def fader_base(w, fh, S):
    W, H = w * S, fh * S
    img = ak.layer(W, H)
    cx = W / 2
    top, bottom = 30 * S, (fh - 30) * S
    slot = ak.mask_rrect(W, H, (cx - 8 * S, top, cx + 8 * S, bottom), 8 * S)
    img = ak.over(img, ak.shadow(slot, 0, 1 * S, 1 * S, 0.5, (255, 255, 255)))
    img = ak.over(img, ak.solid(W, H, (6, 7, 8), slot))
    inner = ak.mask_rrect(W, H, (cx - 3 * S, top + 6 * S, cx + 3 * S, bottom - 6 * S), 3 * S)
    img = ak.over(img, ak.solid(W, H, (34, 36, 40), inner, 0.9))
    return img


def fader_strip(w, fh, name):
    S = 3
    base = fader_base(w, fh, S)
    cap, (ox, oy) = fader_cap_sprite(S)
    y0, y1 = L.fader_travel(fh)
    frames = []
    for k in range(L.FRAMES):
        cy = y0 + (y1 - y0) * k / (L.FRAMES - 1)
        f = base.copy()
        f.alpha_composite(cap, (int(round(w * S / 2 - ox)), int(round(cy * S - oy))))
        frames.append(ak.premultiplied_downsample(f, S))
    ak.save_palette_png(ak.stack_frames(frames), out(name))


# ----------------------------------------------------------------------------- knobs
def knob_layers(w, h, S):
    W, H = w * S, h * S
    cx, cy, R = [v * S for v in L.knob_geometry(w, h)]
    skirt_box = (cx - R, cy - R, cx + R, cy + R)
    skirt = ak.mask_ellipse(W, H, skirt_box)
    below = ak.layer(W, H)
    below = ak.over(below, ak.shadow(skirt, 0, 6 * S, 7 * S, 0.8))
    below = ak.over(below, ak.from_rgb_array(ak.vertical_gradient(W, H, (70, 73, 79), (18, 19, 22), cy - R, cy + R), skirt))

    # rotating skirt detail: knurls and the scale index dot
    turning = ak.layer(W, H)
    d = ImageDraw.Draw(turning)
    for i in range(40):
        a = 360.0 * i / 40
        x0, y0 = ak.polar(cx, cy, R * 0.83, a)
        x1, y1 = ak.polar(cx, cy, R * 0.985, a)
        d.line((x0, y0, x1, y1), fill=(8, 8, 10, 200), width=max(1, int(1.6 * S)))
    px, py = ak.polar(cx, cy, R * 0.9, 0)
    d.ellipse((px - 3.2 * S, py - 3.2 * S, px + 3.2 * S, py + 3.2 * S), fill=(255, 120, 40, 255))

    rc = R * 0.76
    cap = ak.mask_ellipse(W, H, (cx - rc, cy - rc, cx + rc, cy + rc))
    above = ak.layer(W, H)
    above = ak.over(above, ak.shadow(cap, 0, 2.5 * S, 3 * S, 0.7))
    shine = ak.conic_shine(W, H, cx, cy, (58, 61, 67), 85, lobes=2, phase=math.radians(-60))
    shine = shine + ak.radial_gradient(W, H, cx - rc * 0.3, cy - rc * 0.4, rc * 1.6, (30, 30, 30), (-25, -25, -25))
    rng = np.random.default_rng(7)
    rings = rng.standard_normal(int(rc * 1.5)).astype(np.float32)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    rad = np.clip(np.hypot(xx - cx, yy - cy), 0, len(rings) - 1).astype(np.int32)
    shine = shine + 4.0 * rings[rad][..., None]
    above = ak.over(above, ak.from_rgb_array(shine, cap))
    rim = ak.mask_ellipse(W, H, (cx - rc, cy - rc, cx + rc, cy + rc))
    rim_in = ak.mask_ellipse(W, H, (cx - rc + 1.5 * S, cy - rc + 1.5 * S, cx + rc - 1.5 * S, cy + rc - 1.5 * S))
    ring = Image.fromarray(np.clip(np.asarray(rim, np.int16) - np.asarray(rim_in, np.int16), 0, 255).astype(np.uint8))
    above = ak.over(above, ak.solid(W, H, (150, 154, 160), ring, 0.5))

    pointer = ak.layer(W, H)
    dp = ImageDraw.Draw(pointer)
    x0, y0 = ak.polar(cx, cy, rc * 0.28, 0)
    x1, y1 = ak.polar(cx, cy, rc * 0.93, 0)
    dp.line((x0, y0, x1, y1), fill=(255, 255, 255, 255), width=int(4.5 * S))
    pmask = pointer.getchannel("A")
    pointer = ak.over(ak.glow(pmask, 2.5 * S, ak.ORANGE, 0.7), ak.solid(W, H, (255, 112, 36), pmask))
    return below, turning, above, pointer, (cx, cy)


def knob_strip(w, h, name):
    S = 3
    below, turning, above, pointer, (cx, cy) = knob_layers(w, h, S)
    frames = []
    for k in range(L.FRAMES):
        deg = L.KNOB_START_DEG + (L.KNOB_END_DEG - L.KNOB_START_DEG) * k / (L.FRAMES - 1)
        f = below.copy()
        f = ak.over(f, turning.rotate(-deg, resample=Image.BICUBIC, center=(cx, cy)))
        f = ak.over(f, above)
        f = ak.over(f, pointer.rotate(-deg, resample=Image.BICUBIC, center=(cx, cy)))
        frames.append(ak.premultiplied_downsample(f, S))
    ak.save_palette_png(ak.stack_frames(frames), out(name))


# ----------------------------------------------------------------------------- meter
def meter_strip(columns, name):
    S = 4
    w, h = L.METER[2], L.METER[3]
    frames = [ak.layer(w, h)]
    c0, c1 = columns
    for k in range(1, L.METER_STEPS + 1):
        W, H = w * S, h * S
        lit = Image.new("L", (W, H), 0)
        red = Image.new("L", (W, H), 0)
        for j in range(1, k + 1):
            top, bottom = L.meter_step_rows(j)
            box = (c0 * S, top * S, (c1 + 1) * S - 1, bottom * S - 1)
            target = red if j > L.METER_STEPS - 2 else lit
            ImageDraw.Draw(target).rounded_rectangle(box, radius=2 * S, fill=255)
        both = Image.fromarray(np.maximum(np.asarray(lit), np.asarray(red)))
        f = ak.layer(W, H)
        f = ak.over(f, ak.glow(lit, 7 * S, (255, 200, 40), 0.55))
        f = ak.over(f, ak.glow(red, 7 * S, (255, 40, 20), 0.6))
        seg = ak.vertical_gradient(W, H, (255, 236, 90), (255, 196, 20))
        f = ak.over(f, ak.from_rgb_array(seg, lit))
        f = ak.over(f, ak.solid(W, H, (255, 52, 30), red))
        # a bright core down the middle of each lit segment
        xx = np.arange(W, dtype=np.float32)
        core = np.exp(-((xx - (c0 + c1 + 1) / 2 * S) / ((c1 - c0) * S * 0.33)) ** 2)[None, :]
        core_mask = Image.fromarray((np.asarray(both, np.float32) * core).astype(np.uint8))
        f = ak.over(f, ak.solid(W, H, (255, 255, 220), core_mask, 0.25))
        frames.append(ak.premultiplied_downsample(f, S))
    ak.save_palette_png(ak.stack_frames(frames), out(name))


# ----------------------------------------------------------------------------- switches
def round_switch(lit):
    S = 4
    w = h = 75
    W, H = w * S, h * S
    cx, cy = W / 2, H / 2
    img = ak.layer(W, H)
    bez = ak.mask_ellipse(W, H, (cx - 27 * S, cy - 27 * S, cx + 27 * S, cy + 27 * S))
    img = ak.over(img, ak.shadow(bez, 0, 3 * S, 4 * S, 0.8))
    img = ak.over(img, ak.from_rgb_array(ak.conic_shine(W, H, cx, cy, (70, 73, 80), 110, 2, math.radians(-50)), bez))
    well = ak.mask_ellipse(W, H, (cx - 21 * S, cy - 21 * S, cx + 21 * S, cy + 21 * S))
    img = ak.over(img, ak.solid(W, H, (5, 5, 6), well))
    btn = ak.mask_ellipse(W, H, (cx - 18 * S, cy - 18 * S, cx + 18 * S, cy + 18 * S))
    if lit:
        img = ak.over(img, ak.glow(btn, 9 * S, ak.ORANGE, 0.9))
        img = ak.over(img, ak.from_rgb_array(ak.radial_gradient(W, H, cx, cy - 4 * S, 20 * S, (255, 236, 190), (255, 84, 10)), btn))
    else:
        img = ak.over(img, ak.from_rgb_array(ak.radial_gradient(W, H, cx, cy - 6 * S, 22 * S, (92, 48, 34), (38, 20, 15)), btn))
    spec = ak.mask_ellipse(W, H, (cx - 11 * S, cy - 15 * S, cx + 11 * S, cy - 5 * S)).filter(ImageFilter.GaussianBlur(2 * S))
    img = ak.over(img, ak.solid(W, H, (255, 255, 255), spec, 0.35 if lit else 0.18))
    return ak.premultiplied_downsample(img, S)


def machine_switch(lit):
    S = 4
    w, h = 117, 146
    W, H = w * S, h * S
    img = ak.layer(W, H)
    plate = ak.mask_rrect(W, H, (16 * S, 8 * S, 101 * S, 138 * S), 12 * S)
    img = ak.over(img, ak.shadow(plate, 0, 4 * S, 5 * S, 0.8))
    img = ak.over(img, ak.from_rgb_array(ak.vertical_gradient(W, H, (78, 81, 88), (30, 32, 36), 8 * S, 138 * S), plate))
    well = ak.mask_rrect(W, H, (28 * S, 44 * S, 89 * S, 130 * S), 7 * S)
    img = ak.over(img, ak.solid(W, H, (4, 4, 5), well))
    rocker = ak.mask_rrect(W, H, (31 * S, 47 * S, 86 * S, 127 * S), 5 * S)
    mid = 87 * S
    if lit:  # upper half pressed in
        grad = np.concatenate([ak.vertical_gradient(W, mid, (26, 27, 30), (50, 52, 57)),
                               ak.vertical_gradient(W, H - mid, (96, 100, 108), (52, 54, 60))], axis=0)
    else:
        grad = np.concatenate([ak.vertical_gradient(W, mid, (60, 63, 69), (96, 100, 108)),
                               ak.vertical_gradient(W, H - mid, (50, 52, 57), (26, 27, 30))], axis=0)
    img = ak.over(img, ak.from_rgb_array(grad, rocker))
    d = ImageDraw.Draw(img)
    d.line((58.5 * S, 56 * S, 58.5 * S, 72 * S), fill=(210, 210, 210, 220), width=int(2.4 * S))
    d.ellipse((51 * S, 102 * S, 66 * S, 117 * S), outline=(210, 210, 210, 220), width=int(2.4 * S))
    led = ak.mask_ellipse(W, H, (50.5 * S, 18 * S, 66.5 * S, 34 * S))
    img = ak.over(img, ak.solid(W, H, (10, 10, 10), ak.mask_ellipse(W, H, (48.5 * S, 16 * S, 68.5 * S, 36 * S))))
    if lit:
        img = ak.over(img, ak.glow(led, 8 * S, ak.ORANGE, 1.0))
        img = ak.over(img, ak.from_rgb_array(ak.radial_gradient(W, H, 58.5 * S, 24 * S, 9 * S, (255, 240, 200), (255, 90, 10)), led))
    else:
        img = ak.over(img, ak.from_rgb_array(ak.radial_gradient(W, H, 58.5 * S, 24 * S, 9 * S, (90, 40, 25), (40, 16, 10)), led))
    return ak.premultiplied_downsample(img, S)


def power_switch(lit):
    """Drawn round in a 137 x 137 square, then squeezed into the 137 x 117 frame, so it
    is round again when the editor stretches the frame to 137 x 137."""
    S = 4
    w = 137
    W = H = w * S
    cx = cy = W / 2
    img = ak.layer(W, H)
    bez = ak.mask_ellipse(W, H, (cx - 54 * S, cy - 54 * S, cx + 54 * S, cy + 54 * S))
    img = ak.over(img, ak.shadow(bez, 0, 5 * S, 6 * S, 0.85))
    img = ak.over(img, ak.from_rgb_array(ak.conic_shine(W, H, cx, cy, (72, 75, 82), 120, 2, math.radians(-50)), bez))
    well = ak.mask_ellipse(W, H, (cx - 45 * S, cy - 45 * S, cx + 45 * S, cy + 45 * S))
    img = ak.over(img, ak.solid(W, H, (4, 4, 5), well))
    btn = ak.mask_ellipse(W, H, (cx - 41 * S, cy - 41 * S, cx + 41 * S, cy + 41 * S))
    img = ak.over(img, ak.from_rgb_array(ak.radial_gradient(W, H, cx, cy - 14 * S, 55 * S, (70, 72, 78), (22, 23, 26)), btn))
    sym = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(sym)
    r = 20 * S
    d.arc((cx - r, cy - r + 3 * S, cx + r, cy + r + 3 * S), start=-60, end=240, fill=255, width=int(6 * S))
    d.rounded_rectangle((cx - 3 * S, cy - 26 * S, cx + 3 * S, cy + 2 * S), radius=3 * S, fill=255)
    ringm = Image.fromarray(np.clip(np.asarray(ak.mask_ellipse(W, H, (cx - 45 * S, cy - 45 * S, cx + 45 * S, cy + 45 * S)), np.int16)
                                    - np.asarray(ak.mask_ellipse(W, H, (cx - 41.5 * S, cy - 41.5 * S, cx + 41.5 * S, cy + 41.5 * S)), np.int16), 0, 255).astype(np.uint8))
    if lit:
        img = ak.over(img, ak.glow(ringm, 5 * S, (255, 60, 20), 1.0))
        img = ak.over(img, ak.solid(W, H, (255, 110, 50), ringm))
        img = ak.over(img, ak.glow(sym, 5 * S, (255, 70, 20), 1.0))
        img = ak.over(img, ak.solid(W, H, (255, 170, 110), sym))
    else:
        img = ak.over(img, ak.solid(W, H, (60, 26, 20), ringm))
        img = ak.over(img, ak.shadow(sym, 0, -1 * S, 0.8 * S, 0.8))
        img = ak.over(img, ak.solid(W, H, (105, 108, 114), sym))
    spec = ak.mask_ellipse(W, H, (cx - 28 * S, cy - 38 * S, cx + 28 * S, cy - 14 * S)).filter(ImageFilter.GaussianBlur(4 * S))
    img = ak.over(img, ak.solid(W, H, (255, 255, 255), spec, 0.12))
    small = ak.premultiplied_downsample(img, S)
    return small.resize((137, 117), Image.LANCZOS)


def disk_drive(lit):
    S = 2
    w, h = 618, 173
    W, H = w * S, h * S
    img = ak.layer(W, H)
    face = ak.mask_rrect(W, H, (6 * S, 8 * S, 612 * S, 165 * S), 10 * S)
    img = ak.over(img, ak.shadow(face, 0, 4 * S, 5 * S, 0.85))
    rng = np.random.default_rng(11)
    grain = rng.standard_normal((H, W)).astype(np.float32)
    grain = ndimage.uniform_filter(grain, 3)
    base = ak.vertical_gradient(W, H, (66, 68, 74), (38, 40, 44), 8 * S, 165 * S) + 5 * grain[..., None]
    img = ak.over(img, ak.from_rgb_array(base, face))
    inner = ak.mask_rrect(W, H, (9 * S, 11 * S, 609 * S, 162 * S), 8 * S)
    edge = Image.fromarray(np.clip(np.asarray(face, np.int16) - np.asarray(inner, np.int16), 0, 255).astype(np.uint8))
    img = ak.over(img, ak.solid(W, H, (140, 144, 150), edge, 0.35))
    # grip ribs at both ends
    d = ImageDraw.Draw(img)
    for i in range(6):
        for x in (28 + i * 7, 590 - i * 7):
            d.line((x * S, 40 * S, x * S, 133 * S), fill=(20, 21, 24, 200), width=2 * S)
            d.line(((x + 1.5) * S, 40 * S, (x + 1.5) * S, 133 * S), fill=(110, 114, 120, 90), width=1 * S)
    # the disk slot with its flap
    bezel = ak.mask_rrect(W, H, (110 * S, 58 * S, 508 * S, 102 * S), 8 * S)
    img = ak.over(img, ak.solid(W, H, (16, 17, 19), bezel))
    img = ak.over(img, ak.shadow(bezel, 0, 1.5 * S, 1 * S, 0.35, (255, 255, 255)))
    img = ak.over(img, ak.solid(W, H, (16, 17, 19), bezel))
    slot = ak.mask_rrect(W, H, (124 * S, 72 * S, 494 * S, 88 * S), 4 * S)
    img = ak.over(img, ak.solid(W, H, (0, 0, 0), slot))
    if lit:  # a disk sits in the slot
        disk = ak.mask_rrect(W, H, (150 * S, 76 * S, 468 * S, 86 * S), 2 * S)
        img = ak.over(img, ak.from_rgb_array(ak.vertical_gradient(W, H, (60, 70, 96), (24, 28, 40), 76 * S, 86 * S), disk))
        lab = ak.mask_rrect(W, H, (250 * S, 78 * S, 368 * S, 86 * S), 1 * S)
        img = ak.over(img, ak.solid(W, H, (210, 205, 190), lab, 0.85))
    flap = ak.mask_rrect(W, H, (124 * S, 72 * S, 494 * S, 76 * S), 2 * S)
    img = ak.over(img, ak.solid(W, H, (48, 50, 55), flap))
    # eject button
    ej = ak.mask_rrect(W, H, (430 * S, 118 * S, 500 * S, 138 * S), 5 * S)
    img = ak.over(img, ak.shadow(ej, 0, 2 * S, 2 * S, 0.8))
    img = ak.over(img, ak.from_rgb_array(ak.vertical_gradient(W, H, (108, 112, 120), (52, 54, 60), 118 * S, 138 * S), ej))
    tri = Image.new("L", (W, H), 0)
    ImageDraw.Draw(tri).polygon([(459 * S, 122 * S), (471 * S, 122 * S), (465 * S, 128 * S)][::-1], fill=0)
    ImageDraw.Draw(tri).polygon([(459 * S, 129 * S), (471 * S, 129 * S), (465 * S, 122.5 * S)], fill=255)
    ImageDraw.Draw(tri).rectangle((459 * S, 131 * S, 471 * S, 133 * S), fill=255)
    img = ak.over(img, ak.solid(W, H, (30, 30, 32), tri))
    # activity light
    ledbox = (120 * S, 122 * S, 150 * S, 132 * S)
    led = ak.mask_rrect(W, H, ledbox, 2 * S)
    img = ak.over(img, ak.solid(W, H, (6, 6, 6), ak.mask_rrect(W, H, (118 * S, 120 * S, 152 * S, 134 * S), 3 * S)))
    if lit:
        img = ak.over(img, ak.glow(led, 7 * S, (255, 110, 20), 1.0))
        img = ak.over(img, ak.from_rgb_array(ak.vertical_gradient(W, H, (255, 220, 150), (255, 100, 10), 122 * S, 132 * S), led))
    else:
        img = ak.over(img, ak.solid(W, H, (64, 30, 18), led))
    f = ak.font(ak.FONT_COND_BOLD, 11 * S)
    img = ak.engrave(img, ak.text_mask(W, H, "BUSY", f, 164 * S, 127 * S, tracking=2 * S, anchor="lm"), (170, 172, 176), depth=S)
    img = ak.engrave(img, ak.text_mask(W, H, "DISK", f, 304 * S, 127 * S, tracking=3 * S), (170, 172, 176), depth=S)
    return ak.premultiplied_downsample(img, S)


# ----------------------------------------------------------------------------- machine buttons
def machine_button(letter, w, lit):
    S = 3
    h = 178
    W, H = w * S, h * S
    cx, cy = W / 2, H / 2
    half = 62 * S
    img = ak.layer(W, H)
    pad = ak.mask_rrect(W, H, (cx - half, cy - half, cx + half, cy + half), 16 * S)
    img = ak.over(img, ak.shadow(pad, 0, 6 * S, 7 * S, 0.85))
    if lit:
        img = ak.over(img, ak.glow(pad, 10 * S, ak.ORANGE, 0.75))
        body = ak.radial_gradient(W, H, cx, cy - 20 * S, 95 * S, (255, 190, 110), (214, 62, 6))
    else:
        body = ak.vertical_gradient(W, H, (76, 79, 86), (34, 36, 40), cy - half, cy + half)
    img = ak.over(img, ak.from_rgb_array(body, pad))
    inner = ak.mask_rrect(W, H, (cx - half + 3 * S, cy - half + 3 * S, cx + half - 3 * S, cy + half - 3 * S), 13 * S)
    edge = Image.fromarray(np.clip(np.asarray(pad, np.int16) - np.asarray(inner, np.int16), 0, 255).astype(np.uint8))
    img = ak.over(img, ak.solid(W, H, (255, 255, 255), edge, 0.25 if lit else 0.12))
    gloss = ak.mask_rrect(W, H, (cx - half + 8 * S, cy - half + 6 * S, cx + half - 8 * S, cy - 10 * S), 12 * S).filter(ImageFilter.GaussianBlur(6 * S))
    img = ak.over(img, ak.solid(W, H, (255, 255, 255), gloss, 0.16 if lit else 0.08))
    f = ak.font(ak.FONT_BOLD, 70 * S)
    m = ak.text_mask(W, H, letter, f, cx, cy + 2 * S)
    if lit:
        img = ak.over(img, ak.glow(m, 4 * S, (255, 255, 220), 0.7))
        img = ak.over(img, ak.solid(W, H, (255, 248, 232), m))
    else:
        img = ak.engrave(img, m, (150, 153, 160), depth=int(1.5 * S), shade=0.9, light=0.15)
    return ak.premultiplied_downsample(img, S)


# ----------------------------------------------------------------------------- icons
ICON_COLOUR = (205, 207, 212)


def icon_finish(mask, W, H, S):
    img = ak.layer(W, H)
    img = ak.over(img, ak.shadow(mask, 0, 1.5 * S, 1.5 * S, 0.9))
    img = ak.over(img, ak.solid(W, H, ICON_COLOUR, mask))
    return ak.premultiplied_downsample(img, S)


def save_icon():
    S = 8
    W = H = 44 * S
    m = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(m)
    d.rounded_rectangle((7 * S, 7 * S, 37 * S, 37 * S), radius=3 * S, fill=255)
    d.polygon([(31 * S, 6 * S), (38 * S, 13 * S), (38 * S, 6 * S)], fill=0)
    d.rectangle((13 * S, 7 * S, 29 * S, 17 * S), fill=0)
    d.rectangle((23 * S, 9 * S, 27 * S, 15 * S), fill=255)
    d.rounded_rectangle((12 * S, 22 * S, 32 * S, 37 * S), radius=1 * S, fill=0)
    d.rectangle((15 * S, 26 * S, 29 * S, 27.5 * S), fill=255)
    d.rectangle((15 * S, 30.5 * S, 29 * S, 32 * S), fill=255)
    return icon_finish(m, W, H, S)


def delete_icon():
    S = 8
    W = H = 44 * S
    m = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(m)
    d.rounded_rectangle((9 * S, 10 * S, 35 * S, 14 * S), radius=1 * S, fill=255)
    d.rounded_rectangle((18 * S, 6 * S, 26 * S, 11 * S), radius=1.5 * S, fill=255)
    d.rectangle((20 * S, 8 * S, 24 * S, 10 * S), fill=0)
    d.polygon([(11 * S, 16 * S), (33 * S, 16 * S), (31 * S, 38 * S), (13 * S, 38 * S)], fill=255)
    for x in (17, 22, 27):
        d.rounded_rectangle(((x - 1) * S, 19 * S, (x + 1) * S, 35 * S), radius=1 * S, fill=0)
    return icon_finish(m, W, H, S)


def arrow_icon(left):
    S = 8
    W, H = 20 * S, 25 * S
    m = Image.new("L", (W, H), 0)
    pts = [(15 * S, 4 * S), (15 * S, 21 * S), (4 * S, 12.5 * S)]
    if not left:
        pts = [(W - x, y) for x, y in pts]
    ImageDraw.Draw(m).polygon(pts, fill=255)
    m = m.filter(ImageFilter.GaussianBlur(0.6 * S)).point(lambda v: 255 if v > 110 else int(v * 255 / 110))
    return icon_finish(m, W, H, S)


# ----------------------------------------------------------------------------- main
def two_states(upper, lower):
    return ak.stack_frames([upper, lower])


def main(only=None):
    strips = only is None or "strips" in only
    for key, (_, _, _, _, fname, fw, fh, _) in (L.FADERS.items() if strips else []):
        fader_strip(fw, fh, fname)
        print("wrote", fname)
    for key, (_, _, w, h, fname) in (L.KNOBS.items() if strips else []):
        knob_strip(w, h, fname)
        print("wrote", fname)
    meter_strip(L.METER_LEFT_COLUMNS, "Vertical_VU_Left_156x274px.png")
    meter_strip(L.METER_RIGHT_COLUMNS, "Vertical_VU_Right_156x274px.png")
    # switches: lit (on) state in the upper half
    ak.save_palette_png(two_states(round_switch(True), round_switch(False)), out("HighLow Pass_Switch.png"))
    ak.save_palette_png(two_states(machine_switch(True), machine_switch(False)), out("Machine_Switch.png"))
    ak.save_palette_png(two_states(power_switch(True), power_switch(False)), out("Power_Switch.png"))
    ak.save_palette_png(two_states(disk_drive(True), disk_drive(False)), out("DiskDrive_618x173px.png"))
    # machine buttons: unlit state in the upper half, lit state in the lower half
    for letter, (_, _, w, _, fname) in L.MACHINE_BUTTONS.items():
        ak.save_palette_png(two_states(machine_button(letter, w, False), machine_button(letter, w, True)), out(fname))
    ak.save_palette_png(save_icon(), out("Save_Icon.png"))
    ak.save_palette_png(delete_icon(), out("Delete_Icon.png"))
    ak.save_palette_png(arrow_icon(True), out("Left_Icon.png"))
    ak.save_palette_png(arrow_icon(False), out("Right_Icon.png"))
    print("wrote switches, machine buttons and icons")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or None))
