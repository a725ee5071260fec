"""Small drawing kit shared by the image generators: RGBA layers, gradients, shadows,
glows, engraved text and 8-bit palette output. Everything is deterministic."""

import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"
FONT_BOLD = FONT_DIR + "DejaVuSans-Bold.ttf"
FONT_COND_BOLD = FONT_DIR + "DejaVuSansCondensed-Bold.ttf"
FONT_BOLD_OBLIQUE = FONT_DIR + "DejaVuSans-BoldOblique.ttf"
FONT_REGULAR = FONT_DIR + "DejaVuSans.ttf"

ORANGE = (255, 96, 20)
AMBER = (255, 150, 40)


def font(path, size):
    return ImageFont.truetype(path, size)


def layer(w, h):
    return Image.new("RGBA", (w, h), (0, 0, 0, 0))


def mask_ellipse(w, h, box):
    m = Image.new("L", (w, h), 0)
    ImageDraw.Draw(m).ellipse(box, fill=255)
    return m


def mask_rrect(w, h, box, radius):
    m = Image.new("L", (w, h), 0)
    ImageDraw.Draw(m).rounded_rectangle(box, radius=radius, fill=255)
    return m


def solid(w, h, colour, mask=None, alpha=1.0):
    img = Image.new("RGBA", (w, h), tuple(colour[:3]) + (255,))
    if mask is None:
        mask = Image.new("L", (w, h), 255)
    a = np.asarray(mask, dtype=np.float32) * alpha
    img.putalpha(Image.fromarray(np.clip(a, 0, 255).astype(np.uint8)))
    return img


def from_rgb_array(rgb, mask=None, alpha=1.0):
    """A float RGB array (0..255) masked into an RGBA layer."""
    h, w = rgb.shape[:2]
    out = np.zeros((h, w, 4), dtype=np.uint8)
    out[..., :3] = np.clip(rgb, 0, 255).astype(np.uint8)
    a = np.full((h, w), 255.0) if mask is None else np.asarray(mask, dtype=np.float32)
    out[..., 3] = np.clip(a * alpha, 0, 255).astype(np.uint8)
    return Image.fromarray(out, "RGBA")


def vertical_gradient(w, h, top, bottom, y0=0, y1=None):
    y1 = h if y1 is None else y1
    t = np.clip((np.arange(h, dtype=np.float32) - y0) / max(1, y1 - y0), 0, 1)[:, None, None]
    top = np.array(top, dtype=np.float32)[None, None, :3]
    bottom = np.array(bottom, dtype=np.float32)[None, None, :3]
    return np.broadcast_to(top + (bottom - top) * t, (h, w, 3)).copy()


def radial_gradient(w, h, cx, cy, r, inner, outer):
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    t = np.clip(np.hypot(xx - cx, yy - cy) / r, 0, 1)[..., None]
    inner = np.array(inner, dtype=np.float32)[None, None, :3]
    outer = np.array(outer, dtype=np.float32)[None, None, :3]
    return inner + (outer - inner) * t


