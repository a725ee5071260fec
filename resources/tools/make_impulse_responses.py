#!/usr/bin/python3
"""Synthesises the six machine impulse responses.

Each response is a cascade of IIR sections designed with the bilinear transform
(minimum-phase unless all-pass sections are added on purpose), taken as an impulse
response at the file's rate, optionally given a low-level decaying noise tail
(seeded, filtered by the same sections),
scaled so that its gain at 1 kHz is 1 / (the machine's output gain), faded over its
last 5 ms with a half-Hann window and written as 24-bit PCM WAV.

Every high-pass is a first-order section.
Every file is measured again after quantisation and the acceptance figures are
asserted, so a run that finishes has produced files that meet them. Machine D is
loaded with the convolution's trimming, so its figures are asserted after that
trimming as well.
"""

import math
import os
import struct
import sys

import numpy as np
from scipy import signal

OUT_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

FULL_SCALE = 2 ** 23

# The plug-in's convolution cuts whatever lies below -80 dB full scale at both ends of a
# response that it loads with trimming (compared in single precision).
TRIM_THRESHOLD = np.float32(10 ** (-80 / 20))


# ----------------------------------------------------------------------------- sections
def biquad_sos(b, a):
    b = np.asarray(b, dtype=np.float64) / a[0]
    a = np.asarray(a, dtype=np.float64) / a[0]
    return np.concatenate([b, a]).reshape(1, 6)


def high_shelf(f0, gain_db, fs, slope=1.0):
    A = 10 ** (gain_db / 40)
    w0 = 2 * math.pi * f0 / fs
    alpha = math.sin(w0) / 2 * math.sqrt((A + 1 / A) * (1 / slope - 1) + 2)
    c = math.cos(w0)
    sa = 2 * math.sqrt(A) * alpha
    b = [A * ((A + 1) + (A - 1) * c + sa), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - sa)]
    a = [(A + 1) - (A - 1) * c + sa, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - sa]
    return biquad_sos(b, a)


def low_shelf(f0, gain_db, fs, slope=1.0):
    A = 10 ** (gain_db / 40)
    w0 = 2 * math.pi * f0 / fs
    alpha = math.sin(w0) / 2 * math.sqrt((A + 1 / A) * (1 / slope - 1) + 2)
    c = math.cos(w0)
    sa = 2 * math.sqrt(A) * alpha
    b = [A * ((A + 1) - (A - 1) * c + sa), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - sa)]
    a = [(A + 1) + (A - 1) * c + sa, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - sa]
    return biquad_sos(b, a)


def peaking(f0, gain_db, q, fs):
    A = 10 ** (gain_db / 40)
    w0 = 2 * math.pi * f0 / fs
    alpha = math.sin(w0) / (2 * q)
    c = math.cos(w0)
    b = [1 + alpha * A, -2 * c, 1 - alpha * A]
    a = [1 + alpha / A, -2 * c, 1 - alpha / A]
    return biquad_sos(b, a)


def all_pass(f0, q, fs):
    w0 = 2 * math.pi * f0 / fs
    alpha = math.sin(w0) / (2 * q)
    c = math.cos(w0)
    b = [1 - alpha, -2 * c, 1 + alpha]
    a = [1 + alpha, -2 * c, 1 - alpha]
    return biquad_sos(b, a)


def high_pass_1st(fc, fs):
    return signal.butter(1, fc, "highpass", fs=fs, output="sos")


def elliptic_low_pass(order, ripple_db, stop_db, edge, fs):
    return signal.ellip(order, ripple_db, stop_db, edge, "lowpass", fs=fs, output="sos")


def ladder_low_pass(fc, k, fs):
    """Four equal one-pole stages in a feedback loop: H(s) = (1 + k) / ((1 + s/wc)^4 + k)."""
    wc = 2 * math.pi * fc
    den = np.poly1d([1 / wc, 1]) ** 4 + k
    b, a = signal.bilinear([1 + k], den.coeffs, fs)
    return signal.tf2sos(b, a)


# ----------------------------------------------------------------------------- measuring
def gain_at(h, f, fs):
    n = np.arange(len(h))
    return abs(np.sum(h * np.exp(-2j * math.pi * f / fs * n)))


def db(x):
    return 20 * math.log10(max(x, 1e-30))


def spectrum(h, fs):
    """Magnitude response on a fine grid from a zero-padded FFT."""
    n = 1 << int(math.ceil(math.log2(len(h) * 4)))
    n = max(n, 1 << 17)
    mag = np.abs(np.fft.rfft(h, n))
    freqs = np.arange(len(mag)) * fs / n
    return freqs, mag


