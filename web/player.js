// The player of one page: its screen, its speaker and its runs (one live run at a time), its
// pause, what it shows around them (the prompt, the exit status, Run again) and its state for
// scripts.
import { LiveRun } from './live.js';
import { load } from './loader.js';
import { whenText } from './moment.js';
import { Narration } from './narration.js';
import { runHeadless } from './program.js';
import { Screen } from './screen.js';
import { Speaker } from './speaker.js';

// How long the start waits for the speaker: a page with no sound to be had starts without it.
export const kSoundWaitMs = 1000;
// What the page's status says then.
const kNoSound = 'no sound here';
// The one label of what plays a paused run: the Pause button's while paused, the box on a link's
// moment.
export const kPlayLabel = 'Play';

export class Player {
  // `view`: the elements {canvas, start, status, again, narration (its live region, optional)};
  // `defaults`: the options of the page's own runs (the query's).
  constructor(view, defaults = {}) {
    this.view = view;
    this.defaults = defaults;
    this.doc = view.canvas.ownerDocument;
    // What the page has done so far, for embedders and tests: the phase (loading, ready: at the
    // prompt, running, ended, failed), whether it is paused, the screen drawn last (its retrace
    // and size), the run's exit status and console text once it has ended, what went wrong, what
    // the page goes on with all the same (notes: a data file cut off on its way); whether it
    // sounds (sound: null until a run has asked, 'on', or 'none' where no sound can be had); and
    // when (performance.now()) the first screen was drawn, the run was started, and its first
    // retrace drawn.
    const state = this.state = { phase: 'loading', paused: false, retrace: 0, width: 0, height: 0,
                                 status: null, console: '', error: null, notes: [], sound: null,
                                 times: { firstScreen: null, start: null, firstRetrace: null } };
    this.onDraw = () => {};  // (retrace, blink): a screen was drawn (blink: only the idle cursor)
    this.onRun = () => {};   // (run): a live run was made
    this.screen = new Screen(view.canvas, (retrace, width, height, blink) => {
      Object.assign(state, { retrace, width, height });
      this.onDraw(retrace, blink);
      const now = performance.now();
      if (state.times.firstScreen === null) state.times.firstScreen = now;
      if (retrace > 0 && state.times.start !== null && state.times.firstRetrace === null) {
        state.times.firstRetrace = now;
      }
    });
    // What a screen reader hears of the live run (not of a headless one), muted or not.
    this.narration = new Narration(view.narration || null, () => state.paused);
    this.live = null;
    this.speaker = null;
    this.muted = false;
    this.volume = 1;  // 0 to 1: the speaker's gain while not muted
    this.holds = { user: false, hidden: false };  // what holds the page paused
    this.onChange = () => {};                     // the controls follow the state
    this.seekingText = null;                      // what the status says of a seek on its way
    // The player's listeners on its document, all let go by unmount().
    this.listening = new AbortController();
    const { signal } = this.listening;
    // A speaker made without a gesture (a scripted run) starts sounding at the first one.
    const gesture = () => {
      if (this.speaker && state.phase === 'running' && !state.paused &&
          this.speaker.context.state !== 'running') {
        this.wakeSpeaker(this.speaker, true);
      }
    };
    this.doc.addEventListener('pointerdown', gesture, { capture: true, signal });
    this.doc.addEventListener('keydown', gesture, { capture: true, signal });
    // A hidden page stands still, and goes on from the same moment when it is shown again.
    const visibility = () => this.hold('hidden', this.doc.visibilityState === 'hidden');
    this.doc.addEventListener('visibilitychange', visibility, { signal });
    visibility();
  }

  // What starts the intro on this device.
  static startLabel() {
    return globalThis.matchMedia && matchMedia('(pointer: coarse)').matches
      ? 'Tap to start' : 'Click or press a key to start';
  }

  // The page's own run: headless at once (then its last screen), or live at its DOS prompt until
  // a click, a tap or a key.
  open() {
    const { start } = this.view;
    load().then(({ notes }) => { this.state.notes = notes; }, () => {});
    if (this.defaults.headless) {
      start.hidden = true;
      this.state.phase = 'running';
      runHeadless(this.defaults, this.screen).then((result) => {
        this.screen.attach(result.module);
        this.screen.startIdle();
        this.ended(result);
      }).catch((error) => this.fail(error));
    } else if (this.defaults.startAt !== undefined && this.defaults.startAt !== null) {
      this.openAt(this.defaults).catch((error) => this.fail(error));
    } else {
      this.begin(this.defaults, true).catch((error) => this.fail(error));
    }
  }

