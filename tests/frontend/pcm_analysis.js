// The capture stream as the page receives it: base64 chunks of 44100 Hz stereo signed 16-bit
// little-endian PCM, whose boundaries need not fall on frames. Decodes, keeps the last window
// of left-channel samples, and measures level and dominant frequency.
'use strict';

const SAMPLE_RATE = 44100;
const BYTES_PER_FRAME = 4;
const WINDOW_FRAMES = 4096;

function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

class PcmStream {
  constructor(windowFrames = WINDOW_FRAMES) {
    this.left = new Float32Array(windowFrames);  // a ring of the newest samples, in [-1, 1)
    this.right = new Float32Array(windowFrames);
    this.next = 0;                               // where the next frame goes in the ring
    this.framesSeen = 0;
    this.bytesSeen = 0;
    this.carry = new Uint8Array(0);              // the bytes of an incomplete frame
  }

  // Takes one event payload; returns its decoded bytes.
  push(base64) {
    const chunk = decodeBase64(base64);
    this.bytesSeen += chunk.length;
    let bytes = chunk;
    if (this.carry.length) {
      bytes = new Uint8Array(this.carry.length + chunk.length);
      bytes.set(this.carry);
      bytes.set(chunk, this.carry.length);
    }
    const whole = bytes.length - (bytes.length % BYTES_PER_FRAME);
    const view = new DataView(bytes.buffer, bytes.byteOffset, whole);
    for (let offset = 0; offset < whole; offset += BYTES_PER_FRAME) {
      this.left[this.next] = view.getInt16(offset, true) / 32768;
      this.right[this.next] = view.getInt16(offset + 2, true) / 32768;
      this.next = (this.next + 1) % this.left.length;
    }
    this.framesSeen += whole / BYTES_PER_FRAME;
    this.carry = bytes.slice(whole);
    return chunk;
  }

  // The window's left channel, oldest sample first.
  window() {
    const n = this.left.length;
    const out = new Float32Array(n);
    out.set(this.left.subarray(this.next));
    out.set(this.left.subarray(0, this.next), n - this.next);
    return out;
  }

  // Root mean square of both channels over the window, in dBFS (-Infinity for silence).
  levelDb() {
    let sum = 0;
    for (let i = 0; i < this.left.length; i++) {
      sum += this.left[i] * this.left[i] + this.right[i] * this.right[i];
    }
    return 10 * Math.log10(sum / (2 * this.left.length));
  }
}

// In-place radix-2 FFT of real and imaginary parts (length a power of two).
function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let size = 2; size <= n; size <<= 1) {
    const step = -2 * Math.PI / size;
    for (let start = 0; start < n; start += size) {
      for (let k = 0; k < size / 2; k++) {
        const wr = Math.cos(step * k), wi = Math.sin(step * k);
        const a = start + k, b = a + size / 2;
        const tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
        re[b] = re[a] - tr; im[b] = im[a] - ti;
        re[a] += tr; im[a] += ti;
      }
    }
  }
}

// The magnitude spectrum of a Hann-windowed block.
function spectrum(samples) {
  const n = samples.length;
  const re = new Float64Array(n), im = new Float64Array(n);
  for (let i = 0; i < n; i++) re[i] = samples[i] * (0.5 - 0.5 * Math.cos(2 * Math.PI * i / n));
  fft(re, im);
  const magnitude = new Float64Array(n / 2);
  for (let k = 0; k < n / 2; k++) magnitude[k] = Math.hypot(re[k], im[k]);
  return magnitude;
}

// The strongest frequency in Hz, refined between bins by a parabola through the log
// magnitudes; null for silence.
function dominantFrequency(samples) {
  const magnitude = spectrum(samples);
  let peak = 1;
  for (let k = 2; k < magnitude.length - 1; k++) if (magnitude[k] > magnitude[peak]) peak = k;
  if (magnitude[peak] < 1e-6) return null;
  const [a, b, c] = [magnitude[peak - 1], magnitude[peak], magnitude[peak + 1]].map(
      (m) => Math.log(m + 1e-12));
  const offset = 0.5 * (a - c) / (a - 2 * b + c);
  return (peak + offset) * SAMPLE_RATE / samples.length;
}

// The magnitude at a frequency, from the bin nearest to it.
function magnitudeAt(samples, hz) {
  return spectrum(samples)[Math.round(hz * samples.length / SAMPLE_RATE)];
}