def band_max_db(h, fs, lo, hi, ref):
    freqs, mag = spectrum(h, fs)
    sel = (freqs >= lo) & (freqs <= hi)
    return db(mag[sel].max() / ref)


def band_min_db(h, fs, lo, hi, ref):
    freqs, mag = spectrum(h, fs)
    sel = (freqs >= lo) & (freqs <= hi)
    return db(mag[sel].min() / ref)


def minus3_point(h, fs):
    """First frequency above 1 kHz where the response falls 3 dB below its 1 kHz gain."""
    freqs, mag = spectrum(h, fs)
    ref = gain_at(h, 1000.0, fs)
    idx = np.nonzero((freqs > 1000.0) & (mag < ref * 10 ** (-3 / 20)))[0]
    return float(freqs[idx[0]])


# ----------------------------------------------------------------------------- building
def response(sos_list, length):
    sos = np.concatenate(sos_list, axis=0)
    x = np.zeros(length)
    x[0] = 1.0
    return signal.sosfilt(sos, x)


def noise_tail(sos_list, length, fs, level_db, tau, peak, seed):
    """Decaying white noise, level_db below the response's peak (RMS at its start), passed
    through the machine's own sections so that it stays inside the machine's band."""
    rng = np.random.default_rng(seed)
    t = np.arange(length) / fs
    noise = rng.standard_normal(length) * peak * 10 ** (level_db / 20) * np.exp(-t / tau)
    return signal.sosfilt(np.concatenate(sos_list, axis=0), noise)


def half_hann_fade(h, fs):
    n = int(round(0.005 * fs))
    out = h.copy()
    ramp = 0.5 * (1 + np.cos(np.pi * np.arange(1, n + 1) / n))  # falls from ~1 to 0
    out[-n:] *= ramp
    return out


def finish(h, fs, gain_1k):
    h = h * (gain_1k / gain_at(h, 1000.0, fs))
    return half_hann_fade(h, fs)


def quantise(h):
    q = np.round(h * FULL_SCALE)
    assert np.all(np.abs(q) < FULL_SCALE), "sample magnitude must stay below 1"
    return q.astype(np.int64)


def write_wav(path, channels, fs):
    """Writes an uncompressed WAVE_FORMAT_PCM file with 24-bit samples."""
    frames = len(channels[0])
    nch = len(channels)
    inter = np.stack(channels, axis=1).reshape(-1)
    data = bytearray()
    for v in inter.tolist():
        data += int(v & 0xFFFFFF).to_bytes(3, "little")
    fmt = struct.pack("<HHIIHH", 1, nch, fs, fs * nch * 3, nch * 3, 24)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + bytes(data)
    if len(data) % 2:
        body += b"\0"
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
    assert frames * nch * 3 == len(data)


def read_back(channels):
    return [c.astype(np.float64) / FULL_SCALE for c in channels]


def trimmed(x):
    """The response as the convolution loads it with trimming: cut at both ends to the
    first and last sample at or above -80 dB full scale."""
    above = np.nonzero(np.abs(x.astype(np.float32)) >= TRIM_THRESHOLD)[0]
    return x[above[0]: above[-1] + 1]


def check(cond, what):
    if not cond:
        raise AssertionError(what)


# ----------------------------------------------------------------------------- machines
def machine_a():
    fs, n = 44100, 5032
    sos = [elliptic_low_pass(7, 0.3, 60, 17500, fs), high_shelf(12000, -1.5, fs), low_shelf(90, 1.0, fs),
           high_pass_1st(8, fs)]
    h = response(sos, n)
    h = h + noise_tail(sos, n, fs, -66, 0.015, np.abs(h).max(), seed=0xA)
    h = finish(h, fs, 1 / 2.0)
    q = quantise(h)
    (x,) = read_back([q])
    ref = gain_at(x, 1000, fs)
    check(abs(db(ref) - (-6.0)) <= 0.1, "A 1 kHz level")
    f3 = minus3_point(x, fs)
    check(17000 <= f3 <= 18000, "A -3 dB point %.0f" % f3)
    check(band_max_db(x, fs, 20000, 22000, ref) <= -60, "A stopband")
    g60 = db(gain_at(x, 60, fs) / ref)
    check(0.3 <= g60 <= 1.0, "A 60 Hz %.2f" % g60)
    peak = np.abs(x).max()
    check(peak <= 0.5, "A peak")
    tail = np.abs(x[-int(0.010 * fs):]).max()
    check(tail <= peak * 10 ** (-90 / 20), "A tail")
    return "MPC60A.wav", [q], fs, n