  // A live run of `options` at its moment `startAt` (a link's; a seek after a run's end): that
  // screen, paused, and Play at the screen's corner (the frame the link was made to show is seen
  // whole). Resolves to the run once it has begun.
  async openAt(options) {
    this.atMoment = true;
    const run = await this.begin(options, false, true);
    if (this.atMoment && this.live === run && this.state.phase === 'running') this.say(kPlayLabel, true);
    return run;
  }

  // The run's machine shows its prompt: the page is ready.
  prompted(run) {
    if (this.live !== run) return;
    this.state.phase = 'ready';
    if (this.startWhenReady) {
      this.startWhenReady = false;
      this.go();
      return;
    }
    this.say([Player.startLabel(), ...this.state.notes].join('\n'));
    this.onChange();
  }

  // The box on the screen says `text`: in its middle (the prompt, what went wrong), or at its
  // corner (`moment`: Play on a link's moment).
  say(text, moment = false) {
    const { start } = this.view;
    start.textContent = text;
    start.classList.toggle('moment', moment);
    start.hidden = false;
  }

  fail(error) {
    this.state.phase = 'failed';
    this.state.error = error.message;
    this.say(error.message);
    this.onChange();
  }

  ended(result) {
    const { status, again } = this.view;
    const state = this.state;
    state.phase = 'ended';
    state.status = result.status;
    state.console = result.console;
    this.seekingText = null;
    // A seek the run's end came before stands there, and says so.
    const passed = result.seekEnded;
    status.textContent = (passed ? `The run ends at ${whenText(passed.retrace)}, before ` +
                          `${whenText(passed.target)} (retrace ${passed.target}) · ` : '') +
                         `Exit status ${result.status}`;
    status.title = [result.stderr, ...state.notes].filter((line) => line).join('\n');
    // What the program said on its standard error, where it never had a screen (a bad option).
    if (result.stderr && state.width === 0) this.say(result.stderr);
    again.hidden = false;
    if (this.speaker) this.speaker.pause();
    this.onChange();
  }

  // A live run with `options`, shown on the page; `waitForStart`: until a click, a tap or a key.
  // It replaces the live run before it, which ends (status 255). Resolves to the run once it has
  // begun; the run's `ended` resolves to what it left.
  // `paused`: it begins paused (a link to a moment).
  async begin(options, waitForStart, paused = false) {
    const old = this.live;
    const run = this.live = new LiveRun(options, this.screen, this.speaker,
                                        waitForStart ? () => this.prompted(run) : undefined);
    this.narration.reset();
    run.narrate = (moment) => { if (this.live === run) this.narration.moment(moment); };
    this.onRun(run);
    if (!waitForStart) this.holds.user = paused;  // a new run plays, unless asked otherwise
    this.hold();
    run.paused = this.state.paused;
    run.ended.then((result) => { if (this.live === run) this.ended(result); }, () => {});
    if (old) {
      old.stop();
      await old.ended.catch(() => {});
    }
    if (this.live === run) {
      if (!waitForStart) this.state.phase = 'running';
      this.state.status = null;
      this.view.status.textContent = this.soundless ? kNoSound : '';
      this.view.again.hidden = true;
      if (!waitForStart) this.view.start.hidden = true;
      this.onChange();
    }
    await run.prepare();
    if (!waitForStart) {
      // A run that a script starts plays at once; its sound waits for a gesture if there was none.
      const speaker = this.makeSpeaker();
      if (speaker && !this.state.paused) {
        this.wakeSpeaker(speaker, globalThis.navigator?.userActivation?.isActive === true);
      } else if (speaker) {
        speaker.reset();
      }
      run.start(speaker);
    }
    return run;
  }

  // The speaker, made now if there is none (within a gesture it sounds at once); none once the
  // page has found that no sound is to be had here (until it is opened again).
  makeSpeaker() {
    if (!this.speaker && !this.soundless) {
      try {
        this.speaker = new Speaker();
        this.speaker.volume = this.volume;
        this.speaker.muted = this.muted;
      } catch (error) {
        this.noSound(error.message);
      }
    }
    return this.speaker;
  }

  // The speaker asked to sound while its run goes on. Within a gesture (`gesture`) it has a second
  // to start, or the page says there is no sound here; without one it starts at the first gesture.
  wakeSpeaker(speaker, gesture) {
    if (!gesture) {
      speaker.begin().catch(() => {});
      return;
    }
    if (speaker.starting) return;
    speaker.starting = true;
    speaker.start(kSoundWaitMs).then((why) => {
      speaker.starting = false;
      if (this.speaker !== speaker) return;
      if (why === null) this.sounding();
      else this.noSound(why);
    });
  }

  sounding() {
    this.state.sound = 'on';
    this.onChange();
  }

