// The page's side of app/web/page_calls.h: each call goes to the page's
// Tavren object (page/tavren.js), which knows the canvas and the audio.
mergeInto(LibraryManager.library, {
  tavren_page_picture: function (rgba, width, height, first, last) {
    Tavren.picture(HEAPU8, rgba, width, height, first, last);
  },
  tavren_page_ready: function () { Tavren.ready(); },
  tavren_page_started: function () { return Tavren.started ? 1 : 0; },
  tavren_page_clock_ms: function () { return Tavren.clockMs(); },
  tavren_page_output_rate: function () { return Tavren.outputRate(); },
  tavren_page_audio: function (stereo, frames) {
    Tavren.audio(HEAPF32.subarray(stereo >> 2, (stereo >> 2) + frames * 2));
  },
  tavren_page_audio_resync: function () { Tavren.audioResync(); },
  tavren_page_test_shot: function (ms, pixels, width, height) {
    Tavren.testShot(ms, HEAPU32.slice(pixels >> 2, (pixels >> 2) + width * height), width, height);
  },
  tavren_page_test_sound: function (rate, channels, samples, frames) {
    Tavren.testSound(rate, channels, HEAP16.slice(samples >> 1, (samples >> 1) + frames * channels));
  },
  tavren_page_key_typed: function (scan, character) { Tavren.live.lastKey = { scan, character }; },
  tavren_page_ended: function (how) { Tavren.ended(UTF8ToString(how)); },
});
