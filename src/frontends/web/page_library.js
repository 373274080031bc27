// What the page's program (src/frontends/web/page.cpp) asks of the script around it: the functions
// the page's modules put on the program's Module (zuvWaitStart, zuvWaitFrame, zuvScreenChanged,
// zuvSound, zuvSpeakerLatencyFrames, zuvEnded, zuvWaitResume, zuvSeeked, zuvReplaying,
// zuvSeekEnded, zuvMoment, and the video writer's zuvVideo: open, picture, sound, close).
mergeInto(LibraryManager.library, {
  // Unwinds the program to the browser (Asyncify) until the page starts the run.
  zuv_page_wait_start__deps: ['$Asyncify'],
  zuv_page_wait_start: function () {
    return Asyncify.handleSleep((wakeUp) => Module.zuvWaitStart(wakeUp));
  },
  // Unwinds the program to the browser until the page resumes a paused run.
  zuv_page_wait_resume__deps: ['$Asyncify'],
  zuv_page_wait_resume: function () {
    return Asyncify.handleSleep((wakeUp) => Module.zuvWaitResume(wakeUp));
  },
  // Unwinds the program to the browser for one turn: a message to itself, which no timer's
  // minimum delay holds up.
  zuv_page_yield__deps: ['$Asyncify'],
  zuv_page_yield: function () {
    return Asyncify.handleSleep((wakeUp) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        wakeUp();
      };
      channel.port2.postMessage(null);
    });
  },
  // Unwinds the program to the browser until its frame nearest page time `untilMs`.
  zuv_page_wait_frame__deps: ['$Asyncify'],
  zuv_page_wait_frame: function (untilMs) {
    return Asyncify.handleSleep((wakeUp) => Module.zuvWaitFrame(untilMs, wakeUp));
  },
  zuv_page_screen_changed: function () {
    Module.zuvScreenChanged();
  },
  zuv_page_sound: function (stereo, frames, firstFrame, heardMs) {
    Module.zuvSound(HEAP16.subarray(stereo >> 1, (stereo >> 1) + frames * 2), firstFrame, heardMs);
  },
  zuv_page_speaker_latency_frames: function () {
    return Module.zuvSpeakerLatencyFrames();
  },
  zuv_page_ended: function (status) {
    Module.zuvEnded(status);
  },
  zuv_page_seeked: function (retrace) {
    Module.zuvSeeked(retrace);
  },
  zuv_page_replaying: function (retrace, target) {
    Module.zuvReplaying(retrace, target);
  },
  zuv_page_seek_ended: function (retrace, target) {
    Module.zuvSeekEnded(retrace, target);
  },
  // A moment's text is the PC's bytes, one character each (as the console's text).
  zuv_page_moment: function (kind, retrace, a, b, text, length, replayed) {
    Module.zuvMoment(kind, retrace, a, b, String.fromCharCode(...HEAPU8.subarray(text, text + length)),
                     replayed !== 0);
  },
  // The video writer (web/video.js): each call resolves to true, or to why not as a text, which
  // goes into the program's `error` buffer. Those that wait unwind the program to the browser.
  $zuvVideoSaid: function (said, error, errorSize) {
    if (said === true) return 1;
    stringToUTF8(String(said || 'the page\'s encoder failed'), error, errorSize);
    return 0;
  },
  zuv_page_video_open__deps: ['$Asyncify', '$zuvVideoSaid'],
  zuv_page_video_open: function (path, kind, error, errorSize) {
    return Asyncify.handleSleep((wakeUp) => {
      Promise.resolve().then(() => Module.zuvVideo.open(UTF8ToString(path), kind === 1 ? 'mp4' : 'webm'))
        .then((said) => said, (thrown) => thrown.message)
        .then((said) => wakeUp(zuvVideoSaid(said, error, errorSize)));
    });
  },
  zuv_page_video_picture__deps: ['$Asyncify', '$zuvVideoSaid'],
  zuv_page_video_picture: function (planes, size, index, timestampUs, durationUs, error, errorSize) {
    return Asyncify.handleSleep((wakeUp) => {
      Promise.resolve()
        .then(() => Module.zuvVideo.picture(HEAPU8.subarray(planes, planes + size), index, timestampUs, durationUs))
        .then((said) => said, (thrown) => thrown.message)
        .then((said) => wakeUp(zuvVideoSaid(said, error, errorSize)));
    });
  },
  zuv_page_video_sound__deps: ['$zuvVideoSaid'],
  zuv_page_video_sound: function (stereo, frames, first, error, errorSize) {
    let said;
    try {
      said = Module.zuvVideo.sound(HEAP16.subarray(stereo >> 1, (stereo >> 1) + frames * 2), first);
    } catch (thrown) {
      said = thrown.message;
    }
    return zuvVideoSaid(said, error, errorSize);
  },
  zuv_page_video_close__deps: ['$Asyncify', '$zuvVideoSaid'],
  zuv_page_video_close: function (error, errorSize) {
    return Asyncify.handleSleep((wakeUp) => {
      Promise.resolve().then(() => Module.zuvVideo.close())
        .then((said) => said, (thrown) => thrown.message)
        .then((said) => wakeUp(zuvVideoSaid(said, error, errorSize)));
    });
  },
});
