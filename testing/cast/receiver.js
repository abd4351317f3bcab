// A scripted cast receiver for the tests, on the receiver side of the npm
// package castv2 (TLS with the certificate the test made).
//
//   node receiver.js <cert.pem> <key.pem> <launch: apps|empty|silent>
//
// Prints {"event":"listening","port":N} once it accepts connections, then one
// JSON line per received message ({"event":"recv", sourceId, destinationId,
// namespace, data}) and {"event":"connection"} / {"event":"disconnect"}.
// Reads one JSON command a line from stdin:
//   {"cmd":"send", namespace, data, sourceId?, destinationId?}  data is sent as JSON text
//   {"cmd":"sendText", namespace, text}        a payload that is sent as given
//   {"cmd":"split", namespace, data}           one frame written a byte at a time
//   {"cmd":"raw", hex}                         bytes written as they are
//   {"cmd":"drop"}                             the connection is cut
'use strict';
const fs = require('fs');
const readline = require('readline');
const castv2 = require('castv2');
const proto = require('castv2/lib/proto');

const [certFile, keyFile, launchMode] = process.argv.slice(2);
const server = new castv2.Server({cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile)});
const CONNECTION = 'urn:x-cast:com.google.cast.tp.connection';
const RECEIVER = 'urn:x-cast:com.google.cast.receiver';
const MEDIA = 'urn:x-cast:com.google.cast.media';
const TRANSPORT = 'web-5';
let client = null;      // the latest connection's id
let sender = 'client';  // the latest sender id seen

function out(event) { process.stdout.write(JSON.stringify(event) + '\n'); }

function send(namespace, data, sourceId, destinationId) {
  if (!client) return;
  server.send(client, sourceId || 'receiver-0', destinationId || sender, namespace,
              typeof data === 'string' ? data : JSON.stringify(data));
}

function frame(namespace, text) {
  const body = Buffer.from(proto.CastMessage.serialize({
    protocolVersion: 0, sourceId: 'receiver-0', destinationId: sender,
    namespace, payloadType: 0, payloadUtf8: text}));
  const header = Buffer.alloc(4);
  header.writeUInt32BE(body.length, 0);
  return Buffer.concat([header, body]);
}

function socket() { return client && server.clients[client] ? server.clients[client].socket : null; }

function writeSplit(bytes) {
  let i = 0;
  const next = () => {
    const s = socket();
    if (!s || i >= bytes.length) return;
    s.write(bytes.subarray(i, i + 1));
    i += 1;
    setTimeout(next, 3);
  };
  next();
}

server.on('message', (clientId, sourceId, destinationId, namespace, text) => {
  client = clientId;
  sender = sourceId;
  let data = null;
  try { data = JSON.parse(text); } catch (e) { data = text; }
  out({event: 'recv', sourceId, destinationId, namespace, data});
  if (namespace === RECEIVER && data.type === 'LAUNCH') {
    if (launchMode === 'silent') return;
    const applications = launchMode === 'empty' ? [] :
        [{appId: data.appId, displayName: 'Default Media Receiver', sessionId: 's-1', transportId: TRANSPORT}];
    send(RECEIVER, {type: 'RECEIVER_STATUS', requestId: data.requestId, status: {applications}});
  } else if (namespace === MEDIA && (data.type === 'LOAD' || data.type === 'GET_STATUS')) {
    send(MEDIA, {type: 'MEDIA_STATUS', requestId: data.requestId,
                 status: [{mediaSessionId: 7, playerState: data.type === 'LOAD' ? 'BUFFERING' : 'PAUSED'}]},
         TRANSPORT);
  }
});

readline.createInterface({input: process.stdin}).on('line', (line) => {
  const c = JSON.parse(line);
  if (c.cmd === 'send') send(c.namespace, c.data, c.sourceId, c.destinationId);
  else if (c.cmd === 'sendText') send(c.namespace, c.text);
  else if (c.cmd === 'split') writeSplit(frame(c.namespace, JSON.stringify(c.data)));
  else if (c.cmd === 'raw') { const s = socket(); if (s) s.write(Buffer.from(c.hex, 'hex')); }
  else if (c.cmd === 'drop') { const s = socket(); if (s) s.destroy(); }
}).on('close', () => process.exit(0));

server.on('error', (e) => out({event: 'error', message: String(e && e.message)}));

server.server.on('secureConnection', (s) => {
  s.setNoDelay(true);
  s.on('error', () => {});  // a reset by the sender ends the connection, nothing more
  client = [s.remoteAddress, s.remotePort].join(':');
  out({event: 'connection'});
  s.once('close', () => out({event: 'disconnect'}));
});

// The package loads its message types asynchronously: listen once they are there.
(function waitForTypes() {
  try {
    proto.CastMessage.serialize({protocolVersion: 0, sourceId: 'a', destinationId: 'b', namespace: 'c',
                                 payloadType: 0, payloadUtf8: '{}'});
  } catch (e) {
    setTimeout(waitForTypes, 10);
    return;
  }
  server.listen(0, '127.0.0.1', () => out({event: 'listening', port: server.server.address().port}));
})();
