// The machine in a Web Worker: the page's program runs here and posts its screens to the page and
// its sound straight to the page's AudioWorklet; keys come from the page. With the Asyncify build
// (zuv-page.js) the program's waits return to this worker's event loop, where the page's messages
// arrive. With the blocking build (zuv-page-blocking.js) its waits block on a shared cell, which
// needs a cross-origin isolated page; its keys come through shared memory then.
'use strict';

// The shared memory of the blocking build (Int32): [0] a counter the page bumps to wake the
// machine, [1] keys written, [2] keys read, then kKeySlots slots of kSlotInts each: the code's
// length, the modifier bits, the code's bytes.
const kKeySlots = 32;
const kSlotInts = 12;
const kCodeBytes = (kSlotInts - 2) * 4;

let machine = null;
let shared = null;
const decoder = new TextDecoder();

function callWithText(name, text, ...numbers) {
  const size = machine.lengthBytesUTF8(text) + 1;
  const pointer = machine._malloc(size);
  try {
    machine.stringToUTF8(text, pointer, size);
    return machine[name](pointer, ...numbers);
  } finally {
    machine._free(pointer);
  }
}

function takeSharedKeys() {
  while (Atomics.load(shared, 2) !== Atomics.load(shared, 1)) {
    const read = Atomics.load(shared, 2);
    const slot = 3 + (read % kKeySlots) * kSlotInts;
    const length = shared[slot];
    const bytes = new Uint8Array(shared.buffer, (slot + 2) * 4, Math.min(length, kCodeBytes)).slice();
    callWithText('_zuv_page_key', decoder.decode(bytes), shared[slot + 1]);
    Atomics.store(shared, 2, read + 1);
  }
}

async function start(message) {
  importScripts(message.base + message.program);
  if (message.shared) shared = new Int32Array(message.shared);
  const sound = message.soundPort;
  machine = await self.ZuvPage({
    locateFile: (path) => message.base + path,
    stdout: (byte) => postMessage({ type: 'stdout', byte }),
    printErr: (text) => postMessage({ type: 'printErr', text }),
    zuvPresent: (rgba, width, height, retrace) => {
      const pixels = rgba.slice();
      postMessage({ type: 'frame', rgba: pixels, width, height, retrace }, [pixels.buffer]);
    },
    zuvSound: (stereo, frames, first) => {
      const samples = new Float32Array(stereo.length);
      let peak = 0;
      for (let i = 0; i < stereo.length; ++i) {
        samples[i] = stereo[i] / 32768;
        peak = Math.max(peak, Math.abs(stereo[i]));
      }
      if (sound) sound.postMessage({ first, samples }, [samples.buffer]);
      postMessage({ type: 'sound', frames, peak });
    },
    zuvOutputLatencyFrames: () => message.latencyFrames,
    zuvEnded: (status) => postMessage({ type: 'ended', status }),
    zuvBlock: (ms) => {
      Atomics.wait(shared, 0, Atomics.load(shared, 0), ms);
      takeSharedKeys();
    },
  });
  machine.FS.mkdir('/data');
  for (const [name, bytes] of Object.entries(message.data)) machine.FS.writeFile(`/data/${name}`, bytes);
  if (message.headless) {
    // A headless run: nothing waits, the call returns with the run's status.
    const begun = performance.now();
    const status = machine.callMain(message.args);
    postMessage({ type: 'ran', status, ms: performance.now() - begun });
    return;
  }
  postMessage({ type: 'started' });
  machine.callMain(message.args);
}

self.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'start') {
    start(message).catch((error) => postMessage({ type: 'failed', message: String(error) }));
  } else if (message.type === 'key' && machine) {
    callWithText('_zuv_page_key', message.code, message.modifiers);
  } else if (message.type === 'screenshot' && machine) {
    const path = '/screenshot.png';
    const png = callWithText('_zuv_page_screenshot', path) === 1 ? machine.FS.readFile(path) : null;
    postMessage({ type: 'screenshot', png }, png ? [png.buffer] : []);
  }
};
