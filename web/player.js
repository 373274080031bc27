// The player of one page: its screen, its speaker and its runs (one live run at a time), what it
// shows around them (the prompt, the exit status, Run again) and its state for scripts.
import { LiveRun } from './live.js';
import { runHeadless } from './program.js';
import { Screen } from './screen.js';
import { Speaker } from './speaker.js';

export class Player {
  // `view`: the elements {canvas, start, status, again}; `defaults`: the options of the page's
  // own runs (the query's).
  constructor(view, defaults = {}) {
    this.view = view;
    this.defaults = defaults;
    // What the page has done so far, for embedders and tests: the phase (loading, ready, running,
    // ended, failed), the screen drawn last (its retrace and size), the run's exit status and
    // console text once it has ended, what went wrong; and when (performance.now()) the first
    // screen was drawn, the run was started, and its first retrace drawn.
    const state = this.state = { phase: 'loading', retrace: 0, width: 0, height: 0, status: null,
                                 console: '', error: null,
                                 times: { firstScreen: null, start: null, firstRetrace: null } };
    this.screen = new Screen(view.canvas, (retrace, width, height) => {
      Object.assign(state, { retrace, width, height });
      const now = performance.now();
      if (state.times.firstScreen === null) state.times.firstScreen = now;
      if (retrace > 0 && state.times.start !== null && state.times.firstRetrace === null) {
        state.times.firstRetrace = now;
      }
    });
    this.live = null;
    this.speaker = null;
    this.muted = false;
  }

  // The page's own run: headless at once (then its last screen), or live at its DOS prompt until
  // a click or a key.
  open() {
    const { start } = this.view;
    if (this.defaults.headless) {
      start.hidden = true;
      this.state.phase = 'running';
      runHeadless(this.defaults, this.screen).then((result) => {
        this.screen.attach(result.module);
        this.screen.startIdle();
        this.ended(result);
      }).catch((error) => this.fail(error));
    } else {
      this.begin(this.defaults, true).then(() => {
        if (this.state.phase !== 'ready') return;
        start.textContent = 'Click or press a key to start';
        start.hidden = false;
      }).catch((error) => this.fail(error));
    }
  }

  fail(error) {
    const { start } = this.view;
    this.state.phase = 'failed';
    this.state.error = error.message;
    start.hidden = false;
    start.textContent = error.message;
  }

  ended(result) {
    const { start, status, again } = this.view;
    const state = this.state;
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
    if (this.speaker) this.speaker.pause();
  }

  // A live run with `options`, shown on the page; `waitForStart`: until a click or a key.
  // Resolves to the run once it has begun.
  async begin(options, waitForStart) {
    const old = this.live;
    if (old) {
      old.replaced = true;
      old.stop();
      await old.ended;
    }
    const run = this.live = new LiveRun(options, this.screen, this.speaker);
    this.state.phase = waitForStart ? 'ready' : 'running';
    this.state.status = null;
    this.view.status.textContent = '';
    this.view.again.hidden = true;
    run.ended.then((result) => { if (!run.replaced) this.ended(result); });
    await run.prepare();
    if (!waitForStart) {
      if (this.speaker) await this.speaker.begin();  // suspended since the last run ended
      run.start(this.speaker);
    }
    return run;
  }

  // The gesture that starts a run: the speaker is made within it.
  async go() {
    const run = this.live;
    if (!run || run.startAsked || run.starting) return;
    this.state.times.start = performance.now();
    this.view.start.hidden = true;
    run.starting = true;  // a second key meanwhile starts nothing more
    try {
      if (!this.speaker) {
        this.speaker = new Speaker();
        this.speaker.muted = this.muted;
      }
      await this.speaker.ready;
      await this.speaker.begin();
    } catch (error) {
      // No sound to be had here: the intro runs all the same, its bars moving with the music.
      console.warn(`no sound: ${error.message}`);
      this.speaker = null;
    }
    run.start(this.speaker);
    this.state.phase = 'running';
  }

  // Run again: the page's own run, live at once.
  async again() {
    if (this.speaker) await this.speaker.begin();
    return this.begin(this.defaults, false).catch((error) => this.fail(error));
  }

  setMuted(on) {
    this.muted = on;
    if (this.speaker) this.speaker.muted = on;
  }
}
