// The page's speaker: the machine's sound through an AudioWorklet (audio.js), placed on the audio
// context's clock at the page time the machine asked for.
import { siteUrl } from './loader.js';

const kRateHz = 48000;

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
    this.ready = this.context.audioWorklet.addModule(siteUrl('audio.js')).then(() => {
      this.node = new AudioWorkletNode(this.context, 'zuv-speaker', {
        numberOfInputs: 0, outputChannelCount: [2],
      });
      this.node.connect(this.gain);
    });
  }

  // Frames from the worklet's being given a frame to its being heard.
  latencyFrames() {
    const device = (this.context.baseLatency || 0) + (this.context.outputLatency || 0);
    return Math.round(device * kRateHz);
  }

  // A new run: nothing of the last one is still to be played, and the context runs (once the
  // browser lets it: the promise waits for a gesture when there was none).
  begin() {
    this.reset();
    return this.resume();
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
