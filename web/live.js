// A live run on the page's screen and speaker: the program on the page's clock, its DOS prompt
// until the page starts it, the page's keys to the PC's keyboard, its pause and its stop.
import { dataFor, load } from './loader.js';
import { argsFor, callWithText, instance, resultOf, runFiles } from './program.js';
import { kModifierBits } from './tables.js';

export class LiveRun {
  // `onPrompt()`: the machine shows its DOS prompt and waits for start().
  constructor(options, screen, speaker, onPrompt = () => {}) {
    this.options = options;
    this.screen = screen;
    this.speaker = speaker;
    this.onPrompt = onPrompt;
    this.module = null;
    this.startAsked = false;
    this.stopAsked = false;
    this.paused = false;
    this.wake = null;
    this.wakeResume = null;
    this.onSeeked = () => {};     // (retrace): a seek has landed
    this.onReplaying = () => {};  // (retrace, target): a seek is on its way, this far
    this.onSeekEnded = () => {};  // (retrace, target): the run ended on a seek's way
    // ({kind, retrace, a, b, text, replayed}): one of the intro's moments, for the timeline
    // (onMoment) and for what the player says of the run (narrate).
    this.onMoment = () => {};
    this.narrate = () => {};
    this.seekEnded = null;        // {retrace, target} once a seek has passed the run's end
    // Resolves to what the run left at its end; rejects when it could not be made.
    this.ended = new Promise((resolve, reject) => {
      this.resolveEnded = resolve;
      this.rejectEnded = reject;
    });
  }

  // Makes the machine and starts its program: it shows the DOS prompt and waits for start().
  async prepare() {
    try {
      const { files } = await load();
      const data = dataFor(files, this.options.data);
      this.module = await instance(data, this.hooks(), runFiles(this.options));
      // A moment the run cannot start at is said in words, before anything is shown.
      const start = this.options.startAt;
      const wrong = start !== undefined && start !== null && this.momentError('t=', String(start));
      if (wrong) throw new Error(wrong);
      if (!this.stopAsked) this.screen.attach(this.module);
      this.module.callMain(argsFor(this.options, false));  // returns at the prompt
      if (this.paused) this.module._zuv_page_pause(1);
    } catch (error) {
      this.rejectEnded(error);
      throw error;
    }
  }

  hooks() {
    return {
      zuvWaitStart: (wakeUp) => {
        if (this.stopAsked) this.module._zuv_page_stop();  // stopped before it was made
        if (this.startAsked || this.stopAsked) {
          wakeUp();
        } else {
          this.wake = wakeUp;
          this.screen.startIdle();
          this.onPrompt();
        }
      },
      zuvWaitResume: (wakeUp) => {
        if (this.paused) this.wakeResume = wakeUp;
        else wakeUp();
      },
      zuvWaitFrame: (untilMs, wakeUp) => this.screen.wakeAt(untilMs, wakeUp),
      zuvScreenChanged: () => this.screen.changed(),
      zuvSound: (stereo, firstFrame, heardMs) => {
        if (this.speaker) this.speaker.play(stereo, firstFrame, heardMs);
      },
      zuvSpeakerLatencyFrames: () => this.speaker ? this.speaker.latencyFrames() : -1,
      zuvSeeked: (retrace) => {
        this.screen.hurry(false);
        this.screen.report();  // the landing's screen is drawn, also when it looks the same
        this.onSeeked(retrace);
      },
      zuvReplaying: (retrace, target) => this.onReplaying(retrace, target),
      zuvSeekEnded: (retrace, target) => {
        this.seekEnded = { retrace, target };
        this.screen.hurry(false);
        this.screen.report();
        this.onSeekEnded(retrace, target);
      },
      zuvMoment: (kind, retrace, a, b, text, replayed) => {
        const moment = { kind, retrace, a, b, text, replayed };
        this.onMoment(moment);
        this.narrate(moment);
      },
      zuvEnded: (status) => {
        if (this.screen.module === this.module) this.screen.startIdle();
        this.resolveEnded(Object.assign(resultOf(this.module, status, this.options),
                                        { seekEnded: this.seekEnded }));
      },
    };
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

  // Machine time stands still at the run's next wait (on), or goes on from there (off).
  pause(on) {
    this.paused = on;
    if (this.module) this.module._zuv_page_pause(on ? 1 : 0);
    if (!on && this.wakeResume) {
      const wake = this.wakeResume;
      this.wakeResume = null;
      wake();
    }
  }

  // Asks the run to go to retrace `retrace` (onSeeked says when it has landed): false where it
  // cannot. The speaker drops what it holds of the moment left; a paused run seeks and stays
  // paused.
  seek(retrace) {
    if (!this.module || this.module._zuv_page_seek(retrace) !== 1) return false;
    if (this.speaker) this.speaker.reset();
    this.screen.hurry();
    if (this.wakeResume) {
      const wake = this.wakeResume;
      this.wakeResume = null;
      wake();
    }
    return true;
  }

  // Why `text` is no moment a run can go to, as the moment `what` ('t=', 'a seek to'): in the
  // program's own words; null when it is one (or the program is not made yet).
  momentError(what, text) {
    if (!this.module) return null;
    const error = callWithText(this.module, '_zuv_page_moment_error', what, text);
    return error ? this.module.UTF8ToString(error) : null;
  }

  // The run so far in the saved form (seed, latency, every key pressed, the script's keys still
  // to come); null before it has begun and after its end.
  savedRun() {
    if (!this.module) return null;
    const text = this.module._zuv_page_saved_run();
    return text ? this.module.UTF8ToString(text) : null;
  }

  // Lets go of the program once the run has ended: its memory goes with it.
  free() {
    if (this.screen.module === this.module) this.screen.detach();
    this.module = null;
  }

  // A key of the page (a KeyboardEvent, or {code} with no modifiers) to the PC's keyboard.
  key(event) {
    if (!this.module) return;
    const state = (name) => (event.getModifierState ? event.getModifierState(name) : false);
    const mods = (event.shiftKey ? kModifierBits.shift : 0) | (event.ctrlKey ? kModifierBits.ctrl : 0) |
                 (event.altKey ? kModifierBits.alt : 0) |
                 (state('CapsLock') ? kModifierBits.capsLock : 0) |
                 (state('NumLock') ? kModifierBits.numLock : 0);
    callWithText(this.module, '_zuv_page_key', event.code, mods, event.repeat ? 1 : 0);
  }

  // Ends the run at its next wait (status 255, as closing the window), also one not made yet or
  // paused.
  stop() {
    this.stopAsked = true;
    if (!this.module) return;
    this.module._zuv_page_stop();
    this.start();
    this.pause(false);
  }
}