def machine_b():
    fs, n = 96000, 10194
    chans = []
    for cut_scale, trim_db in ((1.0, 0.0), (1.005, -0.05)):
        ell = signal.ellip(8, 0.1, 70, 20000 * cut_scale, "lowpass", fs=fs, output="sos")
        sos = [ell, high_shelf(14000, -0.8, fs), high_pass_1st(5, fs)]
        h = response(sos, n)
        chans.append(finish(h, fs, 10 ** (trim_db / 20)))
    q = [quantise(c) for c in chans]
    x = read_back(q)
    for c in x:
        ref = gain_at(c, 1000, fs)
        check(abs(db(ref)) <= 0.1, "B 1 kHz")
        check(db(gain_at(c, 20000, fs) / ref) >= -0.8, "B 20 kHz")
        f3 = minus3_point(c, fs)
        check(20200 <= f3 <= 20700, "B -3 dB point %.0f" % f3)
        check(db(gain_at(c, 22050, fs) / ref) <= -25, "B 22.05 kHz")
        check(band_max_db(c, fs, 24100, 48000, ref) <= -70, "B stopband")
    fl, ml = spectrum(x[0], fs)
    _, mr = spectrum(x[1], fs)
    sel = (fl >= 10) & (fl <= 18000)
    check(np.max(np.abs(20 * np.log10(ml[sel] / mr[sel]))) <= 0.1, "B channel match")
    return "AKAI S1000.wav", q, fs, n


def machine_c():
    fs, n = 96000, 60328
    sos = [ladder_low_pass(10500, 1.0, fs), high_pass_1st(2, fs), low_shelf(120, 1.5, fs)]
    h = response(sos, n)
    h = h + noise_tail(sos, n, fs, -66, 0.030, np.abs(h).max(), seed=0xC)
    h = finish(h, fs, 1.0)
    q = quantise(h)
    (x,) = read_back([q])
    ref = gain_at(x, 1000, fs)
    check(abs(db(ref)) <= 0.1, "C 1 kHz")
    bump = band_max_db(x, fs, 6000, 6500, ref)
    check(1.8 <= bump <= 2.6, "C bump %.2f" % bump)
    f3 = minus3_point(x, fs)
    check(9500 <= f3 <= 10500, "C -3 dB point %.0f" % f3)
    g = db(gain_at(x, 13020, fs) / ref)
    check(-13 <= g <= -8, "C 13.02 kHz %.2f" % g)
    g = db(gain_at(x, 20000, fs) / ref)
    check(-30 <= g <= -20, "C 20 kHz %.2f" % g)
    check(db(gain_at(x, 26000, fs) / ref) <= -35, "C 26 kHz")
    g = db(gain_at(x, 20, fs) / ref)
    check(0.5 <= g <= 2.0, "C 20 Hz %.2f" % g)
    return "SP1200_1_dc.wav", [q, q.copy()], fs, n


def machine_d():
    """The 7 Hz high-pass leaves a tail that falls below -80 dB full scale after about
    46 ms, long before the file ends. The convolution, which loads D with trimming, would
    cut it there and with it the high-pass (ripple 0.68 dB, DC only 18 dB down). So a faint
    copy of the low-pass response, 52 dB below it, sits just before the final fade: it
    keeps the response above the trimming threshold into the fade at every host rate up
    to 192 kHz (where the resampled response is 4.4 times smaller), and as a copy of the
    response itself it adds no stop-band content, only a comb of +-0.02 dB. The elliptic
    ripple of 0.4 dB leaves room for that comb and the high-pass within the 0.5 dB target."""
    fs, n = 44100, 4429
    low_pass = elliptic_low_pass(7, 0.4, 60, 8000, fs)
    sos = [low_pass, high_pass_1st(7, fs)]
    h = response(sos, n)
    h = h + noise_tail(sos, n, fs, -84, 0.010, np.abs(h).max(), seed=0xD)
    fade_start = n - int(round(0.005 * fs))
    marker = fade_start - 16
    h[marker:] += 10 ** (-52 / 20) * response([low_pass], n - marker)
    target = 1 / 1.3
    chans = [finish(h, fs, target), finish(h, fs, target * 10 ** (-0.05 / 20))]
    q = [quantise(c) for c in chans]
    x = read_back(q)
    for i, c in enumerate(x):
        for what, y in (("file", c), ("trimmed", trimmed(c))):
            ref = gain_at(y, 1000, fs)
            check(abs(db(ref) - (-2.28 - 0.05 * i)) <= 0.1, "D 1 kHz (%s)" % what)
            ripple = band_max_db(y, fs, 20, 7500, ref) - band_min_db(y, fs, 20, 7500, ref)
            check(ripple <= 0.5, "D ripple %.3f (%s)" % (ripple, what))
            f3 = minus3_point(y, fs)
            check(8000 <= f3 <= 8300, "D -3 dB point %.0f (%s)" % (f3, what))
            check(db(gain_at(y, 9000, fs) / ref) <= -35, "D 9 kHz (%s)" % what)
            check(band_max_db(y, fs, 10000, 22050, ref) <= -55, "D stopband (%s)" % what)
        above = np.nonzero(np.abs(c.astype(np.float32)) >= TRIM_THRESHOLD)[0]
        check(above[0] == 0 and above[-1] >= fade_start, "D: the trimming cuts only into the fade")
    return "EPS16_11_8K.wav", q, fs, n