def conic_shine(w, h, cx, cy, base, amount, lobes=2, phase=0.0):
    """Brushed-metal cap: brightness varying with the angle around the centre."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    ang = np.arctan2(yy - cy, xx - cx)
    s = np.cos(lobes * (ang - phase)) * 0.5 + 0.5
    s = s ** 3
    base = np.array(base, dtype=np.float32)[None, None, :3]
    return base + amount * s[..., None]


def shadow(mask, dx, dy, blur, alpha, colour=(0, 0, 0)):
    w, h = mask.size
    m = Image.new("L", (w, h), 0)
    m.paste(mask, (int(dx), int(dy)))
    m = m.filter(ImageFilter.GaussianBlur(blur))
    return solid(w, h, colour, m, alpha)


def glow(mask, blur, colour, alpha):
    m = mask.filter(ImageFilter.GaussianBlur(blur))
    return solid(mask.size[0], mask.size[1], colour, m, alpha)


def over(dst, src):
    return Image.alpha_composite(dst, src)


def text_mask(w, h, text, fnt, cx, cy, tracking=0.0, anchor="mm"):
    """Mask of a text line centred (or anchored) at (cx, cy), with extra letter spacing."""
    m = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(m)
    if tracking == 0:
        d.text((cx, cy), text, font=fnt, fill=255, anchor=anchor)
        return m
    widths = [fnt.getlength(ch) for ch in text]
    total = sum(widths) + tracking * (len(text) - 1)
    if anchor[0] == "m":
        x = cx - total / 2
    elif anchor[0] == "r":
        x = cx - total
    else:
        x = cx
    for ch, cw in zip(text, widths):
        d.text((x, cy), ch, font=fnt, fill=255, anchor="l" + anchor[1])
        x += cw + tracking
    return m


def engrave(img, mask, colour, depth=1, shade=0.85, light=0.22):
    """Paints text as if engraved and filled: dark edge above-left, light edge below-right."""
    w, h = img.size
    img = over(img, shadow(mask, -depth, -depth, 0.6, shade))
    img = over(img, shadow(mask, depth, depth, 0.6, light, (255, 255, 255)))
    return over(img, solid(w, h, colour, mask))


def downsample(img, factor):
    w, h = img.size
    return img.resize((w // factor, h // factor), Image.LANCZOS)


def premultiplied_downsample(img, factor):
    """Downsamples an RGBA layer without dark fringes at transparent edges."""
    a = np.asarray(img, dtype=np.float32)
    rgb = a[..., :3] * (a[..., 3:4] / 255.0)
    pre = np.concatenate([rgb, a[..., 3:4]], axis=2)
    h, w = pre.shape[:2]
    out = []
    for c in range(4):
        ch = Image.fromarray(pre[..., c], "F").resize((w // factor, h // factor), Image.LANCZOS)
        out.append(np.asarray(ch, dtype=np.float32))
    rgb = np.stack(out[:3], axis=2)
    alpha = np.clip(out[3], 0, 255)
    safe = np.where(alpha > 0.5, alpha, 1.0)[..., None]
    rgb = np.where(alpha[..., None] > 0.5, rgb * 255.0 / safe, 0)
    res = np.zeros((h // factor, w // factor, 4), dtype=np.uint8)
    res[..., :3] = np.clip(np.round(rgb), 0, 255).astype(np.uint8)
    res[..., 3] = np.round(alpha).astype(np.uint8)
    return Image.fromarray(res, "RGBA")


def clean_alpha(img, threshold=3):
    """Makes nearly invisible pixels fully transparent (keeps quantised palettes clean)."""
    a = np.asarray(img).copy()
    low = a[..., 3] < threshold
    a[low] = 0
    return Image.fromarray(a, "RGBA")


def save_palette_png(img, path, dither=True):
    """Quantises to an 8-bit palette (with tRNS transparency when there is alpha) and saves."""
    d = Image.Dither.FLOYDSTEINBERG if dither else Image.Dither.NONE
    if img.mode == "RGBA" and np.asarray(img)[..., 3].min() < 255:
        q = clean_alpha(img).quantize(256, method=Image.Quantize.FASTOCTREE, dither=d)
    else:
        q = img.convert("RGB").quantize(256, method=Image.Quantize.MEDIANCUT, dither=d)
    q.save(path, optimize=True)
    return q


def stack_frames(frames):
    w, h = frames[0].size
    strip = Image.new("RGBA", (w, h * len(frames)), (0, 0, 0, 0))
    for i, f in enumerate(frames):
        assert f.size == (w, h)
        strip.paste(f, (0, i * h))
    return strip


def polar(cx, cy, r, deg):
    """Point at angle deg measured clockwise from twelve o'clock."""
    a = math.radians(deg)
    return cx + r * math.sin(a), cy - r * math.cos(a)
