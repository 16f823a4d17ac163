// Shared by the browser and online tests: checks that print one line each, End() that
// ends the test with the count of those that failed, the page's game
// driven by keys, and a browser's sound policy.
let failures = 0;

export function Check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

export function End(test) {
  if (failures) {
    console.log(`${test}: ${failures} failure(s)`);
    process.exit(1);
  }
  console.log(`${test}: all passed`);
}

export const Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A desktop browser's and a phone's sound policy, which headless chromium
// does not apply, for page.evaluateOnNewDocument: an audio context starts
// suspended and resumes only after the player's own key, click or touch.
export function SoundPolicy() {
  let activated = false;
  for (const type of ['keydown', 'mousedown', 'touchstart', 'touchend']) {
    window.addEventListener(type, (e) => { if (e.isTrusted) activated = true; }, true);
  }
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(options) {
      super(options);
      if (!activated) super.suspend();
    }
    resume() { return activated ? super.resume() : Promise.resolve(); }
  };
  window.webkitAudioContext = window.AudioContext;
}

// The page's game, driven: UntilFrames(n) waits for n frames to have begun,
// Tap(key) holds a key for a few frames, as a player presses it.
export function Player(page) {
  return {
    UntilFrames: (n, timeout = 30000) =>
      page.waitForFunction((n) => window.hbFrames && window.hbFrames.starts.length >= n,
                           { timeout, polling: 50 }, n),
    Tap: async (key, ms = 60) => {
      await page.keyboard.down(key);
      await Sleep(ms);
      await page.keyboard.up(key);
    },
  };
}
