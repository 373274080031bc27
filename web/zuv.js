// The intro in a page: loads the program (WebAssembly) and its data files once, runs it live on a
// 4:3 canvas with sharp pixels, its sound through an AudioWorklet and the page's keys to the PC's
// keyboard, or headless on the program's virtual clock. window.zuv is the script interface:
//   await zuv.ready;
//   const r = await zuv.run({ seed: 1996, keys: 'auto', headless: true, shots: [1400], audio: true,
//                             data: { 'qom7.zuv': null } });
//   // r = { status, console, shots: { 1400: PNG bytes }, wav: WAV bytes, trace: [lines], ... }
(function (global) {
  'use strict';

  const kDataFiles = ['qom1.zuv', 'QOM2.zuv', 'qom3.zuv', 'qom4.zuv', 'qom5.zuv', 'qom6.zuv',
                      'qom7.zuv'];
  const kRateHz = 48000;
  const kRetraceMs = 1000 / 70.086;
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

  // --- The program and its data, loaded once; every run is a new instance of the program ---

  async function compileProgram() {
    const url = base + 'zuv-page.wasm';
    try {
      return await WebAssembly.compileStreaming(fetch(url));
    } catch (error) {
      // A server that does not call it application/wasm: compiled from its bytes then.
      const response = await fetch(url);
      if (!response.ok) throw new Error(`cannot load ${url} (HTTP ${response.status})`);
      return WebAssembly.compile(await response.arrayBuffer());
    }
  }

  // The data files as the site has them: a file the server does not have (404) is left out, and
  // the run meets it missing as the PC would; a server that fails otherwise stops the page.
  async function loadData() {
    const files = new Map();
    await Promise.all(kDataFiles.map(async (name) => {
      let response;
      try {
        response = await fetch(base + name);
      } catch (error) {
        throw new Error(`cannot load the data file ${name}: ${error.message}`);
      }
      if (response.status === 404 || response.status === 410) return;
      if (!response.ok) throw new Error(`cannot load the data file ${name} (HTTP ${response.status})`);
      files.set(name, new Uint8Array(await response.arrayBuffer()));
    }));
    return files;
  }

  let loaded = null;
  function load() {
    loaded = loaded || Promise.all([loadScript(base + 'zuv-page.js'), compileProgram(), loadData()])
      .then(([, wasm, files]) => ({ wasm, files }));
    return loaded;
  }

  function asBytes(value, name) {
    if (value instanceof Uint8Array) return value;
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    throw new TypeError(`data file ${name}: bytes (Uint8Array or ArrayBuffer) or null, not ${typeof value}`);
  }

  // The data folder of one run: the site's files, with `overrides` ({name: bytes or null}) put in
  // or taken out. A name is one plain file name of the folder: nothing that could name another.
  function dataFor(files, overrides) {
    const data = new Map(files);
    for (const [name, bytes] of Object.entries(overrides || {})) {
      if (name.length === 0 || name.length > 255 || /[/\\\0]/.test(name) || name === '.' || name === '..') {
        throw new Error(`data file names are plain file names, not '${name}'`);
      }
      // The PC matches names without regard to case: an override replaces the file it would find.
      for (const existing of [...data.keys()]) {
        if (existing.toLowerCase() === name.toLowerCase()) data.delete(existing);
      }
      if (bytes !== null && bytes !== undefined) data.set(name, asBytes(bytes, name));
    }
    return data;
  }

  // The command line of a run: the program's own options.
  function argsFor(options, headless) {
    const args = headless ? ['--headless'] : [];
    args.push('--data', '/data', '--trace', '/out/trace.jsonl');
    if (options.seed !== undefined && options.seed !== null) args.push('--seed', String(options.seed));
    if (options.keys !== undefined && options.keys !== null) args.push('--keys', String(options.keys));
    for (const n of options.shots || []) {
      if (!Number.isSafeInteger(n) || n < 0) throw new Error(`shots are retrace numbers, not ${n}`);
      args.push('--screenshot', `${n}:/out/shot-${n}.png`);
    }
    if (options.audio) args.push('--sound', '/out/audio.wav');
    if (options.args) args.push(...options.args.map(String));
    return args;
  }

  // The console's bytes as a text of one character each (they are the PC's codes, not UTF-8).
  function bytesToText(bytes) {
    let text = '';
    for (let at = 0; at < bytes.length; at += 4096) {
      text += String.fromCharCode(...bytes.slice(at, at + 4096));
    }
    return text;
  }

  // Lines of the program's standard error on the browser's console, as warnings.
  function lineLogger(lines) {
    let line = '';
    return (byte) => {
      if (byte === 10) {
        console.warn(line);
        lines.push(line);
        line = '';
      } else if (byte !== null) {
        line += String.fromCharCode(byte);
      }
    };
  }

  // A new instance of the program with `data` in its /data folder. `hooks` are the page's side of
  // src/hosts/web/page_library.js.
  async function instance(data, hooks) {
    const { wasm } = await load();
    const output = [];
    const errors = [];
    const module = await global.ZuvPage(Object.assign({
      locateFile: (path) => base + path,
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(wasm, imports).then((made) => receive(made, wasm));
        return {};
      },
      stdout: (byte) => { if (byte !== null) output.push(byte); },
      stderr: lineLogger(errors),
      zuvWaitStart: (wakeUp) => wakeUp(),
      zuvScreenChanged: () => {},
      zuvSound: () => {},
      zuvSpeakerLatencyFrames: () => -1,
      zuvEnded: () => {},
    }, hooks));
    module.FS.mkdir('/data');
    module.FS.mkdir('/out');
    for (const [name, bytes] of data) module.FS.writeFile(`/data/${name}`, bytes);
    module.zuvOutput = output;
    module.zuvErrors = errors;
    return module;
  }

  // What a run left: {status, console, shots, wav, trace, stderr}.
  function resultOf(module, status, options) {
    const read = (name) => {
      try { return module.FS.readFile(`/out/${name}`); } catch (error) { return null; }
    };
    const shots = {};
    for (const n of options.shots || []) {
      const png = read(`shot-${n}.png`);
      if (png) shots[n] = png;
    }
    const trace = read('trace.jsonl');
    return {
      status,
      console: bytesToText(module.zuvOutput),
      shots,
      wav: options.audio ? read('audio.wav') : null,
      trace: trace ? new TextDecoder().decode(trace).split('\n').filter((line) => line !== '') : [],
      stderr: module.zuvErrors.join('\n'),
      // What else the run wrote under /out (options.args: e.g. --record /out/rec/): the names in
      // a folder of it, and a file's bytes (null: none).
      files: (folder = '') => {
        try {
          return module.FS.readdir(`/out/${folder}`).filter((name) => name !== '.' && name !== '..').sort();
        } catch (error) {
          return [];
        }
      },
      file: read,
    };
  }

  // A headless run: the program's virtual clock, nothing waits; the call returns when it is done.
  // `screen`: the page's screen, which shows the run's last screen then.
  async function runHeadless(options, screen = null) {
    const { files } = await load();
    const data = dataFor(files, options.data);
    let status = null;
    const module = await instance(data, {
      zuvEnded: (s) => { status = s; },
      zuvScreenChanged: () => { if (screen) screen.changed(); },
    });
    const begun = performance.now();
    module.callMain(argsFor(options, true));
    const ms = performance.now() - begun;
    return Object.assign(resultOf(module, status, options), { ms, module });
  }

  // --- The screen: the machine's picture drawn by the program into a canvas of the 4:3 box's own
  // device pixels (nothing for the browser to scale), only what changed, at most once a frame ---
  class Screen {
    // `onDraw(retrace, width, height)`: a screen was drawn.
    constructor(canvas, onDraw) {
      this.canvas = canvas;
      this.onDraw = onDraw;
      this.context = canvas.getContext('2d', { alpha: false });
      this.module = null;
      this.pending = false;
      this.image = null;
      this.idleTimer = null;
      const observer = new ResizeObserver((entries) => this.fit(entries[0]));
      observer.observe(canvas.parentElement);
      this.fit();
    }

    // The machine whose screen is shown.
    attach(module) {
      this.stopIdle();
      this.module = module;
      this.image = null;
      this.changed();
    }

    // The box: the largest 4:3 rectangle in the stage, in whole device pixels and at a whole device
    // pixel (centred by hand, so that no half pixel of a centring can blur it).
    fit() {
      const stage = this.canvas.parentElement.getBoundingClientRect();
      const ratio = global.devicePixelRatio || 1;
      const stageWidth = Math.floor(stage.width * ratio);
      const stageHeight = Math.floor(stage.height * ratio);
      const width = Math.max(4, Math.min(stageWidth, Math.floor(stageHeight * 4 / 3)));
      const height = Math.max(3, Math.floor(width * 3 / 4));
      const style = this.canvas.style;
      style.left = `${Math.floor((stageWidth - width) / 2) / ratio}px`;
      style.top = `${Math.floor((stageHeight - height) / 2) / ratio}px`;
      if (width !== this.canvas.width || height !== this.canvas.height) {
        this.canvas.width = width;
        this.canvas.height = height;
        style.width = `${width / ratio}px`;
        style.height = `${height / ratio}px`;
        this.image = null;
        this.changed();
      }
    }

    // The machine's screen changed: drawn at the browser's next frame.
    changed() {
      if (this.pending) return;
      this.pending = true;
      requestAnimationFrame(() => this.draw());
    }

    draw() {
      this.pending = false;
      const module = this.module;
      if (!module) return;
      const { width, height } = this.canvas;
      const result = module._zuv_page_draw(width, height);
      if (result === 0) return;
      const [pixels, x, y, w, h] = module.HEAP32.subarray(result >> 2, (result >> 2) + 5);
      // The picture in the program's memory, as it is: no copy until the canvas takes it.
      if (!this.image || this.image.data.buffer !== module.HEAPU8.buffer ||
          this.image.data.byteOffset !== pixels || this.image.width !== width ||
          this.image.height !== height) {
        this.image = new ImageData(new Uint8ClampedArray(module.HEAPU8.buffer, pixels, width * height * 4),
                                   width, height);
      }
      this.context.putImageData(this.image, 0, 0, x, y, w, h);
      this.onDraw(module._zuv_page_shown_retrace(), module._zuv_page_shown_width(),
                  module._zuv_page_shown_height());
    }

    // While no machine time passes: the idle screen, its text cursor blinking every 8 retraces.
    startIdle() {
      this.stopIdle();
      const module = this.module;
      const begun = performance.now();
      const tick = () => {
        const retraces = Math.floor((performance.now() - begun) / kRetraceMs);
        module._zuv_page_show_idle(retraces);
        const next = (Math.floor(retraces / 8) + 1) * 8;
        this.idleTimer = setTimeout(tick, Math.max(1, begun + next * kRetraceMs - performance.now() + 1));
      };
      tick();
    }

    stopIdle() {
      clearTimeout(this.idleTimer);
      this.idleTimer = null;
    }
  }

  // --- The speaker: the machine's sound through an AudioWorklet (web/audio.js) ---
  class Speaker {
    // Made within a user gesture: browsers let sound start only then.
    constructor() {
      // 'playback': the device's larger buffers wake the audio threads far less often than
      // 'interactive'; what it adds to the latency the bars follow too.
      this.context = new AudioContext({ sampleRate: kRateHz, latencyHint: 'playback' });
      this.gain = this.context.createGain();
      this.gain.connect(this.context.destination);
      this.node = null;
      this.ready = this.context.audioWorklet.addModule(base + 'audio.js').then(() => {
        this.node = new AudioWorkletNode(this.context, 'zuv-speaker', {
          numberOfInputs: 0, outputChannelCount: [2],
        });
        this.node.connect(this.gain);
        return this.context.resume();
      });
    }

    // Frames from the worklet's being given a frame to its being heard.
    latencyFrames() {
      const device = (this.context.baseLatency || 0) + (this.context.outputLatency || 0);
      return Math.round(device * kRateHz);
    }

    // A new run: nothing of the last one is still to be played, and the context runs.
    begin() {
      if (this.node) this.node.port.postMessage({ reset: true });
      return this.context.resume();
    }

    // No sound until the next run: the context stops its work.
    pause() {
      return this.context.suspend();
    }

    // Frames `stereo` of the machine, the first its frame number `firstFrame`, to be heard at page
    // time `heardMs`: placed on the context's clock through the output's timestamp (the context
    // time heard at a page time).
    play(stereo, firstFrame, heardMs) {
      if (!this.node) return;
      const stamp = this.context.getOutputTimestamp ? this.context.getOutputTimestamp() : {};
      let contextTime = stamp.contextTime;
      let pageTime = stamp.performanceTime;
      if (!(pageTime > 0)) {
        contextTime = this.context.currentTime - this.latencyFrames() / kRateHz;
        pageTime = performance.now();
      }
      const heardFrame = Math.round((contextTime + (heardMs - pageTime) / 1000) * kRateHz);
      const samples = stereo.slice();
      this.node.port.postMessage({ first: firstFrame, offset: firstFrame - heardFrame, samples },
                                 [samples.buffer]);
    }

    // What the worklet has played: {played (frames), peak (0 to 1), late (frames)}.
    stats() {
      if (!this.node) return Promise.resolve({ played: 0, peak: 0, late: 0 });
      return new Promise((resolve) => {
        this.node.port.onmessage = (event) => resolve(event.data);
        this.node.port.postMessage({ stats: true });
      });
    }

    get muted() {
      return this.gain.gain.value === 0;
    }

    set muted(on) {
      this.gain.gain.value = on ? 0 : 1;
    }
  }

  // --- A live run on the page's screen and speaker ---
  class LiveRun {
    constructor(options, screen, speaker) {
      this.options = options;
      this.screen = screen;
      this.speaker = speaker;
      this.module = null;
      this.startAsked = false;
      this.wake = null;
      this.ended = new Promise((resolve) => { this.resolveEnded = resolve; });
    }

    // Makes the machine: it shows the DOS prompt and waits for start().
    async prepare() {
      const { files } = await load();
      const data = dataFor(files, this.options.data);
      this.module = await instance(data, {
        zuvWaitStart: (wakeUp) => {
          if (this.startAsked) {
            wakeUp();
          } else {
            this.wake = wakeUp;
            this.screen.startIdle();
          }
        },
        zuvScreenChanged: () => this.screen.changed(),
        zuvSound: (stereo, firstFrame, heardMs) => {
          if (this.speaker) this.speaker.play(stereo, firstFrame, heardMs);
        },
        zuvSpeakerLatencyFrames: () => this.speaker ? this.speaker.latencyFrames() : -1,
        zuvEnded: (status) => {
          this.screen.startIdle();
          this.resolveEnded(resultOf(this.module, status, this.options));
        },
      });
      this.screen.attach(this.module);
      this.module.callMain(argsFor(this.options, false));
    }

    // Machine time begins.
    start(speaker) {
      if (speaker !== undefined) this.speaker = speaker;
      if (this.startAsked) return;
      this.startAsked = true;
      this.screen.stopIdle();
      if (this.wake) {
        const wake = this.wake;
        this.wake = null;
        wake();
      }
    }

    key(event) {
      if (!this.module) return;
      const mods = (event.shiftKey ? kModifierBits.shift : 0) | (event.ctrlKey ? kModifierBits.ctrl : 0) |
                   (event.altKey ? kModifierBits.alt : 0) |
                   (event.getModifierState('CapsLock') ? kModifierBits.capsLock : 0) |
                   (event.getModifierState('NumLock') ? kModifierBits.numLock : 0);
      callWithText(this.module, '_zuv_page_key', event.code, mods, event.repeat ? 1 : 0);
    }

    // Ends the run at its next wait (status 255, as closing the window).
    stop() {
      if (!this.module) return;
      this.module._zuv_page_stop();
      this.start();
    }
  }

  // The screen `module` shows last as the window's Ctrl+F5 saves it: {retrace, raw, fourThree}
  // (the indexed PNG and the 1600x1200 4:3 PNG); null before any screen.
  function screenshotOf(module) {
    if (!module || callWithText(module, '_zuv_page_screenshot', '/out/screen.png', '/out/screen-4x3.png') !== 1) {
      return null;
    }
    const shot = { retrace: module._zuv_page_shown_retrace(), raw: module.FS.readFile('/out/screen.png'),
                   fourThree: module.FS.readFile('/out/screen-4x3.png') };
    module.FS.unlink('/out/screen.png');
    module.FS.unlink('/out/screen-4x3.png');
    return shot;
  }

  // Calls an export with its arguments, texts passed as C strings. Not through ccall: while the
  // program sleeps (Asyncify), ccall takes every call for an asynchronous one and returns a promise.
  function callWithText(module, name, ...args) {
    const pointers = [];
    try {
      const values = args.map((arg) => {
        if (typeof arg !== 'string') return arg;
        const size = module.lengthBytesUTF8(arg) + 1;
        const pointer = module._malloc(size);
        pointers.push(pointer);
        module.stringToUTF8(arg, pointer, size);
        return pointer;
      });
      return module[name](...values);
    } finally {
      for (const pointer of pointers) module._free(pointer);
    }
  }

  // Keys the browser keeps for itself: they never reach the intro.
  function browserKey(event) {
    if (event.metaKey || event.code === 'F11' || event.code === 'F12') return true;
    return event.ctrlKey && ['KeyR', 'KeyW', 'KeyT', 'KeyN', 'KeyL', 'KeyQ', 'Tab'].includes(event.code);
  }

  function download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  // --- The page: the screen, the start, the keys, the buttons ---
  let thePage = null;

  function page(doc, defaults = {}) {
    const stage = doc.getElementById('stage');
    const start = doc.getElementById('start');
    const status = doc.getElementById('status');
    const again = doc.getElementById('again');
    // What the page has done so far, for embedders and tests: the phase (loading, ready, running,
    // ended, failed), the screen drawn last (its retrace and size), the run's exit status and
    // console text once it has ended, what went wrong; and when (performance.now()) the first
    // screen was drawn, the run was started, and its first retrace drawn.
    const state = zuv.state = { phase: 'loading', retrace: 0, width: 0, height: 0, status: null,
                                console: '', error: null,
                                times: { firstScreen: null, start: null, firstRetrace: null } };
    const screen = new Screen(doc.getElementById('screen'), (retrace, width, height) => {
      Object.assign(state, { retrace, width, height });
      const now = performance.now();
      if (state.times.firstScreen === null) state.times.firstScreen = now;
      if (retrace > 0 && state.times.start !== null && state.times.firstRetrace === null) {
        state.times.firstRetrace = now;
      }
    });
    let live = null;
    let speaker = null;
    let muted = false;

    const fail = (error) => {
      state.phase = 'failed';
      state.error = error.message;
      start.hidden = false;
      start.textContent = error.message;
    };
    const ended = (result) => {
      state.phase = 'ended';
      state.status = result.status;
      state.console = result.console;
      status.textContent = `Exit status ${result.status}`;
      status.title = result.stderr;
      // What the program said on its standard error, where it never had a screen (a bad option).
      if (result.stderr && state.width === 0) {
        start.textContent = result.stderr;
        start.hidden = false;
      }
      again.hidden = false;
      if (speaker) speaker.pause();
    };

    // A live run with `options`, shown on the page; `waitForStart`: until a click or a key.
    const begin = async (options, waitForStart) => {
      const old = live;
      if (old) {
        old.replaced = true;
        old.stop();
        await old.ended;
      }
      const run = live = new LiveRun(options, screen, speaker);
      state.phase = waitForStart ? 'ready' : 'running';
      state.status = null;
      status.textContent = '';
      again.hidden = true;
      run.ended.then((result) => { if (!run.replaced) ended(result); });
      await run.prepare();
      if (!waitForStart) {
        if (speaker) await speaker.begin();  // suspended since the last run ended
        run.start(speaker);
      }
      return run;
    };
    // The gesture that starts a run: the speaker is made within it.
    const go = async () => {
      if (!live || live.startAsked || live.starting) return;
      state.times.start = performance.now();
      start.hidden = true;
      const run = live;
      run.starting = true;  // a second key meanwhile starts nothing more
      try {
        if (!speaker) {
          speaker = new Speaker();
          speaker.muted = muted;
        }
        await speaker.ready;
        await speaker.begin();
      } catch (error) {
        // No sound to be had here: the intro runs all the same, its bars moving with the music.
        console.warn(`no sound: ${error.message}`);
        speaker = null;
      }
      run.start(speaker);
      state.phase = 'running';
    };

    const toggleFullscreen = () => {
      if (doc.fullscreenElement) doc.exitFullscreen();
      else stage.requestFullscreen().catch(() => {});
    };
    doc.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
    doc.getElementById('mute').addEventListener('click', (event) => {
      muted = !muted;
      event.currentTarget.setAttribute('aria-pressed', String(muted));
      event.currentTarget.textContent = muted ? 'Unmute' : 'Mute';
      if (speaker) speaker.muted = muted;
    });
    const saveScreenshot = () => {
      const shot = screenshotOf(screen.module);
      if (!shot) return;
      const name = `zuv-${String(shot.retrace).padStart(6, '0')}`;
      download(shot.raw, `${name}.png`);
      download(shot.fourThree, `${name}-4x3.png`);
    };
    doc.getElementById('screenshot').addEventListener('click', saveScreenshot);
    again.addEventListener('click', async () => {
      if (speaker) await speaker.begin();
      begin(thePage.options, false).catch(fail);
    });
    // Every key is the intro's: a button keeps no focus that Enter or Space would press again.
    for (const button of doc.querySelectorAll('#bar button')) {
      button.addEventListener('click', () => button.blur());
    }
    start.addEventListener('click', go);
    doc.addEventListener('keydown', (event) => {
      if (browserKey(event)) return;
      event.preventDefault();
      // The window's own keys, which never reach the intro: Alt+Enter, Ctrl+F5.
      if (event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter')) {
        if (!event.repeat) toggleFullscreen();
        return;
      }
      if (event.ctrlKey && !event.altKey && event.code === 'F5') {
        if (!event.repeat) saveScreenshot();
        return;
      }
      if (!live) return;
      if (!live.startAsked) {
        go();  // the key that starts the intro is not the intro's
        return;
      }
      live.key(event);
    });

    thePage = { options: defaults, begin, screen, get live() { return live; }, get speaker() { return speaker; } };
    if (defaults.headless) {
      // Headless: the run on the virtual clock at once, then its last screen.
      start.hidden = true;
      state.phase = 'running';
      runHeadless(defaults, screen).then((result) => {
        screen.attach(result.module);
        screen.startIdle();
        ended(result);
      }).catch(fail);
    } else {
      begin(defaults, true).then(() => {
        if (state.phase !== 'ready') return;
        start.textContent = 'Click or press a key to start';
        start.hidden = false;
      }).catch(fail);
    }
  }

  // The script interface. run(options): options.headless runs on the virtual clock and resolves
  // when done; otherwise the run goes live on the page (zuv.page) at once and resolves at its end.
  // Resolves to {status, console, shots: {retrace: PNG bytes}, wav: WAV bytes or null,
  // trace: [JSON lines], stderr, files(folder), file(name), ms (a headless run's wall time)}.
  async function run(options = {}) {
    if (options.headless) {
      const result = await runHeadless(options);
      delete result.module;
      return result;
    }
    if (!thePage) throw new Error('a live run needs the page: zuv.page(document) first');
    const live = await thePage.begin(options, false);
    return live.ended;
  }

  const zuv = global.zuv = {
    ready: load().then(() => undefined),
    run,
    page,
    state: null,
    // The page's screen as the window's Ctrl+F5 saves it: {retrace, raw, fourThree}.
    screenshot: () => (thePage ? screenshotOf(thePage.screen.module) : null),
    // The page's speaker (for tests): its context, stats(), muted.
    get speaker() { return thePage ? thePage.speaker : null; },
  };
  // A page without the program or its data still says so, not only the console.
  zuv.ready.catch(() => {});
})(window);
