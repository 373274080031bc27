// A live run on the page's screen and speaker: the program on the page's clock, its DOS prompt
// until the page starts it, the page's keys to the PC's keyboard.
import { dataFor, load } from './loader.js';
import { argsFor, callWithText, instance, resultOf } from './program.js';

const kModifierBits = { shift: 1, ctrl: 2, alt: 4, capsLock: 8, numLock: 16 };

export class LiveRun {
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

  // A key of the page (a KeyboardEvent) to the PC's keyboard.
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
