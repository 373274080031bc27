// The page's video writer: the program's pictures and sound (src/frontends/web/page_video.cpp)
// encoded by the browser (WebCodecs) and muxed into an MP4 or a WebM file (mediabunny).

// The picture the program hands over: the native recorder's, 1600x1200 in planar Y'CbCr 4:2:0
// (BT.709, limited range), at the retrace rate.
export const kVideoWidth = 1600;
export const kVideoHeight = 1200;
const kRetraceHz = 70.086;
const kColourSpace = { primaries: 'bt709', transfer: 'bt709', matrix: 'bt709', fullRange: false };
const kSoundRate = 48000;

// What each kind of file is made of, as the native recorder makes it: H.264 and AAC in an MP4, VP9
// (VP8 where the browser has no VP9) and Opus in a WebM. The codec strings ask for what 1600x1200
// at 70 frames a second needs (H.264 level 5.1, VP9 level 5).
const kKinds = {
  mp4: {
    type: 'video/mp4',
    video: [['avc1.640033', 'avc'], ['avc1.4d0033', 'avc'], ['avc1.42e033', 'avc']],
    audio: [['mp4a.40.2', 'aac', 192000]],
  },
  webm: {
    type: 'video/webm',
    video: [['vp09.00.50.08', 'vp9'], ['vp8', 'vp8']],
    audio: [['opus', 'opus', 128000]],
  },
};
// The picture's bit rate (variable): pixel art in few colours, sharp at the edges of its blocks.
const kVideoBitRate = 16_000_000;
// A key frame every two seconds: a player seeks in the file within that.
const kKeyFrameEvery = 140;
// Pictures the encoder may hold before the program waits for it.
const kEncoderQueue = 4;

function videoConfig(codec) {
  const config = {
    codec, width: kVideoWidth, height: kVideoHeight, framerate: kRetraceHz,
    bitrate: kVideoBitRate, bitrateMode: 'variable', latencyMode: 'quality',
  };
  // MP4 takes H.264's parameter sets from the track's description, not from the stream.
  if (codec.startsWith('avc1')) config.avc = { format: 'avc' };
  return config;
}

function audioConfig(codec, bitrate) {
  return { codec, sampleRate: kSoundRate, numberOfChannels: 2, bitrate };
}

async function firstSupported(Encoder, candidates, configOf) {
  for (const [codec, name, bitrate] of candidates) {
    const config = configOf(codec, bitrate);
    try {
      if ((await Encoder.isConfigSupported(config)).supported) return { config, name };
    } catch (error) { /* refused: the next */ }
  }
  return null;
}

// WebKitGTK (2.50) starts its media framework (GStreamer) wrongly when WebCodecs is the first to
// use it: the page's process crashes at the first encoder's check. An AudioContext starts it
// properly, so in WebKit one is made (suspended: no sound, no gesture needed) and closed at once,
// before the first check; other engines have no need of it.
let mediaStarted = false;
function startMedia() {
  if (mediaStarted) return;
  mediaStarted = true;
  const agent = globalThis.navigator ? navigator.userAgent : '';
  if (!/AppleWebKit/.test(agent) || /Chrome|Chromium|Edg/.test(agent) || typeof AudioContext === 'undefined') return;
  try {
    new AudioContext().close().catch(() => {});
  } catch (error) { /* no sound here: the encoders are checked all the same */ }
}

// The encoders this browser has for a file of `kind` ('mp4' or 'webm'): {kind, type, extension,
// video: {config, name}, audio: {config, name}}; throws saying what is missing.
export async function encodingFor(kind) {
  const wanted = kKinds[kind];
  if (!wanted) throw new Error(`a video is an mp4 or a webm, not ${kind}`);
  if (typeof VideoEncoder === 'undefined' || typeof AudioEncoder === 'undefined') {
    throw new Error('this browser encodes no video (it has no WebCodecs encoders)');
  }
  startMedia();
  const video = await firstSupported(VideoEncoder, wanted.video, videoConfig);
  const audio = await firstSupported(AudioEncoder, wanted.audio, audioConfig);
  if (!video || !audio) {
    const missing = [!video && wanted.video[0][1], !audio && wanted.audio[0][1]].filter(Boolean);
    throw new Error(`this browser cannot encode ${missing.join(' or ').toUpperCase()} for ${kind === 'mp4' ? 'an MP4' : 'a WebM'}`);
  }
  return { kind, type: wanted.type, extension: kind, video, audio };
}

// The kind of file this browser makes best: an MP4 where it has H.264 and AAC, else a WebM.
export async function bestEncoding() {
  try {
    return await encodingFor('mp4');
  } catch (error) {
    return encodingFor('webm');
  }
}

// Resolves when `target` fires `type`, or after `ms` at the latest.
function eventOrTime(target, type, ms) {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      target.removeEventListener?.(type, done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    target.addEventListener?.(type, done, { once: true });
  });
}

let mediabunny = null;
// The muxer, loaded with the first video (a page that makes none never fetches it).
function muxer() {
  mediabunny = mediabunny || import('./mediabunny.js');
  return mediabunny;
}

