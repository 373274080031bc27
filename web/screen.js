// The page's screen: the machine's picture drawn by the program into a canvas of the 4:3 box's
// own device pixels (nothing for the browser to scale), only what changed, at most once a frame;
// the machine's turns in the browser's frames; the idle screen's blinking cursor; the screenshot
// as the window's Ctrl+F5 saves it.
import { callWithText } from './program.js';

const kRetraceMs = 1000 / 70.086;
// The browser's frame interval until frames are seen (60 Hz).
const kFrameMs = 1000 / 60;

export class Screen {
  // `onDraw(retrace, width, height, blink)`: a screen was drawn; `blink`: only the idle screen's
  // cursor changed since the last (no machine time passed).
  constructor(canvas, onDraw) {
    this.canvas = canvas;
    // The focus ring's box, beneath the canvas (a `.ring` before it), placed on the canvas's.
    const before = canvas.previousElementSibling;
    this.ring = before && before.classList.contains('ring') ? before : null;
    this.onDraw = onDraw;
    this.context = canvas.getContext('2d', { alpha: false });
    this.module = null;
    this.pending = false;
    this.inTurn = false;  // the machine runs in a frame of ours: what it changes is drawn after
    this.frameMs = kFrameMs;
    this.lastFrame = null;
    this.hurried = false;
    this.image = null;
    this.idleTimer = null;
    this.idleDrawn = 0;  // screens drawn since the idle screen began
    this.observer = new ResizeObserver(() => this.fit());
    this.observer.observe(canvas.parentElement);
    this.fit();
  }

  // The machine whose screen is shown.
  attach(module) {
    this.stopIdle();
    this.module = module;
    this.image = null;
    this.changed();
  }

  // No machine's screen any more: the canvas keeps the last picture drawn.
  detach() {
    this.stopIdle();
    this.module = null;
    this.image = null;
  }

  // The screen is gone: it follows its box no more.
  close() {
    this.detach();
    this.observer.disconnect();
  }

  // The box: the largest 4:3 rectangle in the stage, in whole device pixels and at a whole device
  // pixel (centred by hand, so that no half pixel of a centring can blur it).
  fit() {
    const stage = this.canvas.parentElement.getBoundingClientRect();
    const ratio = globalThis.devicePixelRatio || 1;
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
    if (this.ring) {
      for (const side of ['left', 'top', 'width', 'height']) this.ring.style[side] = style[side];
    }
  }

  // The machine's screen changed: drawn at the browser's next frame.
  changed() {
    if (this.pending) return;
    this.pending = true;
    if (!this.inTurn) requestAnimationFrame(() => this.draw());
  }

  // The machine's next turn (`wakeUp` resumes it until its next wait): in the browser's frame
  // nearest page time `untilMs`, so that the machine wakes once a frame at most (two retraces at
  // 70 Hz to a 60 Hz frame, or one), and what it changed is drawn in the same frame.
  wakeAt(untilMs, wakeUp) {
    const frame = (stamp) => {
      // The display's frame interval, from frames that follow each other (a gap of more is
      // frames the machine did not ask for).
      const interval = this.lastFrame === null ? 0 : stamp - this.lastFrame;
      if (interval >= 4 && interval < this.frameMs * 1.5) this.frameMs += (interval - this.frameMs) / 8;
      this.lastFrame = stamp;
      if (!this.hurried && performance.now() + this.frameMs / 2 < untilMs) {
        requestAnimationFrame(frame);
        return;
      }
      this.hurried = false;
      this.inTurn = true;
      try {
        wakeUp();
      } finally {
        this.inTurn = false;
      }
      if (this.pending) this.draw();
    };
    requestAnimationFrame(frame);
  }

  // The machine's turn waited for comes at the next frame, not at its moment (a seek asked for
  // does not wait for the moment it leaves); `on` false: no longer.
  hurry(on = true) {
    this.hurried = on;
  }

  draw() {
    this.pending = false;
    const module = this.module;
    if (!module) return;
    const { width, height } = this.canvas;
    const result = module._zuv_page_draw(width, height);
    const report = this.reportNext;
    this.reportNext = false;
    if (result === 0) {
      // Nothing changed to draw, but the retrace shown did (a seek's landing).
      if (report) this.onDraw(module._zuv_page_shown_retrace(), module._zuv_page_shown_width(),
                              module._zuv_page_shown_height(), false);
      return;
    }
    const [pixels, x, y, w, h] = module.HEAP32.subarray(result >> 2, (result >> 2) + 5);
    // The picture in the program's memory, as it is: no copy until the canvas takes it.
    if (!this.image || this.image.data.buffer !== module.HEAPU8.buffer ||
        this.image.data.byteOffset !== pixels || this.image.width !== width ||
        this.image.height !== height) {
      this.image = new ImageData(new Uint8ClampedArray(module.HEAPU8.buffer, pixels, width * height * 4),
                                 width, height);
    }
    this.context.putImageData(this.image, 0, 0, x, y, w, h);
    const blink = this.idleTimer !== null && this.idleDrawn++ > 0;
    this.onDraw(module._zuv_page_shown_retrace(), module._zuv_page_shown_width(),
                module._zuv_page_shown_height(), blink);
  }

  // The screen the machine shows next is drawn and said (onDraw) even when it looks as the last
  // did; soon, also in a hidden page, which has no frames.
  report() {
    this.reportNext = true;
    this.changed();
    setTimeout(() => { if (this.pending) this.draw(); }, 0);
  }

  // While no machine time passes: the idle screen, its text cursor blinking every 8 retraces.
  startIdle() {
    this.stopIdle();
    const module = this.module;
    const begun = performance.now();
    this.idleDrawn = 0;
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

  // The screen shown last as the window's Ctrl+F5 saves it: {retrace, raw, fourThree} (the
  // indexed PNG and the 1600x1200 4:3 PNG); null before any screen.
  screenshot() {
    const module = this.module;
    if (!module || callWithText(module, '_zuv_page_screenshot', '/out/screen.png', '/out/screen-4x3.png') !== 1) {
      return null;
    }
    const shot = { retrace: module._zuv_page_shown_retrace(), raw: module.FS.readFile('/out/screen.png'),
                   fourThree: module.FS.readFile('/out/screen-4x3.png') };
    module.FS.unlink('/out/screen.png');
    module.FS.unlink('/out/screen-4x3.png');
    return shot;
  }

  // The screenshot saved as the browser's downloads zuv-NNNNNN.png and zuv-NNNNNN-4x3.png.
  save() {
    const shot = this.screenshot();
    if (!shot) return;
    const name = `zuv-${String(shot.retrace).padStart(6, '0')}`;
    download(shot.raw, `${name}.png`);
    download(shot.fourThree, `${name}-4x3.png`);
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
