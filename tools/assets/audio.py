"""Reading 16-bit PCM WAV files and measuring them, with the standard library only."""
import array
import math
import sys
import wave


def read_wav(path):
    """Samples as floats in [-1, 1) (first channel) and the sample rate."""
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise ValueError(f"{path}: only 16-bit WAV is handled")
        channels, rate = w.getnchannels(), w.getframerate()
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    samples = data[::channels] if channels > 1 else data
    return [s / 32768.0 for s in samples], rate


def db(x):
    return 20 * math.log10(x) if x > 0 else -200.0


def window_rms(samples, rate, window_s):
    n = max(1, int(rate * window_s))
    out = []
    for i in range(0, len(samples), n):
        chunk = samples[i:i + n]
        out.append(math.sqrt(sum(s * s for s in chunk) / len(chunk)))
    return out, n


def active_span(samples, rate, threshold_db=-45.0, window_s=0.002):
    """First and last sample times whose short-window peak rises above the threshold."""
    limit = 10 ** (threshold_db / 20)
    n = max(1, int(rate * window_s))
    first = last = None
    for i in range(0, len(samples), n):
        if max(abs(s) for s in samples[i:i + n]) > limit:
            if first is None:
                first = i
            last = min(len(samples), i + n)
    if first is None:
        return None
    return first / rate, last / rate


def gated_rms_db(samples, rate, gate_below_loudest_db=20.0):
    """Loudness of the speaking part only: RMS over 20 ms windows within 20 dB of the
    loudest one, so pauses and tails don't make short words look quiet. The gate is
    relative, so the answer moves exactly with any gain applied."""
    rms, _ = window_rms(samples, rate, 0.02)
    if not rms or max(rms) <= 0:
        return -200.0
    gate = max(rms) * 10 ** (-gate_below_loudest_db / 20)
    loud = [r for r in rms if r >= gate]
    return db(math.sqrt(sum(r * r for r in loud) / len(loud)))


def peak_db(samples):
    return db(max((abs(s) for s in samples), default=0.0))


def _biquad(samples, b0, b1, b2, a0, a1, a2):
    b0, b1, b2, a1, a2 = b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0
    out = [0.0] * len(samples)
    x1 = x2 = y1 = y2 = 0.0
    for i, x in enumerate(samples):
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, x, y1, y
        out[i] = y
    return out


def k_weighted(samples, rate):
    """The ITU-R BS.1770 K-weighting (a +4 dB shelf above ~1.5 kHz and a 38 Hz
    high-pass), as two biquads derived for any sample rate."""
    w0 = 2 * math.pi * 1500.0 / rate
    a = 10 ** (4.0 / 40)
    alpha = math.sin(w0) / (2 * (1 / math.sqrt(2)))
    cos, sa = math.cos(w0), 2 * math.sqrt(a) * alpha
    shelf = _biquad(samples,
                    a * ((a + 1) + (a - 1) * cos + sa), -2 * a * ((a - 1) + (a + 1) * cos),
                    a * ((a + 1) + (a - 1) * cos - sa),
                    (a + 1) - (a - 1) * cos + sa, 2 * ((a - 1) - (a + 1) * cos),
                    (a + 1) - (a - 1) * cos - sa)
    w0 = 2 * math.pi * 38.0 / rate
    alpha, cos = math.sin(w0) / (2 * 0.5), math.cos(w0)
    return _biquad(shelf, (1 + cos) / 2, -(1 + cos), (1 + cos) / 2,
                   1 + alpha, -2 * cos, 1 - alpha)


def loudness_lufs(samples, rate):
    """Integrated loudness (BS.1770 / EBU R 128): mean square of the K-weighted
    signal over 400 ms blocks, 75 % overlap, gated at -70 LUFS and then 10 LU
    below the mean. A clip shorter than a block is one block."""
    z = k_weighted(samples, rate)
    block, hop = int(0.4 * rate), int(0.1 * rate)
    starts = range(0, max(1, len(z) - block + 1), hop)
    powers = []
    for s in starts:
        chunk = z[s:s + block]
        powers.append(sum(v * v for v in chunk) / max(1, len(chunk)))

    def lufs(p):
        return -0.691 + 10 * math.log10(p) if p > 0 else -200.0

    kept = [p for p in powers if lufs(p) > -70]
    if not kept:
        return -200.0
    gate = lufs(sum(kept) / len(kept)) - 10
    kept = [p for p in kept if lufs(p) > gate]
    return lufs(sum(kept) / len(kept))
