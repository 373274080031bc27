// The page's speaker: the machine's sound through an AudioWorklet (audio.js), placed on the audio
// context's clock at the page time the machine asked for.
import { siteModuleUrl } from './loader.js';

const kRateHz = 48000;
const kUnknownOutputS = 0.064;

export class Speaker {
  // Browsers let sound start only within a user gesture: a speaker made outside one stays silent
  // until resume() is called within one.
  constructor() {
    // 'playback': the device's larger buffers wake the audio threads far less often than
    // 'interactive'; what it adds to the latency the bars follow too.
    this.context = new AudioContext({ sampleRate: kRateHz, latencyHint: 'playback' });
    this.gain = this.context.createGain();
    this.gain.connect(this.context.destination);
    this.node = null;
    this.ready = this.context.audioWorklet.addModule(siteModuleUrl('audio.js')).then(() => {
      this.node = new AudioWorkletNode(this.context, 'zuv-speaker', {
        numberOfInputs: 0, outputChannelCount: [2],
      });
      this.node.connect(this.gain);
    });
    this.ready.catch(() => {});  // said by start(), when it is asked
  }

  // Frames from the worklet's being given a frame to its being heard. An output that does not say
  // its latency (Chromium for its first second or so, WebKitGTK ever) is taken to have the one
  // Chromium's says once it knows, so that the sound it is given is not late for it.
  latencyFrames() {
    const output = this.context.outputLatency > 0 ? this.context.outputLatency : kUnknownOutputS;
    return Math.round(((this.context.baseLatency || 0) + output) * kRateHz);
  }

  // A new run: nothing of the last one is still to be played, and the context runs (once the
  // browser lets it: the promise waits for a gesture when there was none).
  begin() {
    this.reset();
    return this.resume();
  }

  // Within a gesture: the context runs with its worklet, or not within `waitMs`. Resolves to null
  // when it sounds, or to why it does not: a refused worklet, or a context that does not start (a
  // browser without a sound device may never settle its resume()). The resume is asked at once,
  // while the gesture is still the browser's current one.
  async start(waitMs) {
    this.reset();
    let timer = null;
    const late = new Promise((resolve) => {
      timer = setTimeout(() => resolve(`the sound did not start within ${waitMs / 1000} s`), waitMs);
    });
    try {
      return await Promise.race([Promise.all([this.context.resume(), this.ready]).then(() => {
        this.reset();
        return null;
      }), late]);
    } catch (error) {
      return error.message;
    } finally {
      clearTimeout(timer);
    }
  }

  // The speaker is given up: its context closes (and stops asking for the device).
  close() {
    this.context.close().catch(() => {});
  }

  // Nothing of the last run is still to be played.
  reset() {
    if (this.node) this.node.port.postMessage({ reset: true });
  }

  // The context runs (within a gesture, or after one).
  resume() {
    return this.context.resume();
  }

  // No sound until resume() or the next run: the context stops its clock and its work.
  pause() {
    return this.context.suspend();
  }

  // The context time heard at a page time, {contextTime, performanceTime}, or null while the
  // output does not say. A moment heard is one of the last second: WebKitGTK's performanceTime
  // runs ahead of the page's clock by the context's time, and is not taken.
  outputStamp() {
    const stamp = this.context.getOutputTimestamp ? this.context.getOutputTimestamp() : {};
    const ago = performance.now() - stamp.performanceTime;
    return stamp.performanceTime > 0 && ago > -1 && ago < 1000 ? stamp : null;
  }

  // Frames `stereo` of the machine, the first its frame number `firstFrame`, to be heard at page
  // time `heardMs`: placed on the context's clock through the output's timestamp (the context
  // time heard at a page time).
  play(stereo, firstFrame, heardMs) {
    if (!this.node) return;
    const stamp = this.outputStamp();
    let contextTime = stamp?.contextTime;
    let pageTime = stamp?.performanceTime;
    if (!stamp) {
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
    return this.isMuted === true;
  }

  set muted(on) {
    this.isMuted = on;
    this.gain.gain.value = on ? 0 : this.volume;
  }

  // The volume: the gain, 0 to 1, that the speaker has while it is not muted.
  get volume() {
    return this.level ?? 1;
  }

  set volume(value) {
    this.level = Math.min(1, Math.max(0, Number(value) || 0));
    if (!this.muted) this.gain.gain.value = this.level;
  }
}
