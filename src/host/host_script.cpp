/*
 * Builds the JavaScript that gives the page its link to the host, and places it in an HTML page. A
 * script is one function made of a prelude, a transport and kCommon. The transport supplies send,
 * sessionProblem, onConnectionLost and NATIVE_WINDOW; kCommon turns them into the frozen object
 * the page calls. Over HTTP, send waits for the session, then for the socket, and parks each
 * promise in `pending` until a reply with its id settles it or the socket closes. In the desktop
 * window, each postMessage answers its own call, so no ids are needed.
 */
#include "host/host_script.hpp"

#include <algorithm>
#include <cctype>

namespace brivane::host {

namespace {

// Shared by both transports: the internals object with invoke, callbacks and
// event listening. `send(cmd, args)` is the transport's, defined before it.
constexpr std::string_view kCommon = R"JS(
  var callbacks = new Map();
  var nextCallback = 1;
  function transformCallback(fn, once) {
    var id = nextCallback++;
    callbacks.set(id, function (data) {
      if (once) callbacks.delete(id);
      return typeof fn === 'function' ? fn(data) : undefined;
    });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }
  function deliverEvent(message) {
    var m = typeof message === 'string' ? JSON.parse(message) : message;
    var f = callbacks.get(m.handler);
    if (f) { try { f({ event: m.event, id: m.id, payload: m.payload }); } catch (e) { console.error(e); } }
  }
  function invoke(cmd, args) {
    if (typeof cmd !== 'string') return Promise.reject('commande invalide');
    return send(cmd, args === undefined || args === null ? {} : args);
  }
  function listen(event, handler) {
    var id = transformCallback(handler, false);
    return invoke('plugin:event|listen', { event: event, target: { kind: 'Any' }, handler: id }).then(function (eventId) {
      return function () {
        unregisterCallback(id);
        return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
      };
    });
  }
  var label = Object.freeze({ label: 'main' });
  var internals = Object.freeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    listen: listen,
    onConnectionLost: onConnectionLost,
    deliverEvent: deliverEvent,
    sessionProblem: sessionProblem,
    metadata: Object.freeze({ currentWindow: label, currentWebview: Object.freeze({ label: 'main', windowLabel: 'main' }) }),
    platform: 'linux',
    // The program's own window has native file dialogs and a full screen of
    // its own; a browser tab has neither.
    nativeWindow: NATIVE_WINDOW
  });
  Object.defineProperty(window, NAME, { value: internals, writable: false, configurable: false, enumerable: false });
  // The dialog plugin's page side: alert and confirm become host dialog calls.
  window.alert = function (message) {
    invoke('plugin:dialog|message', { message: String(message) }).catch(function () {});
  };
  window.confirm = function (message) {
    return invoke('plugin:dialog|confirm', { message: String(message) });
  };
)JS";

