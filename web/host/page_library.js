// What web/host/page_host.cpp asks of the script around it: the page's functions on Module
// (zuvPresent, zuvSound, zuvOutputLatencyFrames, zuvEnded, zuvBlock), set by web/zuv.js.
mergeInto(LibraryManager.library, {
  zuv_page_present: function (rgba, width, height, retrace) {
    Module.zuvPresent(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, retrace);
  },
  zuv_page_sound: function (stereo, frames, firstFrame) {
    Module.zuvSound(HEAP16.subarray(stereo >> 1, (stereo >> 1) + frames * 2), frames, firstFrame);
  },
  zuv_page_ended: function (status) {
    Module.zuvEnded(status);
  },
  zuv_page_output_latency_frames: function () {
    return Module.zuvOutputLatencyFrames();
  },
  zuv_page_block: function (ms) {
    Module.zuvBlock(ms);
  },
});
