// The golden runs' hashes (tests/golden/intro.hashes) of a recording: FNV-1a of a frame's pixel
// indices then its palette, as decoded from its PNG (not of how it was compressed), and of
// audio.wav's bytes. For node and for a page: `inflate` turns zlib bytes into bytes.

const kOffset = 0xcbf29ce484222325n;
const kPrime = 0x100000001b3n;
const kMask = (1n << 64n) - 1n;

export function fnv1a(bytes, hash = kOffset) {
  // 32-bit halves instead of BigInt per byte: a recording's sound is megabytes.
  let hi = Number(hash >> 32n) >>> 0;
  let lo = Number(hash & 0xffffffffn) >>> 0;
  for (let i = 0; i < bytes.length; ++i) {
    lo = (lo ^ bytes[i]) >>> 0;
    // (hi:lo) * 0x100000001b3 mod 2^64 = (hi:lo) * 0x1b3 + (lo << 40)
    const loLow = (lo & 0xffff) * 0x1b3;
    const loHigh = (lo >>> 16) * 0x1b3 + (loLow >>> 16);
    const newLo = ((loHigh & 0xffff) << 16) | (loLow & 0xffff);
    const carry = Math.floor(loHigh / 0x10000);
    hi = (Math.imul(hi, 0x1b3) + carry + (lo << 8)) >>> 0;
    lo = newLo >>> 0;
  }
  return (BigInt(hi) << 32n) | BigInt(lo);
}

export function hex(value) {
  return (value & kMask).toString(16).padStart(16, '0');
}

// zlib bytes into bytes with the browser's own streams, for `inflate` in a page.
export async function inflateInPage(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// A headless run in a page of the site with `options` (zuv.run's), as the golden hashes see it:
// {status, console, shots: {n: frame hash}, wav: FNV-1a of the held recording's WAV, trace}. For
// a driver to hand to the page: it reaches this module again as /test/golden.mjs.
export async function headlessRunInPage(options) {
  const { frameHash, heldRecordingWav, fnv1a, hex, inflateInPage } = await import('/test/golden.mjs');
  const run = await zuv.run(Object.assign({ headless: true }, options));
  const shots = {};
  for (const [n, png] of Object.entries(run.shots)) shots[n] = await frameHash(png, inflateInPage);
  const last = JSON.parse(run.trace[run.trace.length - 1]).retrace;
  return { status: run.status, console: run.console, shots, trace: run.trace,
           wav: run.wav && hex(fnv1a(heldRecordingWav(run.wav, last))) };
}

// An indexed 8-bit PNG's palette and pixels (every filter type; no interlacing, as we write them).
export async function decodeIndexedPng(png, inflate) {
  const view = new DataView(png.buffer, png.byteOffset, png.byteLength);
  const signature = [137, 80, 78, 71, 13, 10, 26, 10];
  if (png.length < 8 || signature.some((b, i) => png[i] !== b)) throw new Error('not a PNG');
  let width = 0, height = 0, palette = new Uint8Array(0);
  const chunks = [];
  for (let at = 8; at + 8 <= png.length;) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(...png.subarray(at + 4, at + 8));
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = view.getUint32(at + 8);
      height = view.getUint32(at + 12);
      if (data[8] !== 8 || data[9] !== 3 || data[12] !== 0) throw new Error('not 8-bit indexed');
    } else if (type === 'PLTE') {
      palette = data.slice();
    } else if (type === 'IDAT') {
      chunks.push(data);
    } else if (type === 'IEND') {
      break;
    }
    at += 12 + length;
  }
  const packed = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
  chunks.reduce((at, c) => (packed.set(c, at), at + c.length), 0);
  const raw = await inflate(packed);
  if (raw.length !== (width + 1) * height) throw new Error('PNG data of the wrong size');
  const pixels = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const line = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    const out = pixels.subarray(y * width, (y + 1) * width);
    const up = y > 0 ? pixels.subarray((y - 1) * width, y * width) : new Uint8Array(width);
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? out[x - 1] : 0, b = up[x], c = x > 0 ? up[x - 1] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error('bad PNG filter');
      out[x] = (line[x] + predictor) & 0xff;
    }
  }
  return { width, height, palette, pixels };
}

export async function frameHash(png, inflate) {
  const image = await decodeIndexedPng(png, inflate);
  return hex(fnv1a(image.palette, fnv1a(image.pixels)));
}

// The lines of intro.hashes for a recording: `read(name)` gives a file's bytes or null.
export async function recordingHashes(expectedLines, read, inflate) {
  const lines = [];
  for (const line of expectedLines) {
    const [what] = line.split(' ');
    if (what === 'audio') {
      const wav = await read('audio.wav');
      lines.push(`audio ${wav ? hex(fnv1a(wav)) : 'missing'}`);
    } else {
      const png = await read(`${what.padStart(6, '0')}.png`);
      lines.push(`${what} ${png ? await frameHash(png, inflate) : 'missing'}`);
    }
  }
  return lines;
}

// The golden run's audio.wav is a --record folder's: the run's sound, then silence under the last
// screen the recording holds for 211 retraces more (3 s, hosts::kHeldRetraces). The same file
// from the run's sound alone (--sound) and its last retrace, for comparing with it.
export function heldRecordingWav(wav, lastRetrace) {
  const retraceUs = (n) => Math.floor(n * 1e9 / 70086);
  const frames = Math.floor(retraceUs(lastRetrace + 211) * 48000 / 1e6);
  const dataBytes = Math.max(frames * 4, wav.length - 44);
  const out = new Uint8Array(44 + dataBytes);
  out.set(wav);
  const view = new DataView(out.buffer);
  view.setUint32(4, 36 + dataBytes, true);
  view.setUint32(40, dataBytes, true);
  return out;
}