def machine_e():
    fs, n = 44100, 6337
    sos = [elliptic_low_pass(7, 0.5, 55, 13500, fs), high_shelf(9000, -1.5, fs), peaking(180, 1.0, 0.7, fs),
           high_pass_1st(10, fs)]
    h = response(sos, n)
    h = h + noise_tail(sos, n, fs, -70, 0.020, np.abs(h).max(), seed=0xE)
    h = finish(h, fs, 1 / 0.8)
    q = quantise(h)
    (x,) = read_back([q])
    ref = gain_at(x, 1000, fs)
    check(abs(db(ref) - 1.94) <= 0.1, "E 1 kHz")
    g = db(gain_at(x, 13000, fs) / ref)
    check(-2.5 <= g <= -1.5, "E 13 kHz %.2f" % g)
    f3 = minus3_point(x, fs)
    check(13300 <= f3 <= 13800, "E -3 dB point %.0f" % f3)
    check(band_max_db(x, fs, 15000, 22050, ref) <= -50, "E stopband")
    g = db(gain_at(x, 180, fs) / ref)
    check(0.7 <= g <= 1.3, "E 180 Hz %.2f" % g)
    return "ROLANDS550.wav", [q], fs, n


def machine_f():
    fs, n = 44100, 3387
    sos = [signal.butter(3, 4600, "lowpass", fs=fs, output="sos"), high_pass_1st(45, fs), peaking(1500, 1.5, 0.8, fs)]
    for f0 in (900, 1800, 3000, 4200):
        sos += [all_pass(f0, 0.7, fs), all_pass(f0, 0.7, fs)]
    h = response(sos, n)
    h = finish(h, fs, 1 / 0.12)
    q = quantise(h)
    (x,) = read_back([q])
    ref = gain_at(x, 1000, fs)
    check(abs(db(ref) - 18.4) <= 0.1, "F 1 kHz")
    f3 = minus3_point(x, fs)
    check(4200 <= f3 <= 4600, "F -3 dB point %.0f" % f3)
    g = db(gain_at(x, 5500, fs) / ref)
    check(-9 <= g <= -5, "F 5.5 kHz %.2f" % g)
    g = db(gain_at(x, 7000, fs) / ref)
    check(-16 <= g <= -10, "F 7 kHz %.2f" % g)
    check(db(gain_at(x, 10100, fs) / ref) <= -22, "F 10.1 kHz")
    g = db(gain_at(x, 50, fs) / ref)
    check(-4 <= g <= -2, "F 50 Hz %.2f" % g)
    check(np.abs(x).max() <= 0.9, "F peak %.3f" % np.abs(x).max())
    return "SK200line.wav", [q, q.copy()], fs, n


def main():
    for make in (machine_a, machine_b, machine_c, machine_d, machine_e, machine_f):
        name, chans, fs, n = make()
        assert all(len(c) == n for c in chans)
        write_wav(os.path.join(OUT_DIR, name), chans, fs)
        print("wrote %s (%d ch, %d Hz, %d frames, peak %.3f)" % (name, len(chans), fs, n,
                                                                  max(np.abs(c).max() for c in chans) / FULL_SCALE))


if __name__ == "__main__":
    sys.exit(main())
