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