  // No sound to be had here (`why`): the intro runs all the same, its bars moving with the music,
  // and the page says so. A run started after this has no sound latency (its links say 0).
  noSound(why) {
    this.soundless = why;
    if (this.speaker) this.speaker.close();
    this.speaker = null;
    if (this.live) this.live.speaker = null;
    this.state.sound = 'none';
    const { status } = this.view;
    status.textContent = kNoSound;
    status.title = why;
    console.info(`${kNoSound}: ${why}`);
    this.onChange();
  }

  // The gesture that starts the run at the prompt: the speaker is made within it. One while the
  // page is loading starts the run at its prompt.
  async go() {
    if (this.atMoment) {
      this.resume();  // within the gesture, so the speaker sounds
      if (this.speaker && this.speaker.context.state !== 'running') this.wakeSpeaker(this.speaker, true);
      return;
    }
    if (this.state.phase === 'loading' && !this.defaults.headless) {
      this.startWhenReady = true;
      return;
    }
    const run = this.live;
    if (!run || run.startAsked || run.starting || this.state.phase !== 'ready') return;
    this.state.times.start = performance.now();
    this.view.start.hidden = true;
    run.starting = true;  // a second key meanwhile starts nothing more
    this.holds.user = false;
    this.hold();
    // The start waits on the speaker a second at most: where it does not sound by then, the
    // intro starts without it.
    let speaker = this.makeSpeaker();
    if (speaker && this.state.paused) {
      speaker.reset();
    } else if (speaker) {
      const why = await speaker.start(kSoundWaitMs);
      if (why === null) {
        this.sounding();
      } else {
        this.noSound(why);
        speaker = null;
      }
    }
    if (this.live !== run) return;
    run.start(speaker);
    this.state.phase = 'running';
    this.onChange();
  }

  // A seek on its way, said in the status (and, on a link's moment, on its box, where Play comes
  // once it is there) while `text`; null once it has landed.
  seeking(text) {
    const { start, status } = this.view;
    if (text !== null) {
      status.textContent = text;
      if (this.atMoment) start.textContent = text;
    } else if (this.seekingText !== null) {
      if (status.textContent === this.seekingText) status.textContent = '';
      if (this.atMoment && start.textContent === this.seekingText) start.textContent = kPlayLabel;
    }
    this.seekingText = text;
  }

  // Ends the live run (status 255, as closing the window) and lets go of its program and its
  // sound: nothing of it runs or sounds any more. Run again starts the page's own run anew.
  stop() {
    const run = this.live;
    this.live = null;
    this.atMoment = false;
    this.holds.user = false;
    if (run) {
      run.stop();
      run.ended.catch(() => {}).then(() => run.free());
    }
    this.screen.detach();
    if (this.speaker) {
      this.speaker.close();
      this.speaker = null;
    }
    Object.assign(this.state, { phase: 'stopped', seeking: false });
    this.say('Stopped');
    this.view.again.hidden = false;
    this.onChange();
  }

  // stop(), and the player's listeners let go (its element is gone, or going).
  unmount() {
    this.stop();
    this.listening.abort();
    this.screen.close();
  }

  // Run again: the page's own run, live at once.
  again() {
    return this.begin(this.defaults, false).catch((error) => this.fail(error));
  }

  setMuted(on) {
    this.muted = on;
    if (this.speaker) this.speaker.muted = on;
    this.onChange();
  }

  // `level` 0 to 1.
  setVolume(level) {
    this.volume = Math.min(1, Math.max(0, Number(level) || 0));
    if (this.speaker) this.speaker.volume = this.volume;
    this.onChange();
  }

  // The page's pause (Pause, zuv.pause()): machine time and sound stand still, the screen stays.
  pause() {
    this.hold('user', true);
  }

  resume() {
    if (this.atMoment) {
      // Play on a link's moment.
      this.atMoment = false;
      this.view.start.hidden = true;
    }
    this.hold('user', false);
  }

  // Holds the page paused for `reason` (on) or no longer (off); without arguments, applies the
  // holds as they are.
  hold(reason, on) {
    if (reason !== undefined) this.holds[reason] = on;
    const paused = this.holds.user || this.holds.hidden;
    if (paused === this.state.paused) return;
    this.state.paused = paused;
    if (this.live) this.live.pause(paused);
    if (!paused) this.narration.resumed();
    if (this.speaker && this.state.phase === 'running') {
      if (paused) this.speaker.pause();
      else this.speaker.resume();
    }
    // The idle screen's cursor stands still too.
    if (paused) {
      this.idleWhenResumed = this.screen.idleTimer !== null;
      this.screen.stopIdle();
    } else if (this.idleWhenResumed) {
      this.idleWhenResumed = false;
      this.screen.startIdle();
    }
    this.onChange();
  }
}
