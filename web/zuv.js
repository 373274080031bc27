// The intro in a page: loads the machine (WebAssembly) and its data files, shows its screen on a
// 4:3 canvas with sharp pixels, plays its sound through an AudioWorklet, and sends the page's keys
// to the PC's keyboard. zuv.run() gives headless runs (a virtual clock) for tests and embedders.
(function (global) {
  'use strict';

  const kDataFiles = ['qom1.zuv', 'QOM2.zuv', 'qom3.zuv', 'qom4.zuv', 'qom5.zuv', 'qom6.zuv',
                      'qom7.zuv'];
  const kRateHz = 48000;
  // The machine makes its sound this far ahead of the speaker: enough for a page whose thread
  // is late by a few frames now and then.
  const kLatencyFrames = 4096;
  const kModifierBits = { shift: 1, ctrl: 2, alt: 4, capsLock: 8, numLock: 16 };

  const scriptUrl = document.currentScript ? document.currentScript.src : location.href;
  const base = scriptUrl.slice(0, scriptUrl.lastIndexOf('/') + 1);

  function loadScript(url) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = url;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`cannot load ${url}`));
      document.head.appendChild(script);
    });
  }

  async function loadData(folder) {
    const files = {};
    await Promise.all(kDataFiles.map(async (name) => {
      const response = await fetch(folder + name);
      if (!response.ok) throw new Error(`cannot load the data file ${name} (${response.status})`);
      files[name] = new Uint8Array(await response.arrayBuffer());
    }));
    return files;
  }

  // A folder URL of this site; a folder elsewhere is refused, not fetched.
  async function sameSite(folder) {
    let url;
    try {
      url = new URL(folder, location.href);
    } catch (error) {
      throw new Error(`no such data folder: ${folder}`);
    }
    if (url.origin !== location.origin) throw new Error(`the data folder must be on this site: ${folder}`);
    return url.href.endsWith('/') ? url.href : `${url.href}/`;
  }

  // A new machine: the page's program with the data files in its /data folder. `hooks` are the
  // page's side of web/host/page_library.js; `output` gets every byte the program writes to its
  // standard output as it comes (the console's bytes, a last line without its end too).
  let programLoaded = null;
  async function makeMachine(data, hooks, output) {
    programLoaded = programLoaded || loadScript(base + 'zuv-page.js');
    await programLoaded;
    const module = await global.ZuvPage(Object.assign({
      locateFile: (path) => base + path,
      stdout: (byte) => output.push(byte),
      printErr: (text) => console.warn(text),
      zuvPresent: () => {},
      zuvSound: () => {},
      zuvOutputLatencyFrames: () => 0,
      zuvEnded: () => {},
    }, hooks));
    module.FS.mkdir('/data');
    for (const [name, bytes] of Object.entries(data)) module.FS.writeFile(`/data/${name}`, bytes);
    return module;
  }

  // --- The screen: the machine's picture on a 4:3 canvas, a whole-number upscale letterboxed into
  // the stage and a smooth final fit, so every pixel is as wide as its neighbours ---
  class Screen {
    constructor(canvas) {
      this.canvas = canvas;
      this.context = canvas.getContext('2d', { alpha: false });
      this.source = document.createElement('canvas');
      this.sourceContext = this.source.getContext('2d', { alpha: false });
      this.width = 320;
      this.height = 200;
      this.source.width = this.width;
      this.source.height = this.height;
      new ResizeObserver(() => this.fit()).observe(canvas.parentElement);
      addEventListener('resize', () => this.fit());
      this.fit();
    }

    // A new picture: drawn at the browser's next frame (it shows no more frames than that).
    show(rgba, width, height) {
      if (!this.image || this.image.width !== width || this.image.height !== height) {
        this.image = new ImageData(width, height);
      }
      this.image.data.set(rgba);
      if (!this.pending) {
        this.pending = true;
        requestAnimationFrame(() => {
          this.pending = false;
          if (this.image.width !== this.width || this.image.height !== this.height) {
            this.width = this.source.width = this.image.width;
            this.height = this.source.height = this.image.height;
            this.fit();
          }
          this.sourceContext.putImageData(this.image, 0, 0);
          this.draw();
        });
      }
    }

    fit() {
      const stage = this.canvas.parentElement;
      const boxWidth = Math.max(1, Math.min(stage.clientWidth, stage.clientHeight * 4 / 3));
      const boxHeight = boxWidth * 3 / 4;
      const ratio = devicePixelRatio || 1;
      this.canvas.style.width = `${Math.floor(boxWidth)}px`;
      this.canvas.style.height = `${Math.floor(boxHeight)}px`;
      // The smallest whole multiple of the picture that covers the box on the device's pixels.
      const across = Math.max(1, Math.ceil(boxWidth * ratio / this.width));
      const down = Math.max(1, Math.ceil(boxHeight * ratio / this.height));
      this.canvas.width = this.width * across;
      this.canvas.height = this.height * down;
      this.draw();
    }

    draw() {
      this.context.imageSmoothingEnabled = false;
      this.context.drawImage(this.source, 0, 0, this.canvas.width, this.canvas.height);
    }
  }

  // --- The speaker: the machine's sound through an AudioWorklet (web/audio.js) ---
  class Speaker {
    // Must be made within a user gesture: browsers let sound start only then.
    constructor() {
      this.context = new AudioContext({ sampleRate: kRateHz, latencyHint: 'interactive' });
      this.gain = this.context.createGain();
      this.gain.connect(this.context.destination);
      this.ready = this.context.audioWorklet.addModule(base + 'audio.js').then(() => {
        this.node = new AudioWorkletNode(this.context, 'zuv-speaker', {
          numberOfInputs: 0, outputChannelCount: [2],
          processorOptions: { latencyFrames: kLatencyFrames },
        });
        this.node.connect(this.gain);
        // What the speaker is given (before the mute), for the page's tests.
        this.analyser = this.context.createAnalyser();
        this.node.connect(this.analyser);
        return this.context.resume();
      });
    }

    // Frames between a frame the machine makes and the moment it is heard.
    latencyFrames() {
      const device = (this.context.outputLatency || 0) + (this.context.baseLatency || 0);
      return kLatencyFrames + Math.round(device * kRateHz);
    }

    // A port on which a worker can send the sound itself.
    soundPort() {
      const channel = new MessageChannel();
      this.node.port.postMessage({ port: channel.port1 }, [channel.port1]);
      return channel.port2;
    }

    play(stereo, firstFrame) {
      if (!this.node) return;
      const samples = new Float32Array(stereo.length);
      for (let i = 0; i < stereo.length; ++i) samples[i] = stereo[i] / 32768;
      this.node.port.postMessage({ first: firstFrame, samples }, [samples.buffer]);
    }

    // The loudest sample of the sound played just now (0 to 1).
    heard() {
      const samples = new Float32Array(this.analyser.fftSize);
      this.analyser.getFloatTimeDomainData(samples);
      return samples.reduce((peak, v) => Math.max(peak, Math.abs(v)), 0);
    }

    get muted() {
      return this.gain.gain.value === 0;
    }

    set muted(on) {
      this.gain.gain.value = on ? 0 : 1;
    }
  }

  function modifiers(event) {
    return (event.shiftKey ? kModifierBits.shift : 0) | (event.ctrlKey ? kModifierBits.ctrl : 0) |
           (event.altKey ? kModifierBits.alt : 0) |
           (event.getModifierState('CapsLock') ? kModifierBits.capsLock : 0) |
           (event.getModifierState('NumLock') ? kModifierBits.numLock : 0);
  }

  // Keys the browser keeps for itself (or should): they never reach the intro.
  function browserKey(event) {
    if (event.metaKey || event.code === 'F11' || event.code === 'F12') return true;
    return event.ctrlKey && ['KeyR', 'KeyW', 'KeyT', 'KeyN', 'KeyL', 'KeyQ', 'Tab'].includes(event.code);
  }

  // The console's bytes as a text of one character each (they are the PC's codes, not UTF-8).
  function bytesToText(bytes) {
    let text = '';
    for (let at = 0; at < bytes.length; at += 4096) {
      text += String.fromCharCode(...bytes.slice(at, at + 4096));
    }
    return text;
  }

  // The program's standard output as lines on the browser's console.
  function consoleLog() {
    let line = '';
    return {
      push: (byte) => {
        if (byte === 10) {
          console.log(line);
          line = '';
        } else if (byte !== 13) {
          line += String.fromCharCode(byte);
        }
      },
    };
  }

  // Calls an export of the machine with a text and numbers. Not through ccall: while the
  // program sleeps (Asyncify), ccall takes every call for an asynchronous one and returns a promise.
  function callWithText(machine, name, text, ...numbers) {
    const size = machine.lengthBytesUTF8(text) + 1;
    const pointer = machine._malloc(size);
    try {
      machine.stringToUTF8(text, pointer, size);
      return machine[name](pointer, ...numbers);
    } finally {
      machine._free(pointer);
    }
  }

  function download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  // --- Where the machine runs: 'main' (the page's thread, Asyncify), 'worker' (a worker,
  // Asyncify) or 'worker-blocking' (a worker that blocks in its waits; cross-origin isolated
  // pages only). Resolves to {key(code, modifiers), screenshot() -> PNG bytes or null} ---
  const kKeySlots = 32;  // the shared key ring of web/worker.js
  const kSlotInts = 12;

  async function startMachine(design, files, args, speaker, hooks) {
    if (design === 'main') {
      const machine = await makeMachine(files, {
        zuvPresent: hooks.present,
        zuvSound: (stereo, frames, first) => {
          let peak = 0;
          for (let i = 0; i < stereo.length; ++i) peak = Math.max(peak, Math.abs(stereo[i]));
          hooks.sound(frames, peak);
          speaker.play(stereo, first);
        },
        zuvOutputLatencyFrames: () => speaker.latencyFrames(),
        zuvEnded: hooks.ended,
      }, consoleLog());
      machine.callMain(args);
      return {
        key: (code, mods) => callWithText(machine, '_zuv_page_key', code, mods),
        screenshot: async () => {
          const path = '/screenshot.png';
          if (callWithText(machine, '_zuv_page_screenshot', path) !== 1) return null;
          const png = machine.FS.readFile(path);
          machine.FS.unlink(path);
          return png;
        },
      };
    }
    const blocking = design === 'worker-blocking';
    if (design !== 'worker' && !blocking) throw new Error(`no design ${design}`);
    if (blocking && !global.crossOriginIsolated) {
      throw new Error('the blocking worker needs a cross-origin isolated page (COOP and COEP headers)');
    }
    const worker = new Worker(base + 'worker.js');
    const log = consoleLog();
    const shared = blocking ? new Int32Array(new SharedArrayBuffer((3 + kKeySlots * kSlotInts) * 4)) : null;
    const port = speaker.soundPort();
    let shot = null;
    await new Promise((resolve, reject) => {
      worker.onmessage = (event) => {
        const m = event.data;
        if (m.type === 'frame') hooks.present(m.rgba, m.width, m.height, m.retrace);
        else if (m.type === 'sound') hooks.sound(m.frames, m.peak);
        else if (m.type === 'ended') hooks.ended(m.status);
        else if (m.type === 'stdout') log.push(m.byte);
        else if (m.type === 'printErr') console.warn(m.text);
        else if (m.type === 'screenshot' && shot) shot(m.png);
        else if (m.type === 'started') resolve();
        else if (m.type === 'failed') reject(new Error(m.message));
      };
      worker.postMessage({ type: 'start', base, data: files, args,
                           program: blocking ? 'zuv-page-blocking.js' : 'zuv-page.js',
                           latencyFrames: speaker.latencyFrames(), soundPort: port,
                           shared: shared && shared.buffer }, [port]);
    });
    const encoder = new TextEncoder();
    return {
      key: (code, mods) => {
        if (!blocking) {
          worker.postMessage({ type: 'key', code, modifiers: mods });
          return;
        }
        const written = Atomics.load(shared, 1);
        if (written - Atomics.load(shared, 2) >= kKeySlots) return;  // full: the key is lost
        const slot = 3 + (written % kKeySlots) * kSlotInts;
        const bytes = encoder.encode(code).slice(0, (kSlotInts - 2) * 4);
        new Uint8Array(shared.buffer, (slot + 2) * 4, (kSlotInts - 2) * 4).fill(0).set(bytes);
        shared[slot] = bytes.length;
        shared[slot + 1] = mods;
        Atomics.store(shared, 1, written + 1);
        Atomics.add(shared, 0, 1);
        Atomics.notify(shared, 0);
      },
      // The blocking worker never reads its messages while the intro runs.
      screenshot: () => blocking ? Promise.resolve(null) : new Promise((resolve) => {
        shot = resolve;
        worker.postMessage({ type: 'screenshot' });
      }),
    };
  }

  // --- The page ---
  async function page(doc, options = {}) {
    const stage = doc.getElementById('stage');
    const canvas = doc.getElementById('screen');
    const start = doc.getElementById('start');
    // What the page has done so far, for its tests: the last retrace shown and its size, the
    // sound frames played and their loudest sample, the exit status once the intro has ended.
    const state = global.zuv.state = { retrace: 0, width: 0, height: 0, soundFrames: 0, peak: 0,
                                       status: null, error: null, speaker: null };
    const screen = new Screen(canvas);
    const data = sameSite(options.data || base).then(loadData);
    data.catch((error) => { start.textContent = state.error = error.message; });
    let machine = null;
    let speaker = null;
    let retrace = 0;
    let muted = false;

    const toggleFullscreen = () => {
      if (doc.fullscreenElement) doc.exitFullscreen();
      else stage.requestFullscreen().catch(() => {});
    };
    doc.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
    doc.addEventListener('fullscreenchange', () => screen.fit());
    doc.getElementById('mute').addEventListener('click', (event) => {
      muted = !muted;
      event.currentTarget.setAttribute('aria-pressed', String(muted));
      event.currentTarget.textContent = muted ? 'Unmute' : 'Mute';
      if (speaker) speaker.muted = muted;
    });
    doc.getElementById('screenshot').addEventListener('click', async () => {
      const png = machine && await machine.screenshot();
      if (png) download(png, `zuv-intro-${String(retrace).padStart(6, '0')}.png`);
    });
    // Every key is the intro's: a button keeps no focus that Enter or Space would press again.
    for (const button of doc.querySelectorAll('#bar button')) {
      button.addEventListener('click', () => button.blur());
    }

    let started = false;
    const begin = async () => {
      if (started) return;
      started = true;
      speaker = state.speaker = new Speaker();  // within the gesture
      speaker.muted = muted;
      start.textContent = 'Loading...';
      try {
        const [files] = await Promise.all([data, speaker.ready]);
        const hooks = {
          present: (rgba, width, height, number) => {
            retrace = state.retrace = number;
            state.width = width;
            state.height = height;
            screen.show(rgba, width, height);
          },
          sound: (frames, peak) => {
            state.soundFrames += frames;
            state.peak = Math.max(state.peak, peak);
          },
          ended: (status) => { state.status = status; },
        };
        machine = await startMachine(options.design || 'main', files, options.args || [],
                                     speaker, hooks);
        start.hidden = true;
      } catch (error) {
        start.hidden = false;
        start.textContent = state.error = error.message;
      }
    };
    start.addEventListener('click', begin);
    doc.addEventListener('keydown', (event) => {
      if (browserKey(event)) return;
      event.preventDefault();
      if (event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter')) {
        if (!event.repeat) toggleFullscreen();
        return;
      }
      if (!started) {
        begin();  // the key that starts the intro is not the intro's
        return;
      }
      if (machine) machine.key(event.code, modifiers(event));
    });
  }

  // --- Headless runs on the machine's virtual clock, as the command line's --headless ---
  // options: seed, keys ("auto" or a script), shots (retrace numbers), record (every frame and
  // the sound), data (a folder URL or {name: bytes}), args (more command-line options).
  // Resolves to {status, stdout, ms, shots: {retrace: PNG bytes}, file(name)}.
  async function run(options = {}) {
    const data = typeof options.data === 'object' ? options.data
                                                   : await loadData(options.data || base);
    if (options.design && options.design !== 'main') return runInWorker(options, data);
    const output = [];
    let status = null;
    const machine = await makeMachine(data, { zuvEnded: (s) => { status = s; } }, output);
    const args = ['--headless', '--data', '/data', '--keys', options.keys || 'auto'];
    if (options.seed !== undefined) args.push('--seed', String(options.seed));
    const shots = options.shots || [];
    machine.FS.mkdir('/out');
    for (const n of shots) args.push('--screenshot', `${n}:/out/shot-${n}.png`);
    if (options.record) args.push('--record', '/out/');
    args.push(...(options.args || []));
    const begun = performance.now();
    const returned = machine.callMain(args);
    const ms = performance.now() - begun;
    const read = (name) => {
      try { return machine.FS.readFile(`/out/${name}`); } catch (error) { return null; }
    };
    const result = { status: status === null ? returned : status, stdout: bytesToText(output), ms,
                     shots: {}, file: read };
    for (const n of shots) result.shots[n] = read(`shot-${n}.png`);
    return result;
  }

  // A headless run in a worker (for measuring the designs): {status, stdout, ms} only.
  function runInWorker(options, data) {
    const blocking = options.design === 'worker-blocking';
    const worker = new Worker(base + 'worker.js');
    const args = ['--headless', '--data', '/data', '--keys', options.keys || 'auto'];
    if (options.seed !== undefined) args.push('--seed', String(options.seed));
    args.push(...(options.args || []));
    const output = [];
    return new Promise((resolve, reject) => {
      worker.onmessage = (event) => {
        const m = event.data;
        if (m.type === 'stdout') output.push(m.byte);
        else if (m.type === 'ran') {
          worker.terminate();
          resolve({ status: m.status, stdout: bytesToText(output), ms: m.ms });
        } else if (m.type === 'failed') {
          worker.terminate();
          reject(new Error(m.message));
        }
      };
      worker.postMessage({ type: 'start', base, data, args, headless: true,
                           program: blocking ? 'zuv-page-blocking.js' : 'zuv-page.js' });
    });
  }

  global.zuv = { page, run, state: null };
})(window);
