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
    deliverEvent: deliverEvent,
    metadata: Object.freeze({ currentWindow: label, currentWebview: Object.freeze({ label: 'main', windowLabel: 'main' }) }),
    platform: 'linux'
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
// traded once for the key, which then lives only in this closure.
constexpr std::string_view kHttp = R"JS(
  var token = null;
  var m = /^#jeton=([0-9a-f]{32})$/.exec(location.hash);
  if (m) {
    token = m[1];
    history.replaceState(null, '', location.pathname + location.search);
  }
  var session = token
    ? fetch('/__brivane/session', { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: token, cache: 'no-store', credentials: 'omit' })
        .then(function (r) { return r.ok ? r.json() : Promise.reject('Session refusée : ouvrez l\'adresse affichée au lancement de Brivane DMX.'); })
        .then(function (j) { return j.key; })
    : Promise.reject('Pas de session : ouvrez l\'adresse affichée au lancement de Brivane DMX.');
  session.catch(function () {});
  var seq = 0;
  function send(cmd, args) {
    var mine = cmd.indexOf('plugin:') === 0 ? '' : String(seq++);
    return session.then(function (key) {
      // The key travels in the body: header values may be rewritten on the way.
      var body = JSON.stringify({ key: key, cmd: cmd, args: args });
      return fetch('/__brivane/invoke', {
        method: 'POST', cache: 'no-store', credentials: 'omit',
        headers: { 'Content-Type': 'application/json', 'X-Brivane-Seq': mine },
        body: body
      });
    }).then(function (r) {
      if (r.status === 200) {
        var type = r.headers.get('Content-Type') || '';
        if (type.indexOf('application/octet-stream') === 0) return r.arrayBuffer().then(function (b) { return new Uint8Array(b); });
        return r.json();
      }
      return r.text().then(function (t) { throw (t || 'Appel refusé par Brivane DMX'); });
    });
  }
  function openEvents(key) {
    fetch('/__brivane/events', { method: 'POST', cache: 'no-store', credentials: 'omit', headers: { 'Content-Type': 'text/plain' }, body: key })
      .then(function (r) {
        if (!r.ok || !r.body) throw new Error('events');
        var reader = r.body.getReader();
        var decoder = new TextDecoder();
        var buffer = '';
        function pump() {
          return reader.read().then(function (chunk) {
            if (chunk.done) throw new Error('events closed');
            buffer += decoder.decode(chunk.value, { stream: true });
            var end;
            while ((end = buffer.indexOf('\n\n')) >= 0) {
              var block = buffer.slice(0, end);
              buffer = buffer.slice(end + 2);
              var data = block.split('\n').filter(function (l) { return l.indexOf('data: ') === 0; })
                .map(function (l) { return l.slice(6); }).join('\n');
              if (data) deliverEvent(data);
            }
            return pump();
          });
        }
        return pump();
      })
      .catch(function () { setTimeout(function () { openEvents(key); }, 1000); });
  }
  session.then(openEvents, function () {});
)JS";

// Desktop window: the script message handler answers each call.
constexpr std::string_view kWebkit = R"JS(
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brivane;
  function fromBase64(text) {
    var s = atob(text), out = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out;
  }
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
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string wrap(std::string_view prelude, std::string_view transport) {
  std::string s = "(function () {\n  'use strict';\n  var NAME = ";
  s += js_string(kInternalsName);
  s += ";\n  if (Object.prototype.hasOwnProperty.call(window, NAME)) return;\n";
  s += prelude;
  s += transport;
  s += kCommon;
  s += "})();\n";
  return s;
}

std::size_t find_ci(std::string_view hay, std::string_view needle) {
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it == hay.end() ? std::string_view::npos : static_cast<std::size_t>(it - hay.begin());
}

}  // namespace

std::string host_script_http() { return wrap("", kHttp); }

std::string host_script_webkit(std::string_view key) {
  std::string prelude = "  var KEY = " + js_string(key) + ";\n";
  return wrap(prelude, kWebkit);
}

std::string inject_host_script(std::string_view html, std::string_view script) {
  std::string tag = "<script>";
  tag += script;
  tag += "</script>";
  std::size_t at = find_ci(html, "<script");
  if (at == std::string_view::npos) at = find_ci(html, "</head");
  if (at == std::string_view::npos) at = 0;
  std::string out;
  out.reserve(html.size() + tag.size());
  out.append(html.substr(0, at));
  out += tag;
  out.append(html.substr(at));
  return out;
}

}  // namespace brivane::host