// One program instance's videos (its Module.zuvVideo): the calls of page_library.js, each
// resolving to true or to why not. `write(path, bytes)` takes the finished file (the default puts it
// into the program's files); `encoding` fixes the encoders (else they are chosen by the file's
// extension); `onPicture(count)` hears of each picture encoded; cancel(why) ends the recording.
export class VideoWriter {
  constructor({ write = null, encoding = null, onPicture = null } = {}) {
    this.write = write;
    this.encoding = encoding;
    this.onPicture = onPicture;
    this.failure = null;
    this.pictures = 0;   // handed over
    this.encoded = 0;    // encoded
    this.bytes = null;   // the finished file
    this.output = null;
  }

  fail(why) {
    if (this.failure === null) this.failure = String(why);
    for (const encoder of [this.videoEncoder, this.audioEncoder]) {
      if (encoder && encoder.state !== 'closed') encoder.close();
    }
    if (this.output && this.output.state !== 'finalized' && this.output.state !== 'canceled') {
      this.output.cancel().catch(() => {});
    }
  }

  // Ends the recording: the program's next call hears `why`.
  cancel(why = 'cancelled') {
    this.fail(why);
  }

  async open(path, kind) {
    if (this.failure !== null) return this.failure;
    if (this.encoding && this.encoding.kind !== kind) {
      return `this recording is ${this.encoding.kind === 'mp4' ? 'an MP4' : 'a WebM'}, not ${path}`;
    }
    const encoding = this.encoding || await encodingFor(kind);
    const { Output, BufferTarget, Mp4OutputFormat, WebMOutputFormat, EncodedVideoPacketSource,
            EncodedAudioPacketSource, EncodedPacket } = await muxer();
    if (this.failure !== null) return this.failure;
    this.path = path;
    this.output = new Output({
      // An MP4's index at its front (its box is written last, in memory): it plays while it loads.
      format: kind === 'mp4' ? new Mp4OutputFormat({ fastStart: 'in-memory' }) : new WebMOutputFormat(),
      target: new BufferTarget(),
    });
    const videoSource = new EncodedVideoPacketSource(encoding.video.name);
    const audioSource = new EncodedAudioPacketSource(encoding.audio.name);
    this.output.addVideoTrack(videoSource, { frameRate: kRetraceHz });
    this.output.addAudioTrack(audioSource);
    await this.output.start();
    // The muxer takes each track's packets in order, one at a time.
    this.videoMuxed = Promise.resolve();
    this.audioMuxed = Promise.resolve();
    this.muxing = 0;
    const mux = (track, source, chunk, meta) => {
      ++this.muxing;
      this[track] = this[track].then(() => source.add(EncodedPacket.fromEncodedChunk(chunk), meta))
        .catch((error) => this.fail(`the muxer failed: ${error.message}`))
        .finally(() => { --this.muxing; });
    };
    this.videoEncoder = new VideoEncoder({
      output: (chunk, meta) => {
        mux('videoMuxed', videoSource, chunk, meta);
        ++this.encoded;
        if (this.onPicture) this.onPicture(this.encoded);
      },
      error: (error) => this.fail(`the ${encoding.video.name.toUpperCase()} encoder failed: ${error.message}`),
    });
    this.videoEncoder.configure(encoding.video.config);
    this.audioEncoder = new AudioEncoder({
      output: (chunk, meta) => mux('audioMuxed', audioSource, chunk, meta),
      error: (error) => this.fail(`the ${encoding.audio.name.toUpperCase()} encoder failed: ${error.message}`),
    });
    this.audioEncoder.configure(encoding.audio.config);
    this.encoding = encoding;
    return this.failure === null ? true : this.failure;
  }

  async picture(planes, index, timestampUs, durationUs) {
    if (this.failure !== null) return this.failure;
    const frame = new VideoFrame(planes, {
      format: 'I420', codedWidth: kVideoWidth, codedHeight: kVideoHeight,
      timestamp: timestampUs, duration: durationUs, colorSpace: kColourSpace,
    });
    try {
      this.videoEncoder.encode(frame, { keyFrame: index % kKeyFrameEvery === 0 });
    } finally {
      frame.close();
    }
    ++this.pictures;
    // The run waits while the encoder or the muxer is behind: what it holds stays small.
    while (this.failure === null &&
           (this.videoEncoder.encodeQueueSize > kEncoderQueue || this.muxing > 2 * kEncoderQueue)) {
      await eventOrTime(this.videoEncoder, 'dequeue', 10);
    }
    return this.failure === null ? true : this.failure;
  }

  sound(stereo, first) {
    if (this.failure !== null) return this.failure;
    const data = new AudioData({
      format: 's16', sampleRate: kSoundRate, numberOfChannels: 2, numberOfFrames: stereo.length / 2,
      timestamp: Math.round(first * 1e6 / kSoundRate), data: stereo,
    });
    try {
      this.audioEncoder.encode(data);
    } finally {
      data.close();
    }
    return true;
  }

  async close() {
    if (this.failure !== null) return this.failure;
    try {
      await Promise.all([this.videoEncoder.flush(), this.audioEncoder.flush()]);
      await Promise.all([this.videoMuxed, this.audioMuxed]);
      if (this.failure !== null) return this.failure;
      await this.output.finalize();
    } catch (error) {
      this.fail(error.message);
      return this.failure;
    }
    this.videoEncoder.close();
    this.audioEncoder.close();
    this.bytes = new Uint8Array(this.output.target.buffer);
    if (this.write) this.write(this.path, this.bytes);
    return true;
  }
}
