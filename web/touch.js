// The page on phones and tablets (index.html loads it before the game):
//
//   - the touch controls: a d-pad (up and down to aim, left and right for
//     the options screen), A (fire, confirm), B (back) and START (pause),
//     each of them exactly one of the keys the game samples, handed to SDL
//     as the browser's own key event, so that a run played by touch is
//     recorded and replays like any other;
//   - the picture's size: the largest 4:3 rectangle that fits the screen
//     beside or below the controls, by whole multiples of 640x480 where one
//     fits and smoothly scaled below that, inside the screen's safe area;
//   - the sound on a phone, which may start only on the player's own touch.
//
// The controls show on a touch screen and hide while a key or a pad is
// used; the next touch brings them back.
//
// The page calls hbTouch.Fit() when its layout may have changed, and finds:
//   hbTouch.Shown()  whether the controls are up;
//   hbTouch.SendKey(key, type)  a key ({key, code, keyCode}) handed to SDL;
//   hbTouch.Picture()  the picture's scale and the room it was fitted in.
'use strict';
var hbTouch = (function() {
  var root = document.documentElement;

  // The keys as the browser names them. SDL's scancode comes from `code`,
  // its key code from `keyCode`; the game reads the scancode.
  var keys = {
    up: { key: 'ArrowUp', code: 'ArrowUp', keyCode: 38 },
    down: { key: 'ArrowDown', code: 'ArrowDown', keyCode: 40 },
    left: { key: 'ArrowLeft', code: 'ArrowLeft', keyCode: 37 },
    right: { key: 'ArrowRight', code: 'ArrowRight', keyCode: 39 },
    a: { key: 'z', code: 'KeyZ', keyCode: 90 },
    b: { key: 'x', code: 'KeyX', keyCode: 88 },
    start: { key: ' ', code: 'Space', keyCode: 32 },
  };
  // How many fingers hold each key: it goes down with the first and up
  // with the last.
  var held = {};
  Object.keys(keys).forEach(function(name) { held[name] = 0; });

  // A key (as `keys` names them) handed to SDL: keydown or keyup.
  function SendKey(k, type) {
    var event = new KeyboardEvent(type, { key: k.key, code: k.code, keyCode: k.keyCode,
                                          which: k.keyCode, bubbles: true, cancelable: true });
    // Browsers that take no keyCode from the event's init get it here.
    if (event.keyCode !== k.keyCode) {
      Object.defineProperty(event, 'keyCode', { value: k.keyCode });
      Object.defineProperty(event, 'which', { value: k.keyCode });
    }
    // SDL listens on the window; from there the event goes nowhere else.
    window.dispatchEvent(event);
  }
  function Send(name, type) {
    SendKey(keys[name], type);
  }
  function Press(name) {
    if (held[name]++ === 0) Send(name, 'keydown');
  }
  function Release(name) {
    if (held[name] > 0 && --held[name] === 0) Send(name, 'keyup');
  }

  // --- The controls ---------------------------------------------------------
  function Element(tag, className, parent, text) {
    var element = document.createElement(tag);
    element.className = className;
    if (text) element.textContent = text;
    parent.appendChild(element);
    return element;
  }
  var left = Element('div', 'touch-side', document.body);
  left.id = 'touch-left';
  var right = Element('div', 'touch-side', document.body);
  right.id = 'touch-right';
  var dpad = Element('div', 'touch-dpad', left);
  dpad.id = 'touch-dpad';
  dpad.setAttribute('aria-label', '十字キー');
  ['up', 'right', 'down', 'left'].forEach(function(name) {
    Element('span', 'touch-arrow touch-' + name, dpad).dataset.key = name;
  });
  Element('span', 'touch-hub', dpad);
  var start = Element('div', 'touch-button touch-start', right, 'START');
  var face = Element('div', 'touch-face', right);
  var b = Element('div', 'touch-button touch-b', face, 'B');
  var a = Element('div', 'touch-button touch-a', face, 'A');
  [[a, 'a', '発射・決定'], [b, 'b', '戻る'], [start, 'start', 'ポーズ']].forEach(function(entry) {
    entry[0].dataset.key = entry[1];
    entry[0].id = 'touch-' + entry[1];
    entry[0].setAttribute('aria-label', entry[2]);
  });

  // Each finger on a control, by pointer: the key it holds (or null for a
  // finger in the d-pad's middle).
  var fingers = {};
  function Hold(id, name, control) {
    var before = fingers[id];
    if (before && before.name === name) return;
    if (before && before.name) Release(before.name);
    if (name) Press(name);
    fingers[id] = { name: name, control: control };
    Mark();
  }
  function Lift(id) {
    var finger = fingers[id];
    if (!finger) return;
    delete fingers[id];
    if (finger.name) Release(finger.name);
    Mark();
  }
  // The pressed look of whatever a finger holds.
  function Mark() {
    var down = {};
    Object.keys(fingers).forEach(function(id) {
      if (fingers[id].name) down[fingers[id].name] = true;
    });
    Array.prototype.forEach.call(document.querySelectorAll('[data-key]'), function(element) {
      element.classList.toggle('down', !!down[element.dataset.key]);
    });
  }

  // The d-pad's direction from the finger's angle around its middle: up and
  // down take 120 degrees each, since they are what a round is played with,
  // left and right the 60 between. The middle holds nothing.
  function Aim(event) {
    var box = dpad.getBoundingClientRect();
    var dx = event.clientX - (box.left + box.width / 2);
    var dy = event.clientY - (box.top + box.height / 2);
    if (Math.sqrt(dx * dx + dy * dy) < box.width * 0.12) return null;
    if (Math.abs(dx) > Math.abs(dy) * Math.sqrt(3)) return dx < 0 ? 'left' : 'right';
    return dy < 0 ? 'up' : 'down';
  }

  // The finger keeps its control until it is lifted (pointer capture), so a
  // thumb slides over the d-pad from up to down.
  function Listen(control, nameOf) {
    control.addEventListener('pointerdown', function(event) {
      event.preventDefault();
      try {
        control.setPointerCapture(event.pointerId);
      } catch (e) {
        // A pointer that is already gone: its up comes anyway.
      }
      Hold(event.pointerId, nameOf(event), control);
    });
    control.addEventListener('pointermove', function(event) {
      var finger = fingers[event.pointerId];
      if (finger && finger.control === control) Hold(event.pointerId, nameOf(event), control);
    });
    ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function(type) {
      control.addEventListener(type, function(event) { Lift(event.pointerId); });
    });
  }
  Listen(dpad, Aim);
  [a, b, start].forEach(function(button) {
    Listen(button, function() { return button.dataset.key; });
  });
  // Nothing of the browser's own on the controls: no scrolling, zooming,
  // selection, magnifier or long-press menu.
  [left, right].forEach(function(side) {
    side.addEventListener('touchstart', function(event) { event.preventDefault(); },
                          { passive: false });
  });
  document.addEventListener('contextmenu', function(event) {
    if (Shown()) event.preventDefault();
  });
  document.addEventListener('selectstart', function(event) {
    if (Shown()) event.preventDefault();
  });
  // The page gone to the background: every finger lets go.
  function LiftAll() {
    Object.keys(fingers).forEach(Lift);
  }
  window.addEventListener('blur', LiftAll);
  document.addEventListener('visibilitychange', function() {
    if (document.hidden) LiftAll();
  });

  // --- Shown on a touch, hidden while a key or a pad is used ----------------
  function Shown() {
    return root.classList.contains('touch-on');
  }
  // A replay watched takes no game keys: its own controls are viewer.js'.
  var viewing = root.classList.contains('viewing');
  function Show(on) {
    if (viewing) on = false;
    if (on === Shown()) return;
    if (!on) LiftAll();
    root.classList.toggle('touch-on', on);
    Fit();
  }
  var touchScreen = navigator.maxTouchPoints > 0 || 'ontouchstart' in window ||
      (window.matchMedia && matchMedia('(any-pointer: coarse)').matches);
  root.classList.toggle('touch-on', !!touchScreen && !viewing);
  window.addEventListener('keydown', function(event) {
    if (event.isTrusted) Show(false);
  }, true);
  window.addEventListener('pointerdown', function(event) {
    if (event.pointerType === 'touch') Show(true);
  }, true);
  window.addEventListener('touchstart', function() { Show(true); }, true);

  // A pad is looked at between pictures while one is connected: a button
  // or a stick moved hides the controls.
  var watching = false;
  function PadUsed() {
    var pads = navigator.getGamepads ? navigator.getGamepads() : [];
    var connected = false;
    var used = false;
    for (var i = 0; pads && i < pads.length; ++i) {
      var pad = pads[i];
      if (!pad || !pad.connected) continue;
      connected = true;
      for (var j = 0; j < pad.buttons.length; ++j) {
        var button = pad.buttons[j];
        if (typeof button === 'object' ? button.pressed : button === 1) used = true;
      }
      for (var k = 0; k < pad.axes.length; ++k) {
        if (Math.abs(pad.axes[k]) > 0.5) used = true;
      }
    }
    return { connected: connected, used: used };
  }
  function WatchPads() {
    var state = PadUsed();
    if (state.used) Show(false);
    watching = state.connected;
    if (watching) requestAnimationFrame(WatchPads);
  }
  window.addEventListener('gamepadconnected', function() {
    if (!watching) {
      watching = true;
      requestAnimationFrame(WatchPads);
    }
  });

  // --- The sound --------------------------------------------------------------
  // A browser starts the sound only in the player's own gesture, and a phone's
  // only in some of them (a touch's end rather than its start). Emscripten's
  // own listeners try once; these try on every gesture until it runs.
  function ResumeSound(event) {
    if (!event.isTrusted) return;
    var sdl = window.Module && window.Module.SDL2;
    var context = sdl && sdl.audioContext;
    if (context && context.state === 'suspended') context.resume();
  }
  ['keydown', 'mousedown', 'pointerdown', 'pointerup', 'touchstart', 'touchend'].forEach(
      function(type) { window.addEventListener(type, ResumeSound, true); });

  // --- The picture's size -----------------------------------------------------
  var kWidth = 640;
  var kHeight = 480;
  var kFrame = 3;  // the canvas' frame on each side (its box-shadow)
  var kSide = 160;  // the least width of each column beside the picture
  var kBelow = 180;  // the least height of the controls below it
  var picture = { scale: 0, room: null, layout: '' };

  function Pixels(value) {
    return parseFloat(value) || 0;
  }
  function Height(selector) {
    var element = document.querySelector(selector);
    return element ? element.offsetHeight : 0;
  }
  // The largest picture in a room: a whole multiple where 1x fits, else
  // the largest 4:3 rectangle of whole pixels.
  function Largest(width, height) {
    width -= 2 * kFrame;
    height -= 2 * kFrame;
    var scale = Math.min(width / kWidth, height / kHeight);
    if (scale >= 1) {
      scale = Math.floor(scale);
      return { width: kWidth * scale, height: kHeight * scale, scale: scale };
    }
    var unit = Math.max(1, Math.floor(Math.min(width / 4, height / 3)));
    return { width: 4 * unit, height: 3 * unit, scale: unit / 160 };
  }

  function Fit() {
    var canvas = document.getElementById('canvas');
    var stage = document.getElementById('stage');
    if (!canvas || !stage) return;
    var style = getComputedStyle(document.body);
    var width = root.clientWidth - Pixels(style.paddingLeft) - Pixels(style.paddingRight);
    var height = root.clientHeight - Pixels(style.paddingTop) - Pixels(style.paddingBottom);
    root.classList.remove('touch-beside');
    var around = Height('header') + Height('footer') + Height('#messages') + Height('#viewer');
    var best;
    var layout = 'keys';
    if (!Shown()) {
      best = Largest(width, height - around);
      picture.room = { width: width, height: height - around };
    } else {
      // Below the picture, or in two columns beside it: whichever gives
      // the larger picture (below when both give the same).
      var below = Largest(width, height - around - kBelow);
      var beside = Largest(width - 2 * kSide, height);
      layout = beside.width > below.width ? 'beside' : 'below';
      best = layout === 'beside' ? beside : below;
      picture.room = layout === 'beside' ? { width: width - 2 * kSide, height: height }
                                         : { width: width, height: height - around - kBelow };
    }
    root.classList.toggle('touch-beside', layout === 'beside');
    canvas.style.setProperty('width', best.width + 'px', 'important');
    canvas.style.setProperty('height', best.height + 'px', 'important');
    canvas.classList.toggle('smooth', best.scale < 1);
    stage.style.height = layout === 'below' ? best.height + 2 * kFrame + 'px' : '';
    picture.scale = best.scale;
    picture.layout = layout;
  }
  window.addEventListener('resize', Fit);
  window.addEventListener('orientationchange', Fit);
  // What is around the picture changes too: the online form in the header,
  // a message below.
  if (window.ResizeObserver) {
    // Between pictures, so that a size Fit changes comes in the next round.
    var around = new ResizeObserver(function() { requestAnimationFrame(Fit); });
    ['header', 'footer', '#messages', '#viewer'].forEach(function(selector) {
      var element = document.querySelector(selector);
      if (element) around.observe(element);
    });
  }

  return {
    Fit: Fit,
    Shown: Shown,
    SendKey: SendKey,
    Picture: function() { return picture; },
  };
})();
