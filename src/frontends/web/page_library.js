// What the page's program (src/frontends/web/page.cpp) asks of the script around it: the functions
// the page's modules put on the program's Module (zuvWaitStart, zuvWaitFrame, zuvScreenChanged,
// zuvSound, zuvSpeakerLatencyFrames, zuvEnded, zuvWaitResume, zuvSeeked, zuvReplaying,
// zuvSeekEnded, zuvMoment).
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
  zuv_page_moment: function (kind, retrace, a, b) {
    Module.zuvMoment(kind, retrace, a, b);
  },
});
