// The page's part of online play (index.html loads it before the game):
//
//   ?online=URL&name=NAME  plays for the score table at URL (https, or http
//                          on this machine); ?online=&name=NAME plays for the
//                          server that serves the page
//   &daily=1               plays the day's challenge there (the day's seed)
//   &race=best|leader|RUN  races a verified run there, on its seed: the
//                          player's best, the table's first, or run RUN
//   ?online=URL&link=1[&name=NAME]
//                          plays nothing: shows a one-time code that gives the
//                          name this browser plays as there to another device
//   ?online=URL&code=CODE[&replace=1]
//                          plays nothing: takes the name a code made on another
//                          device gives, with this browser's own token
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
    if (params.has('link')) {
      return ['--online', url, '--link'].concat(params.get('name') ? ['--name', params.get('name')]
                                                                    : []);
    }
    if (params.has('code')) {
      return ['--online', url, '--code', params.get('code') || ''].concat(
          params.has('replace') ? ['--replace'] : []);
    }
    return ['--online', url, '--name', params.get('name') || ''].concat(DailyArguments(),
                                                                         RaceArguments());
  }

  // The race: its argument (none for a word the game would refuse), and
  // the form's choice of it.
  var raceChoices = [['', '競争なし'], ['best', '自分のベストと競争'], ['leader', '1位と競争']];
  function RaceArguments() {
    var race = params.get('race') || '';
    return /^(best|leader|[1-9][0-9]{0,17})$/.test(race) && !params.has('daily')
        ? ['--race', race] : [];
  }
  function RaceName(race) {
    for (var i = 0; i < raceChoices.length; ++i) {
      if (raceChoices[i][0] === race) return raceChoices[i][1];
    }
    return 'ラン ' + race + ' と競争';
  }
  function RaceChoice(form) {
    var race = Element('select', { id: 'online-race', 'aria-label': '競争' });
    race.style.font = 'inherit';
    race.style.marginLeft = '6px';
    // A run's page links here with its run (?race=RUN): that run is chosen.
    var asked = RaceArguments().length ? params.get('race') : '';
    var choices = raceChoices.some(function(choice) { return choice[0] === asked; })
        ? raceChoices : raceChoices.concat([[asked, RaceName(asked)]]);
    choices.forEach(function(choice) {
      var option = Element('option', { value: choice[0] }, choice[1]);
      if (choice[0] === asked) option.selected = true;
      race.append(option);
    });
    form.append(race);
    return race;
  }

  // A second device. The game makes the code or takes the name and prints
  // it (Printed), says why when it cannot (Said), and ends: the ending's
  // box then shows what came of it (Ended).
  var device = { printed: '', said: '' };
  function Printed(text) { device.printed = String(text).trim(); }
  function Said(text) { device.said = String(text); }
  function Linking() { return params.has('online') && (params.has('link') || params.has('code')); }

  function Ended(status) {
    if (!Linking()) return;
    var title = document.getElementById('ending-title');
    var text = document.getElementById('ending-text');
    var again = document.getElementById('again');
    document.getElementById('download').style.display = 'none';
    text.textContent = '';
    if (status !== 0) {
      title.textContent = params.has('link') ? 'コードを作れませんでした' : 'コードを使えませんでした';
      text.textContent = device.said.replace(/^hatakebuster: /, '');
      again.textContent = 'もう一度';
      // A token of another name is kept here: replaced only when asked.
      if (params.has('code') && !params.has('replace') && device.said.indexOf('--replace') >= 0) {
        var replace = Element('a', { id: 'online-replace', href: location.search + '&replace=1' },
                              'この端末の名前を置き換えて使う');
        replace.style.color = '#ffcf40';
        text.append(Element('br', {}), replace);
      }
      return;
    }
    if (params.has('link')) {
      title.textContent = 'もう一方の端末で入力するコード';
      var code = Element('strong', { id: 'online-code' }, device.printed);
      code.style.fontSize = '32px';
      code.style.letterSpacing = '3px';
      code.style.color = '#ffcf40';
      text.append(code, Element('br', {}), '10分間、1回だけ使えます。');
      again.textContent = '新しいコード';
      return;
    }
    try {
      localStorage.setItem(nameKey, device.printed);
    } catch (ignored) {
      // Not remembered.
    }
    title.textContent = 'この端末でも遊べます';
    var play = Element('a', { id: 'online-play', href: '?online=' + encodeURIComponent(
                                  params.get('online') || location.origin) + '&name=' +
                                  encodeURIComponent(device.printed) }, device.printed);
    play.style.color = '#ffcf40';
    text.append(play, ' としてオンラインで遊ぶ');
    again.style.display = 'none';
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
      if (about.state === 'verified') {
        var race = Element('a', { href: '/web/?race=' + run[1], id: 'replay-race' }, 'このランと競争');
        race.style.color = '#ffcf40';
        race.style.marginLeft = '8px';
        place.append(race);
      }
    }).catch(function() { /* the replay's address stays */ });
  }

  // Shows in `place` what the page plays for, or offers the form; while a
  // replay plays, who played it.
  function Show(place) {
    if (params.has('replay')) {
      DescribeReplay(place);
      return;
    }
    if (Linking()) {
      place.append(' ', Element('span', { id: 'online-state' },
                                params.has('link') ? '別の端末とつなぐ' : 'コードを使う'));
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
      if (RaceArguments().length) place.append(' · ' + RaceName(params.get('race')));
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
    var race = RaceChoice(form);
    DailyButton(form, name);
    DeviceControls(form, name);
    form.addEventListener('submit', function(e) {
      e.preventDefault();
      var chosen = name.value.trim();
      if (chosen) Start(chosen, params.has('daily'), race.value);
    });
    // The name is typed into the field, not played: its keys and clicks stay
    // away from the game and the page's focus keeping.
    form.addEventListener('click', function(e) { e.stopPropagation(); });
    place.append(form);
  }
  // A second device: a code for the name this browser plays as (or the one
  // typed), or a code from another device to take its name here.
  function DeviceControls(form, name) {
    var line = Element('span', { id: 'online-devices' });
    line.style.display = 'inline-block';
    line.style.marginLeft = '6px';
    var link = Element('button', { type: 'button', id: 'online-link' }, '別の端末とつなぐ');
    link.addEventListener('click', function() {
      var chosen = name.value.trim();
      location.search = '?online=' + encodeURIComponent(location.origin) + '&link=1' +
                        (chosen ? '&name=' + encodeURIComponent(chosen) : '');
    });
    var code = Element('input', { id: 'online-code-input', maxlength: '11', size: '9',
                                  placeholder: 'コード', 'aria-label': 'コード',
                                  autocomplete: 'off', autocapitalize: 'characters' });
    code.style.font = 'inherit';
    code.style.background = '#3a2810';
    code.style.color = '#fff3d0';
    code.style.border = '2px solid #c99a3f';
    code.style.borderRadius = '4px';
    code.style.padding = '2px 6px';
    code.style.marginLeft = '6px';
    var use = Element('button', { type: 'button', id: 'online-use' }, 'コードを使う');
    use.style.marginLeft = '6px';
    use.addEventListener('click', function() {
      var typed = code.value.trim();
      if (typed) {
        location.search = '?online=' + encodeURIComponent(location.origin) + '&code=' +
                          encodeURIComponent(typed);
      }
    });
    line.append(link, code, use);
    form.append(line);
  }

  // Plays online as `chosen`, the day's challenge when `daily`, racing
  // `race` (none when empty).
  function Start(chosen, daily, race) {
    try {
      localStorage.setItem(nameKey, chosen);
    } catch (ignored) {
      // Not remembered.
    }
    location.search = '?online=' + encodeURIComponent(location.origin) + '&name=' +
                      encodeURIComponent(chosen) + (daily ? '&daily=1' : '') +
                      (race && !daily ? '&race=' + encodeURIComponent(race) : '');
  }

  window.addEventListener('keydown', TypedKey, { capture: true });
  window.addEventListener('keyup', TypedKey, { capture: true });
  window.addEventListener('keypress', TypedKey, { capture: true });
  function TypedKey(e) {
    if (e.target && (e.target.id === 'online-name' || e.target.id === 'online-race' ||
                     e.target.id === 'online-code-input')) {
      e.stopImmediatePropagation();
    }
  }

  return { Arguments: Arguments, Show: Show, Printed: Printed, Said: Said, Ended: Ended };
})();