// Loopback HTTP: the address carries a single-use token in its fragment,
// traded once for the key. The key is kept in this tab's session storage, so
// a reload of the page goes on (another tab, or another origin, has none).
// Calls, replies and events go over one WebSocket that opens with the key:
// the calls arrive in the order they were made.
constexpr std::string_view kHttp = R"JS(
  var NATIVE_WINDOW = false;
  var STORE = 'brivane-cle';
  var TOKEN = /^#jeton=([0-9a-f]{32})$/;
  var noSession = 'Pas de session : ouvrez l\'adresse affichée au lancement de Brivane DMX.';
  var refused = 'Session refusée : ouvrez l\'adresse affichée au lancement de Brivane DMX.';
  var used = 'Adresse déjà utilisée : redémarrez Brivane DMX pour en obtenir une nouvelle.';
  var token = null;
  var m = TOKEN.exec(location.hash);
  if (m) {
    token = m[1];
    history.replaceState(null, '', location.pathname + location.search);
  }
  // A new address opened in this tab changes only the fragment: load the page
  // again, which trades the new token.
  window.addEventListener('hashchange', function () {
    if (TOKEN.test(location.hash)) location.reload();
  });
  function stored() {
    try { return sessionStorage.getItem(STORE); } catch (e) { return null; }
  }
  function keep(key) {
    try { sessionStorage.setItem(STORE, key); } catch (e) {}
    return key;
  }
  var session = (token
    ? fetch('/__brivane/session', { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: token, cache: 'no-store', credentials: 'omit' })
        .then(function (r) { return r.ok ? r.json() : Promise.reject(r.status === 410 ? used : refused); })
        .then(function (j) { return keep(j.key); }, function (e) { return stored() || Promise.reject(e); })
    : (stored() ? Promise.resolve(stored()) : Promise.reject(noSession)));
  session.catch(function () {});
  // Why this page has no session, for the page to say so: "used" (the address
  // was opened before), "refused" (a token not of this run), "none" (no token
  // and no kept key); null once the session is open or when the host cannot
  // be reached.
  function sessionProblem() {
    return session.then(function () { return null; }, function (e) {
      return e === used ? 'used' : e === refused ? 'refused' : e === noSession ? 'none' : null;
    });
  }

  // Told each time an open socket closes: the events sent meanwhile are lost,
  // so the page asks again instead of waiting for them.
  var lostWatchers = [];
  function onConnectionLost(fn) {
    if (typeof fn === 'function') lostWatchers.push(fn);
    return function () {
      var i = lostWatchers.indexOf(fn);
      if (i >= 0) lostWatchers.splice(i, 1);
    };
  }
  var pending = new Map();
  var nextId = 1;
  var socket = null;  // promise of the open socket, or null until the next call
  var current = null;  // that socket once open
  function settle(id, ok, value) {
    var p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (ok) p.resolve(value); else p.reject(value);
  }
  function connect(key) {
    return new Promise(function (resolve, reject) {
      var ws = new WebSocket('ws://' + location.host + '/__brivane/ws');
      ws.binaryType = 'arraybuffer';
      var ready = false;
      ws.onopen = function () { ws.send(key); };
      ws.onmessage = function (e) {
        if (typeof e.data !== 'string') {
          var id = new DataView(e.data).getUint32(0, true);
          settle(id, true, new Uint8Array(e.data, 4));
          return;
        }
        var r = JSON.parse(e.data);
        if (r.ready) { ready = true; resolve(ws); return; }
        if ('event' in r) { deliverEvent(r.event); return; }
        if ('error' in r) settle(r.id, false, r.error); else settle(r.id, true, r.value);
      };
      ws.onclose = function (e) {
        if (!ready) { reject(e.code === 1008 ? refused : 'Brivane DMX ne répond pas.'); return; }
        // The calls in flight are lost with it; the next call opens a new socket.
        if (current === ws) { socket = null; current = null; }
        var lost = Array.from(pending.keys());
        for (var i = 0; i < lost.length; i++) settle(lost[i], false, 'Connexion à Brivane DMX perdue.');
        var told = lostWatchers.slice();
        for (var k = 0; k < told.length; k++) { try { told[k](); } catch (err) { console.error(err); } }
      };
    });
  }
  function channel() {
    if (!socket) {
      var opening = session.then(connect).then(function (ws) { current = ws; return ws; });
      socket = opening;
      // A refused key stays refused; a socket that could not open is tried again at the next call.
      opening.catch(function (e) { if (e !== refused && e !== used && socket === opening) socket = null; });
    }
    return socket;
  }
  function send(cmd, args) {
    var id = nextId++;
    var text;
    try { text = JSON.stringify({ id: id, cmd: cmd, args: args }); } catch (e) { return Promise.reject(String(e)); }
    return channel().then(function go(ws) {
      if (ws.readyState !== WebSocket.OPEN) {
        if (current === ws) { socket = null; current = null; }
        return channel().then(go);
      }
      return new Promise(function (resolve, reject) {
        pending.set(id, { resolve: resolve, reject: reject });
        ws.send(text);
      });
    });
  }
  // Events come on the socket: open it at once.
  session.then(function () { channel().catch(function () {}); }, function () {});
)JS";

// Desktop window: the script message handler answers each call.
constexpr std::string_view kWebkit = R"JS(
  var NATIVE_WINDOW = true;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brivane;
  function fromBase64(text) {
    var s = atob(text), out = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out;
  }
  function sessionProblem() { return Promise.resolve(null); }
  // The message channel lives as long as the page: it never drops.
  function onConnectionLost() { return function () {}; }
  function send(cmd, args) {
    if (!channel) return Promise.reject('Canal de commandes absent');
    var body;
    try { body = JSON.stringify({ cmd: cmd, args: args }); } catch (e) { return Promise.reject(String(e)); }
    return channel.postMessage({ key: KEY, call: body }).then(function (reply) {
      var r = JSON.parse(reply);
      if ('error' in r) throw r.error;
      if ('bytes' in r) return fromBase64(r.bytes);
      return r.value;
    });
  }
)JS";

