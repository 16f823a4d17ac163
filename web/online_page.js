// The page's part of online play (index.html loads it before the game):
//
//   ?online=URL&name=NAME  plays for the score table at URL (https, or http
//                          on this machine); ?online=&name=NAME plays for the
//                          server that serves the page
//   &daily=1               plays the day's challenge there (the day's seed)
//
// and, when the page comes from a score server (hatakebuster-server
// --web-root) at an address that may carry a token, a small form in the
// header that starts the same, with the page's own address.
'use strict';
var hbOnlinePage = (function() {
  var params = new URLSearchParams(location.search);
  var nameKey = 'hatakebuster-online-name';

  // May this address carry a player's token? (The game checks it again.)
  function Safe(origin) {
    var url = new URL(origin);
    return url.protocol === 'https:' ||
           (url.protocol === 'http:' && /^(127\.0\.0\.1|localhost|\[::1\])$/.test(url.hostname));
  }

  // The game's arguments for online play, none without ?online or while
  // watching a replay.
  function Arguments() {
    if (!params.has('online') || params.has('replay')) return [];
    var url = params.get('online') || location.origin;
    return ['--online', url, '--name', params.get('name') || ''].concat(DailyArguments());
  }

  // The daily challenge: its argument, and the form's button that asks for it.
  function DailyArguments() { return params.has('daily') ? ['--daily'] : []; }

  function DailyButton(form, name) {
    var daily = Element('button', { type: 'button', id: 'online-daily' }, '今日のチャレンジ');
    daily.style.marginLeft = '6px';
    daily.addEventListener('click', function() {
      if (name.value.trim()) Start(name.value.trim(), true);
    });
    form.append(daily);
  }

  function Element(tag, attributes, text) {
    var element = document.createElement(tag);
    Object.keys(attributes).forEach(function(key) { element.setAttribute(key, attributes[key]); });
    if (text) element.textContent = text;
    return element;
  }

  // While a run of this server's table plays: who played it, what it
  // scored and when, in place of the replay's address, once the server
  // says (the address stays otherwise).
  function DescribeReplay(place) {
    var run = /^\/api\/v1\/runs\/(\d+)\/replay$/.exec(params.get('replay') || '');
    if (!run) return;
    fetch('/api/v1/runs/' + run[1], { cache: 'no-store', credentials: 'omit' }).then(function(answer) {
      var type = answer.headers.get('Content-Type') || '';
      return answer.ok && type.indexOf('application/json') === 0 ? answer.json() : null;
    }).then(function(about) {
      if (!about || typeof about.name !== 'string') return;
      var who = Element('a', { href: '/runs/' + run[1], id: 'replay-run' }, about.name);
      who.style.color = '#ffcf40';
      var what = about.state === 'verified'
          ? Number(about.score) + '点 · コンボ ' + Number(about.maxCombo) + ' · 命中率 ' +
            Number(about.hitRate) + '%'
          : String(about.state);
      var when = new Date(Number(about.receivedMs)).toISOString().slice(0, 16).replace('T', ' ');
      var figures = Element('span', { id: 'replay-figures' }, what + ' · ' + when + ' UTC');
      place.textContent = '';
      place.append(Element('span', { class: 'mode-label' }, 'リプレイ再生: '), who, ' ', figures);
    }).catch(function() { /* the replay's address stays */ });
  }

  // Shows in `place` what the page plays for, or offers the form; while a
  // replay plays, who played it.
  function Show(place) {
    if (params.has('replay')) {
      DescribeReplay(place);
      return;
    }
    if (params.has('online')) {
      var url = params.get('online') || location.origin;
      var table = Element('a', { href: url.replace(/\/+$/, '') + '/', target: '_blank',
                                 id: 'online-table' }, 'スコア表');
      table.style.color = '#ffcf40';
      var state = Element('span', { id: 'online-state' }, '接続中…');
      place.append(' ', state, ': ' + (params.get('name') || '') + ' ', table);
      if (params.has('daily')) place.append(' · 今日のチャレンジ');
      // Until the game has its ticket, or plays offline.
      var watch = setInterval(function() {
        var online = window.Module && window.Module.hbOnline;
        if (!online || !online.start.done) return;
        state.textContent = online.start.error ? 'オフライン' : 'オンライン';
        clearInterval(watch);
      }, 100);
      return;
    }
    // The score server serves the page below its own pages (/web/), where
    // it may carry a token; only a score server answers the table's API.
    if (!Safe(location.origin) || !/^\/[^/]+\//.test(location.pathname)) return;
    fetch('/api/v1/scores?limit=1', { cache: 'no-store', credentials: 'omit' }).then(function(answer) {
      var type = answer.headers.get('Content-Type') || '';
      if (answer.ok && type.indexOf('application/json') === 0) Offer(place);
    }).catch(function() { /* a plain file server: the page stays as it is */ });
  }

  function Offer(place) {
    var form = Element('form', { id: 'online-form' });
    form.style.display = 'inline';
    form.style.marginLeft = '12px';
    var name = Element('input', { id: 'online-name', maxlength: '16', size: '12', required: '',
                                  placeholder: '名前', 'aria-label': '名前' });
    name.style.font = 'inherit';
    name.style.background = '#3a2810';
    name.style.color = '#fff3d0';
    name.style.border = '2px solid #c99a3f';
    name.style.borderRadius = '4px';
    name.style.padding = '2px 6px';
    try {
      name.value = localStorage.getItem(nameKey) || '';
    } catch (e) {
      // No storage: the name is typed each time.
    }
    var go = Element('button', { type: 'submit', id: 'online-go' }, 'オンラインで遊ぶ');
    go.style.marginLeft = '6px';
    form.append(name, go);
    DailyButton(form, name);
    form.addEventListener('submit', function(e) {
      e.preventDefault();
      var chosen = name.value.trim();
      if (chosen) Start(chosen, params.has('daily'));
    });
    // The name is typed into the field, not played: its keys and clicks stay
    // away from the game and the page's focus keeping.
    form.addEventListener('click', function(e) { e.stopPropagation(); });
    place.append(form);
  }
  // Plays online as `chosen`, the day's challenge when `daily`.
  function Start(chosen, daily) {
    try {
      localStorage.setItem(nameKey, chosen);
    } catch (ignored) {
      // Not remembered.
    }
    location.search = '?online=' + encodeURIComponent(location.origin) + '&name=' +
                      encodeURIComponent(chosen) + (daily ? '&daily=1' : '');
  }

  window.addEventListener('keydown', TypedKey, { capture: true });
  window.addEventListener('keyup', TypedKey, { capture: true });
  window.addEventListener('keypress', TypedKey, { capture: true });
  function TypedKey(e) {
    if (e.target && e.target.id === 'online-name') e.stopImmediatePropagation();
  }

  return { Arguments: Arguments, Show: Show };
})();
