// The replay viewer's controls in the page (?replay=), for a finger as much
// as for a mouse: the first frame, 5 seconds back, a frame back, pause and
// play, a frame on, 5 seconds on, slower and faster, and a bar to seek by.
// Each button is one of the viewer's keys, handed to SDL as the browser's
// own key event (hbTouch.SendKey); the bar is a click on the picture's own
// bar at the same share of the way. The game tells the page where it stands
// after each picture (Module.hbViewerPlace), and the bar, the time and the
// pause button follow it.
//
// index.html loads it before touch.js, which leaves its game controls down
// while a replay is watched (html.viewing) and counts this bar's height in
// the picture's room.
'use strict';
var hbViewer = (function() {
  if (!new URLSearchParams(location.search).has('replay')) return null;
  var root = document.documentElement;
  root.classList.add('viewing');

  // The viewer's keys, as the browser names them (see touch.js).
  var keys = {
    home: { key: 'Home', code: 'Home', keyCode: 36 },
    back5: { key: 'ArrowLeft', code: 'ArrowLeft', keyCode: 37 },
    back1: { key: ',', code: 'Comma', keyCode: 188 },
    play: { key: ' ', code: 'Space', keyCode: 32 },
    on1: { key: '.', code: 'Period', keyCode: 190 },
    on5: { key: 'ArrowRight', code: 'ArrowRight', keyCode: 39 },
    slower: { key: 'ArrowDown', code: 'ArrowDown', keyCode: 40 },
    faster: { key: 'ArrowUp', code: 'ArrowUp', keyCode: 38 },
  };
  // Pressed and let go at once: the game reads a key pressed since its
  // last look as down once.
  function Tap(name) {
    hbTouch.SendKey(keys[name], 'keydown');
    hbTouch.SendKey(keys[name], 'keyup');
  }

  function Element(tag, attributes, parent, text) {
    var element = document.createElement(tag);
    Object.keys(attributes).forEach(function(key) { element.setAttribute(key, attributes[key]); });
    if (text) element.textContent = text;
    parent.appendChild(element);
    return element;
  }
  var bar = document.createElement('div');
  bar.id = 'viewer';
  bar.setAttribute('role', 'toolbar');
  bar.setAttribute('aria-label', 'リプレイの操作');
  var stage = document.getElementById('stage');
  stage.parentNode.insertBefore(bar, stage.nextSibling);

  var seekRow = Element('div', { class: 'viewer-row' }, bar);
  var seek = Element('input', { type: 'range', id: 'viewer-seek', min: '0', max: '1000', value: '0',
                                step: '1', 'aria-label': 'シーク' }, seekRow);
  var time = Element('span', { id: 'viewer-time', class: 'viewer-time' }, seekRow, '0:00 / 0:00');
  var buttons = Element('div', { class: 'viewer-row', id: 'viewer-buttons' }, bar);
  var labels = [
    ['home', '最初', '最初へ'], ['back5', '−5秒', '5秒戻る'], ['back1', '◀1', '1コマ戻る'],
    ['play', '||', '一時停止・再生'], ['on1', '1▶', '1コマ進む'], ['on5', '+5秒', '5秒進む'],
    ['slower', '遅く', '遅く'], ['faster', '速く', '速く'],
  ];
  var byName = {};
  labels.forEach(function(entry) {
    var button = Element('button', { type: 'button', id: 'viewer-' + entry[0], title: entry[2],
                                     'aria-label': entry[2] }, buttons, entry[1]);
    button.addEventListener('click', function() {
      Tap(entry[0]);
      document.getElementById('canvas').focus();
    });
    byName[entry[0]] = button;
  });
  var speed = Element('span', { id: 'viewer-speed', class: 'viewer-time' }, buttons, 'x1');

  // The bar: a click on the picture's own bar (x 8 to 632 of 640, at y 469
  // of 480; app/replay_window.cpp) at the same share of the way, for SDL to
  // read as the viewer's.
  var kBarLeft = 8;
  var kBarWidth = 624;
  var kBarY = 469;
  function ClickPictureBar(share) {
    var canvas = document.getElementById('canvas');
    var box = canvas.getBoundingClientRect();
    var x = box.left + (kBarLeft + share * kBarWidth) * box.width / 640;
    var y = box.top + kBarY * box.height / 480;
    // SDL takes a button's place from the last move, as a real mouse moves
    // there first.
    ['mousemove', 'mousedown', 'mouseup'].forEach(function(type) {
      canvas.dispatchEvent(new MouseEvent(type, { clientX: x, clientY: y, button: 0,
                                                  buttons: type === 'mousedown' ? 1 : 0,
                                                  bubbles: true, cancelable: true, view: window }));
    });
  }
  var dragging = false;
  seek.addEventListener('input', function() {
    dragging = true;
    ClickPictureBar(Number(seek.value) / 1000);
  });
  seek.addEventListener('change', function() {
    dragging = false;
    document.getElementById('canvas').focus();
  });
  // The page's keys are the viewer's while the bar has the focus too.
  seek.addEventListener('keydown', function(e) { e.preventDefault(); }, true);

  function Clock(frame) {
    var seconds = Math.floor(frame / 60);
    return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
  }
  // Told by the game after each picture.
  var place = { frame: 0, last: 0, playing: true, speed: 'x1' };
  function Place(frame, last, playing, speedName) {
    place = { frame: frame, last: last, playing: playing, speed: speedName };
    if (!dragging && last > 0) seek.value = String(Math.round(frame * 1000 / last));
    time.textContent = Clock(frame) + ' / ' + Clock(last);
    speed.textContent = speedName.replace('x', '×');
    byName.play.textContent = playing ? '||' : '▶';
  }

  // The footer's keys are the viewer's.
  var footerKeys = document.querySelector('footer .keys');
  if (footerKeys) {
    footerKeys.innerHTML = '<kbd>Space</kbd> 一時停止 &nbsp; <kbd>,</kbd><kbd>.</kbd> 1コマ &nbsp; ' +
        '<kbd>←</kbd><kbd>→</kbd> 5秒 &nbsp; <kbd>PgUp</kbd><kbd>PgDn</kbd> 30秒 &nbsp; ' +
        '<kbd>↑</kbd><kbd>↓</kbd> 速さ &nbsp; <kbd>Tab</kbd> 表示 &nbsp;';
  }
  var padLine = document.getElementById('pad-line');
  if (padLine) padLine.classList.add('hidden');

  return { Place: Place, Now: function() { return place; } };
})();