std::string js_string(std::string_view s) {
  // JSON string with <, > and & escaped, so it can never close a script element.
  std::string out = "\"";
  // The bytes must be unsigned: as a signed char, a UTF-8 byte from 0x80 up would be negative,
  // pass the test for control characters below and index `hex` out of range.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default:
        // A raw control character is not allowed in a JSON string, and a raw line feed would break
        // the JavaScript literal.
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          // Bytes of a multi-byte UTF-8 character are copied one by one, so the character stays
          // whole and the script must be read as UTF-8.
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// Joins the parts into one function that runs at once, so their variables, KEY among them, stay
// out of the page's global scope. Both `prelude` and `transport` go in as code, unescaped: any
// value inside them must have been through js_string already.
std::string wrap(std::string_view prelude, std::string_view transport) {
  // 'use strict' counts only as the first statement of the function, so nothing may be put before
  // it. It then covers the prelude, the transport and kCommon alike.
  std::string s = "(function () {\n  'use strict';\n  var NAME = ";
  s += js_string(kInternalsName);
  // A second run in the same window stops here, before the transport starts another session or
  // socket, and before kCommon tries to redefine a property that is neither writable nor
  // configurable, which would throw.
  s += ";\n  if (Object.prototype.hasOwnProperty.call(window, NAME)) return;\n";
  // Comes before the transport, so that variables such as KEY are set before any transport code
  // runs.
  s += prelude;
  s += transport;
  // Must follow the transport: kCommon copies NATIVE_WINDOW as it builds the internals object, and
  // a var assigned further down would still be undefined at that point. Functions are hoisted,
  // which is why the HTTP transport can name deliverEvent although it is declared here.
  s += kCommon;
  s += "})();\n";
  return s;
}

// Offset of the first match of `needle` whatever the case of its letters, so <SCRIPT is found as
// well as <script; npos when there is none.
std::size_t find_ci(std::string_view hay, std::string_view needle) {
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
    // std::tolower is undefined for negative values other than EOF, hence the casts: the page may
    // hold UTF-8 bytes that a signed char makes negative.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it == hay.end() ? std::string_view::npos : static_cast<std::size_t>(it - hay.begin());
}

}  // namespace

// The text is the same at each call and for every page load, since the transport gets the key
// while it runs, from the session request or from the tab's session storage.
std::string host_script_http() { return wrap("", kHttp); }

std::string host_script_webkit(std::string_view key) {
  // The transport's send reads this variable and passes it along with each call. js_string keeps a
  // quote or backslash in the key from ending the literal.
  std::string prelude = "  var KEY = " + js_string(key) + ";\n";
  return wrap(prelude, kWebkit);
}

// Returns a new string that shares nothing with `html`, so a caller may assign the result over the
// very string it passed in, as serve_file does for the index page.
std::string inject_host_script(std::string_view html, std::string_view script) {
  // The script goes in as it is, so it must not contain a closing script tag: the HTML parser
  // would end the element there, even inside a JavaScript string.
  std::string tag = "<script>";
  tag += script;
  tag += "</script>";
  // The tag is left open in the search so that one with attributes matches too. In
  // <html><head><script src="a.js"> the match is at 12, and the host script, being inline, runs
  // before a.js.
  std::size_t at = find_ci(html, "<script");
  if (at == std::string_view::npos) at = find_ci(html, "</head");
  // With neither tag found, the script goes in front of the whole text; this also covers an empty
  // page.
  if (at == std::string_view::npos) at = 0;
  std::string out;
  out.reserve(html.size() + tag.size());
  // `at` is 0 or a match inside `html`, so both substr calls stay in range and every byte of the
  // page is kept, in order, around the new element.
  out.append(html.substr(0, at));
  out += tag;
  out.append(html.substr(at));
  return out;
}

}  // namespace brivane::host
